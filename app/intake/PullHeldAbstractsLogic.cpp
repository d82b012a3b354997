/*
 * Turns the abstracts held for the current user into the rows of a seven-column grid, orders two
 * cell texts for a sort, and moves chosen abstracts back into process. ShowHeldAbs reads the held
 * rows through mod_ and passes them to gridRow, which cuts texts from the fixed-position record at
 * the places gKeyFields gives. Pull hands its ids to the same held part of mod_.
 */
#include "PullHeldAbstractsLogic.h"

#include "Connection.h"
#include "EditSettings.h"
#include "ErrorReporter.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "VbHelpers.h"
#include "clsUser.h"

#include <optional>

namespace quarnel::intake {

// The take-in writes and reads the dispositions' notes and runs their parts.
using namespace quarnel::disposition;

namespace {

// Positions count from 1: start 4 and length 10 of "ABCDE" give "DE". A start past the end gives
// an empty text, where substr could throw, and a negative length must stop here, as the cast would
// make it huge.
std::string slice(const std::string& record, int32_t start, int32_t length)
{
    if (start < 1 || static_cast<size_t>(start - 1) >= record.size() || length <= 0)
        return {};
    return record.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
}

std::string padTo(std::string s, size_t n)
{
    if (s.size() < n)
        s.resize(n, ' ');
    return s;
}

const shell::KeyField* keyField(const shell::EditSettings& s, const char* name)
{
    for (const shell::KeyField& k : s.gKeyFields)
        if (k.name == name)
            return &k;
    return nullptr;
}

// A field the layout lacks starts at 0, which slice answers with an empty text.
int32_t startOf(const shell::KeyField* k) { return k ? k->start : 0; }

} // namespace

const std::array<PullHeldAbstractsLogic::Column, PullHeldAbstractsLogic::kColumns>& PullHeldAbstractsLogic::columns()
{
    static const std::array<Column, kColumns> all = {{{"Abstract ID", 1000},
                                                      {"Last Name", 1200},
                                                      {"First Name", 1200},
                                                      {"SSN", 1000},
                                                      {"RepHospID", 1000},
                                                      {"Held By", 1000},
                                                      {"Date Held", 1000}}};
    return all;
}

// The texts stand in the order of columns(). First name and SSN are padded to 15 and 10
// characters, so they come out as blanks, not empty, when the layout lacks their field.
PullHeldAbstractsLogic::GridRow PullHeldAbstractsLogic::gridRow(const HeldRow& row) const
{
    const shell::KeyField* hosp = keyField(editSettings_, "REPHOSP");
    return {std::to_string(row.absRefId),
            slice(row.abstract, startOf(keyField(editSettings_, "LASTNAME")), 25).substr(0, 15),
            padTo(slice(row.abstract, startOf(keyField(editSettings_, "FIRSTNAME")), 14), 15),
            padTo(slice(row.abstract, startOf(keyField(editSettings_, "SOCSEC")), 9), 10),
            slice(row.abstract, startOf(hosp), hosp ? hosp->length : 0),
            row.heldBy,
            row.dateHeld};
}

std::vector<PullHeldAbstractsLogic::GridRow> PullHeldAbstractsLogic::ShowHeldAbs()
{
    std::vector<GridRow> rows;
    shell::ReportedCall("SystemModule", "ShowHeldAbs", "Error in loading held Abstracts", [&] {
        // Opened again; one that cannot be stays as it was.
        stores_.gTrackDB->reopen();
        const std::string user = objects_.gCurrentUser ? objects_.gCurrentUser->User() : std::string();
        for (const HeldRow& row : mod_.held().heldRowsFor(user)) {
            // With both null, the message names DateHeld.
            if (row.dateHeldNull || row.heldByNull) {
                showMessageBox(std::string(row.dateHeldNull ? "DateHeld" : "HeldBy") + " is null for AbsRefID = " +
                                   std::to_string(row.absRefId),
                               std::string("Tavimor"), MsgButtons::OK, MsgIcon::Stop);
                break;
            }
            rows.push_back(gridRow(row));
        }
    });
    return rows;
}

// "9" comes before "10" as numbers, but "10A" before "9" as text. Equal values such as "1" and
// "1.0" give false both ways.
bool PullHeldAbstractsLogic::sortsBefore(const std::string& a, const std::string& b)
{
    // A number is what the program reads as one everywhere (a sign, blanks
    // or tabs around it, a decimal point, an exponent).
    const auto x = vb::parseNumber(a), y = vb::parseNumber(b);
    if (x && y)
        return *x < *y;
    return a < b;
}

bool PullHeldAbstractsLogic::Pull(int listedRows, const std::vector<int32_t>& ids)
{
    // Tests the rows listed, not the ids chosen: with rows listed, an empty ids still goes to the
    // move and returns true.
    if (listedRows < 1) {
        showMessageBox("There is no abstract in Held data base.", std::string("Held Abstracts"), MsgButtons::OK,
                       MsgIcon::Information);
        return false;
    }
    mod_.held().MoveAbstractsFromHeldToInProc(ids);
    return true;
}

} // namespace quarnel::intake
