#include "ValueEntry.h"

#include "ComError.h"
#include "DateConversion.h"
#include "EditorViews.h"
#include "ErrorReporter.h"
#include "FieldGrid.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "RecordFields.h"
#include "SessionStores.h"
#include "VbHelpers.h"
#include "VexFlexGrid.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace quarnel::editor {

namespace {

int16_t ix(int32_t i)
{
    return static_cast<int16_t>(i);
}

// The code part of a pick-list entry: the text before its first Tab, trimmed;
// nothing for an entry without a Tab (a hint line).
std::optional<std::string> codePart(const std::string& entry)
{
    const size_t tab = entry.find('\t');
    if (tab == std::string::npos)
        return std::nullopt;
    return vb::Trim(std::string_view(entry).substr(0, tab));
}

std::string withoutSlashes(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '/'), s.end());
    return s;
}

// A date typed as month/day/year (one or two digits each for the month and
// the day, four for the year) as the eight digits MMDDYYYY; nothing for any
// other text with slashes.
std::optional<std::string> slashedDate(const std::string& text)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '/')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() != 3 || parts[0].empty() || parts[0].size() > 2 || parts[1].empty() || parts[1].size() > 2 ||
        parts[2].size() != 4)
        return std::nullopt;
    for (std::string& p : parts)
        if (p.size() < 2)
            p.insert(0, 2 - p.size(), '0');
    return parts[0] + parts[1] + parts[2];
}

// The digits of a typed date shown with the pattern "0#/0#/####": the last
// four digits the year, the two before them the day, the rest the month.
std::string datePattern(const std::string& digits)
{
    const long long n = std::stoll(digits);
    char out[32];
    std::snprintf(out, sizeof out, "%02lld/%02lld/%04lld", n / 1000000, (n / 10000) % 100, n % 10000);
    return out;
}

} // namespace

ValueEntry::ValueEntry(shell::SessionStores& stores, shell::InProcessState& inProcess, EditorSession& session,
                       NAACCRLayout& layout, grid::VexFlexGrid& grid, ValueEntryView& view, ErrorListView& errors)
    : stores_(stores), inProcess_(inProcess), e_(session), layout_(layout), grid_(grid), view_(view), errors_(errors)
{
}

void ValueEntry::cmdFldCancel_Click()
{
    view_.setValueText("");
}

void ValueEntry::cmdFldErase_Click()
{
    view_.setValueText("");
}

void ValueEntry::refuse(const std::string& message)
{
    showMessageBox(message, std::string("Field Value Error"), MsgButtons::OK, MsgIcon::Exclamation);
    if (view_.valueBoxEnabled())
        view_.focusValueBox();
    else
        view_.focusOk();
}

bool ValueEntry::checkTablePrompted()
{
    std::string typed = vb::Trim(vb::UCase(view_.valueText()));
    if (static_cast<int32_t>(typed.size()) < e_.gCurrentFieldLength)
        typed.insert(0, static_cast<size_t>(e_.gCurrentFieldLength) - typed.size(), '0');

    const int32_t entries = view_.pickEntryCount();
    const int32_t selected = view_.pickSelected();
    bool byLabel = false;
    if (entries > 0 && selected >= 0 && e_.gPickStart >= 0 && !typed.empty() &&
        codePart(view_.pickEntryText(selected))) {
        const int32_t k = e_.gPickStart + selected;
        const std::string code = vb::Trim(services_->pickValue(k));
        if (vb::UCase(vb::Left(services_->pickLabel(k), static_cast<int32_t>(typed.size()))) == typed &&
            code != typed) {
            entered_ = code;
            byLabel = true;
        }
    }
    if (!byLabel)
        entered_ = vb::Left(typed, e_.gCurrentFieldLength);
    view_.setValueText(entered_);

    if (entries == 0)
        return true;
    for (int32_t i = 0; i < entries; ++i) {
        try {
            const auto code = codePart(view_.pickEntryText(i));
            if (!code || *code == entered_)
                return true;
        } catch (const std::exception&) {
            return true;
        }
    }
    refuse("Value '" + typed + "' not found in the listed selections.\n\nPlease select an item from listed selections for '" +
           layout_.FieldDescription(ix(e_.gCurrentField)) +
           "'.\n\nConsult your Cancer Registry if you think additional items should be listed.");
    return false;
}

