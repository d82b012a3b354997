/*
 * Keeps two 1-based id lists read from the in-process store, one of all abstracts and one of those
 * that err, and turns a position in either into a record. Lists, counts and positions sit in an
 * AbstractLists shared by reference with the caller. RecordErringAbstracts searches the all-list
 * from before the rebuild, so it has to run ahead of RecordAllAbstracts. Both getters end in
 * fetch, which also makes the record found the current one.
 */
#include "InProcessLists.h"

#include "ComError.h"
#include "DateConversion.h"
#include "EditSettings.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "StoredFailures.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "Recordset.h"
#include "SessionStores.h"
#include "VbHelpers.h"

#include <algorithm>

namespace quarnel::editruns {

using shell::kSystemModule;

namespace {

constexpr const char* kListsMessage = "Error in Recording Erring Abstracts";

// The numbers as a list, 1-based: entry 0 is a placeholder, so a
// list position is the index into the vector.
std::vector<int32_t> numbered(const std::vector<int32_t>& ids)
{
    std::vector<int32_t> out{0};
    out.insert(out.end(), ids.begin(), ids.end());
    return out;
}

// A date stored as mmddyyyy, read as one number and written with the digit
// pattern ##/##/####: the month loses a leading zero. Text that is no
// number stays as it is.
std::string slashedDateDigits(const std::string& v)
{
    const std::string t = vb::Trim(v);
    // Blank text or text with a letter or sign comes back untrimmed, exactly as it was passed in.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos)
        return v;
    // For text of zeros alone the search gives npos; the min turns that into the size, so substr
    // yields an empty string instead of throwing.
    std::string digits = t.substr(std::min(t.find_first_not_of('0'), t.size()));
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t left = n - i;
        // Slashes go by the digits left, not those passed: 01152020 is now 1152020, where i = 1
        // leaves 6 and i = 3 leaves 4, giving 1/15/2020. The i > 0 test keeps a text of four or
        // six digits from starting with a slash.
        if (i > 0 && (left == 4 || left == 6))
            out += '/';
        out += digits[i];
    }
    return out;
}

} // namespace

int32_t positionOf(const std::vector<int32_t>& ids, int32_t id)
{
    // Also keeps begin() + 1 below from running past the end of a vector without even the
    // placeholder.
    if (ids.size() < 2)
        return 0;
    // The search skips the placeholder, so id 0 does not match entry 0. In {0, 50, 70}, id 70
    // gives position 2.
    const auto at = std::find(ids.begin() + 1, ids.end(), id);
    return at == ids.end() ? 0 : static_cast<int32_t>(at - ids.begin());
}

InProcessLists::InProcessLists(shell::SessionStores& stores, shell::InProcessState& inProcess,
                               shell::EditSettings& settings, AbstractLists& lists)
    : stores_(stores), inProcess_(inProcess), settings_(settings), l_(lists)
{
}

int32_t InProcessLists::shownAbsRefId(bool& empty) const
{
    const std::string text = vb::Trim(recordNumber ? recordNumber() : std::string());
    // Callers must test this flag, since a typed 0 gives the same return value as an empty box.
    empty = text.empty();
    return empty ? 0 : vb::CLng(Variant(text));
}

int32_t InProcessLists::RecordErringAbstracts()
{
    return shell::ReportedCall(kSystemModule, "RecordErringAbstracts", kListsMessage, [&]() -> int32_t {
        l_.gErringIds = numbered(inprocess::InProcessTables(*stores_.gInProcessDB).erringIdsInWorkingOrder());
        l_.gErringCount = l_.erringEntries();
        bool empty = false;
        const int32_t shown = shownAbsRefId(empty);
        if (empty) {
            l_.gErringIndex = 1;
            return 0;
        }
        // From the abstract on screen onward in the all-list as it stood
        // before this rebuild, the first one that errs.
        const int32_t from = positionOf(l_.gAllIds, shown);
        // An abstract missing from the old all-list leaves the erring position as it was, even if
        // the new list is shorter; getErringAbstract clamps it later.
        if (from > 0) {
            // With the old all-list {0, 10, 20, 30, 40}, erring ids {0, 10, 40} and 20 on screen,
            // 20 and 30 are passed over and 40 sets the position to 2.
            for (int32_t i = from; i <= l_.allEntries(); ++i) {
                const int32_t j = positionOf(l_.gErringIds, l_.gAllIds[static_cast<size_t>(i)]);
                if (j > 0) {
                    l_.gErringIndex = j;
                    break;
                }
            }
        }
        return l_.gErringCount;
    });
}