bool ValueEntry::checkDate()
{
    const std::string box = vb::UCase(view_.valueText());
    const std::string digits = withoutSlashes(box);
    if (digits.size() > 8) {
        showMessageBox(kNotValidDate, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
        return false;
    }
    if (box.size() < 8) {
        showMessageBox("Invalid date format for " + e_.gCurrentFieldName, std::string("Field Value Error: Date"),
                       MsgButtons::OK, MsgIcon::None);
        return false;
    }
    const std::string invalid = "Invalid date format for '" + e_.gCurrentFieldName + "'.";
    // Text that is no number cannot take the date pattern: it is no date.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        refuse(invalid);
        return false;
    }
    // Typed with slashes, the parts must be a month and a day of one or two
    // digits and a year of four: the digits alone would let "12/3/2004" be
    // read as January 23 and "13/01/195" as January 30, 1195.
    std::string ordered = digits;
    if (box.find('/') != std::string::npos) {
        const auto slashed = slashedDate(box);
        if (!slashed) {
            refuse(invalid);
            return false;
        }
        ordered = *slashed;
    }
    const std::string shown = datePattern(ordered);
    view_.setValueText(shown);
    entered_ = shown;
    std::string tested = entered_;
    const std::string result = shell::ConvertDate(tested, "M");
    if (result.empty()) {
        refuse(invalid);
        return false;
    }
    if (result == "H") {
        refuse("Date entered for '" + e_.gCurrentFieldName + "' is later than today's date.");
        return false;
    }
    return true;
}

// A value longer than its field would run into the next field's columns in
// the record and in the engine's buffer: it is refused, never cut silently.
bool ValueEntry::checkLength()
{
    if (static_cast<int32_t>(entered_.size()) <= e_.gCurrentFieldLength)
        return true;
    refuse("Value '" + entered_ + "' is longer than the " + std::to_string(e_.gCurrentFieldLength) +
           " characters of '" + layout_.FieldDescription(ix(e_.gCurrentField)) + "'.");
    return false;
}

void ValueEntry::store(const std::string& newValue)
{
    const int16_t f = ix(e_.gCurrentField);
    const bool isDate = e_.gCurrentJustification == "D";
    shell::InProcessStore inProcess(stores_, inProcess_);
    if (services_->isStagingInput(e_.gCurrentItemNo)) {
        std::string v = newValue;
        inProcess.UpdateDataRecord(layout_, f, v);
        services_->recalculateStaging();
        view_.processEvents();
    }

    // UpdateEngineField: the engine's copy first, then the record and the store.
    const int32_t start = layout_.FieldStart(f);
    const int32_t length = layout_.FieldLength(f);
    std::string padded = vb::Left(newValue, length);
    padded.resize(static_cast<size_t>(std::max(0, length)), ' ');
    try {
        services_->updateEngineField(e_.gCurrentField, start, length, padded, isDate);
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& ex) {
        int32_t number = 0;
        const std::string description = shell::describeFailure(ex, number);
        showMessageBox(description + "(" + std::to_string(number) + ")", std::string("Quarnel"), MsgButtons::OK,
                       MsgIcon::Stop);
    }
    inProcess.UpdateDataRecord(layout_, f, padded);

    view_.focusValueBox();
    errors_.clear();
    view_.clearPickList();
    layout_.setfieldvalue(f, newValue);
    if (const int16_t row = layout_.FieldRow(f); row != -1) {
        grid_.setRow(row);
        grid_.setCol(kColValue);
        grid_.setTextMatrix(row, kColValue, isDate ? view_.valueText() : vb::UCase(newValue));
    }
    services_->rerunEdits();
}

void ValueEntry::accept()
{
    // An entry whose item has no field in the layout has nothing to change.
    if (e_.gCurrentField < 1 || e_.gCurrentField > layout_.FieldsCount())
        return;
    const int16_t f = ix(e_.gCurrentField);
    // A protected field takes no value by any way (the box, the pick list, a
    // look-up's choice, the doctor search): what its box may hold goes back
    // to the stored value.
    if (layout_.FieldProtected(f)) {
        view_.setValueText(layout_.fieldvalue(f));
        return;
    }
    const bool isDate = e_.gCurrentJustification == "D";
    view_.setValueText(vb::UCase(view_.valueText()));
    entered_ = vb::Trim(view_.valueText());

    std::string old = vb::Mid(inProcess_.gCurrentRecord, layout_.FieldStart(f), layout_.FieldLength(f));
    if (isDate)
        old = shell::ConvertDate(old, "D");
    if (old == entered_)
        return;

    if (!entered_.empty()) {
        if (e_.gCurrentFieldType == "T" && !checkTablePrompted())
            return;
        if (isDate && !checkDate())
            return;
    }
    const std::string newValue = isDate ? withoutSlashes(entered_) : PadValue(entered_, e_.gCurrentJustification,
                                                                              e_.gCurrentFieldLength);
    if (!isDate) {
        entered_ = newValue;
        if (!checkLength())
            return;
    }
    store(newValue);
}

void ValueEntry::cmdOK_Click()
{
    try {
        accept();
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& ex) {
        int32_t number = 0;
        const std::string description = shell::describeFailure(ex, number);
        showMessageBox("Error occurred in cmdOk_Click.\r\nError: " + description + "(" + std::to_string(number) + ")",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
    }
}

} // namespace quarnel::editor