void InProcessLists::RecordAllAbstracts()
{
    shell::ReportedCall(kSystemModule, "RecordAllAbstracts", kListsMessage, [&] {
        l_.gAllIds = numbered(inprocess::InProcessTables(*stores_.gInProcessDB).idsInWorkingOrder());
        l_.gAllCount = l_.allEntries();
        // Position 0 never names an abstract: one left there when the store
        // emptied points at the first of those that came in since.
        l_.gAllIndex = std::max(l_.gAllIndex, 1);
        bool empty = false;
        const int32_t shown = shownAbsRefId(empty);
        if (empty) {
            l_.gAllIndex = 1;
            return;
        }
        if (const int32_t at = positionOf(l_.gAllIds, shown); at > 0)
            l_.gAllIndex = at;
    });
}

std::string InProcessLists::fetch(int32_t absRefId)
{
    const Variant v = inprocess::InProcessTables(*stores_.gInProcessDB).abstractText(absRefId);
    // Leaving here keeps the previous record in gCurrentRecord.
    if (v.isEmpty() || v.isNull())
        return {};
    inProcess_.gCurrentRecord = v.concatText();
    return inProcess_.gCurrentRecord;
}

std::string InProcessLists::getErringAbstract(int32_t& position)
{
    const int32_t n = l_.erringEntries();
    if (n <= 0)
        return {};
    try {
        if (position > n)
            position = n;
        // A position below 1 names no abstract: number 0 matches no row.
        const int32_t id = position >= 1 ? l_.gErringIds[static_cast<size_t>(position)] : 0;
        return fetch(id);
    } catch (const FatalReport&) {
        // Passed on so that a fatal report reaches the callers instead of ending in the message
        // box below.
        throw;
    } catch (const std::exception&) {
        showMessageBox(describeCurrentException() + "\r\nRecord Pointer=" + std::to_string(position),
                       std::string("getErringAbstract"), MsgButtons::OK, MsgIcon::Stop);
        return {};
    }
}

std::string InProcessLists::getNormalAbstract(int32_t& position)
{
    return shell::ReportedCall(kSystemModule, "getNormalAbstract", kListsMessage, [&]() -> std::string {
        if (l_.allEntries() <= 0) {
            if (endOfBundle)
                endOfBundle();
            return {};
        }
        // Raised before the vector is indexed, so a stale position cannot read past its end.
        // Position 0 is let through and fetches the placeholder id 0.
        if (position < 0 || position > l_.allEntries())
            vb::raise(vb::ErrSubscript, "getNormalAbstract");
        return fetch(l_.gAllIds[static_cast<size_t>(position)]);
    });
}

std::string InProcessLists::erringOrNormalAbstract()
{
    // Both positions are passed by reference, so a clamped erring position is kept. An erring row
    // that is gone or a failure already shown also gives "", and the all-list is then tried.
    std::string record = getErringAbstract(l_.gErringIndex);
    return record.empty() ? getNormalAbstract(l_.gAllIndex) : record;
}

void InProcessLists::ComputeSortFieldValues(int32_t absRefId)
{
    if (settings_.gSortFieldStart == 0)
        return;
    inprocess::InProcessTables(*stores_.gInProcessDB)
        .computeSortValues(absRefId < 0 ? std::nullopt : std::optional<int32_t>(absRefId), [&](const std::string& record) {
        // The start is 1-based: with start 10, a record of 9 characters gives an empty value,
        // while one of 10 still goes to Mid.
        std::string v = static_cast<int32_t>(record.size()) >= settings_.gSortFieldStart
                            ? vb::Mid(record, settings_.gSortFieldStart, settings_.gSortFieldLength)
                            : std::string();
        if (settings_.gSortFieldType == "D") {
            std::string typed = slashedDateDigits(v);
            v = shell::ConvertDate(typed, "M");
        }
        return v;
    });
}

bool InProcessLists::IsAbstractReleased(int32_t absRefId)
{
    return inprocess::StoredFailures(*stores_.gEditDB, inProcess_.gUserId).markedForRelease(absRefId);
}

int32_t InProcessLists::ErringMsgRemaining()
{
    return shell::ReportedCall(kSystemModule, "ErringMsgRemaining", "Error in Recording Erring Msg", [&] {
        return inprocess::StoredFailures(*stores_.gEditDB, inProcess_.gUserId).messagesToFix();
    });
}

} // namespace quarnel::editruns
