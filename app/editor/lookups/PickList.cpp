/*
 * Builds the value panel's pick list for the selected field and answers typing and clicks on it.
 * LoadListRtn chooses the contents by field type: a hint, the counties read from the database, the
 * lines of a message, or the list held in PromptCache. It also leaves the cache's pick range set,
 * which typeAheadSelection needs, so that call must follow LoadListRtn for the same field. Entries
 * with a code carry it before their first Tab, and pickedCode relies on that layout.
 */
#include "PickList.h"

#include "CodeTables.h"
#include "ComError.h"
#include "Connection.h"
#include "MessageBox.h"
#include "PromptCache.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <cmath>

namespace quarnel::editor {

namespace {

void hint(PickList& list, const std::string& text)
{
    list.entries.push_back({text, 0});
}

void loadMessages(PickList& list, Connection& control, const std::string& msgId)
{
    SqlStatement st(control, "SELECT message FROM Messages WHERE MsgID = ? ORDER BY MsgSeq", {msgId});
    std::vector<std::string> lines;
    // Rows whose message is null still count as found, so they give the NOTE heading with nothing
    // below it rather than the no-choice hint.
    bool any = false;
    while (st.step()) {
        any = true;
        const Variant m = st.column(0);
        if (!m.isNull())
            lines.push_back(m.concatText());
    }
    if (!any) {
        hint(list, kHintNoChoice);
        return;
    }
    hint(list, "    NOTE:");
    for (auto& l : lines)
        hint(list, l);
}

void loadCachedList(PickList& list, PromptCache& cache, const SelectedField& field)
{
    if (cache.FindPromptList(field.itemNo) == 0) {
        hint(list, kHintNoChoice);
        return;
    }
    list.entries.clear();
    list.selected = -1;
    // Cached codes are padded with blanks, so both sides are trimmed before they are compared.
    const std::string current = vb::Trim(field.value);
    for (int32_t i = cache.pickStart(); i < cache.pickStart() + cache.pickCount(); ++i) {
        const std::string code = vb::Trim(cache.value(i));
        // Code 1 with label Male becomes a blank, 1, two Tabs and Male; pickedCode then returns
        // the blank and the 1.
        list.entries.push_back({" " + code + "\t\t" + cache.label(i), 0});
        if (code == current)
            list.selected = static_cast<int32_t>(list.entries.size()) - 1;
    }
}

// Cut to n characters, upper case, equal to the typed text.
bool startsAs(const std::string& text, const std::string& typedUpper)
{
    // Left returns a shorter text whole, so a text shorter than the typed one cannot match. The
    // caller has to upper-case the typed text first.
    return vb::UCase(vb::Left(text, static_cast<int32_t>(typedUpper.size()))) == typedUpper;
}

} // namespace

PickList LoadCountyList(Connection& codeValues, int32_t itemNo, const std::string& dxState,
                        const std::string& currState, const std::string& fieldValue)
{
    PickList list;
    const bool atDiagnosis = itemNo == 90;
    const std::string stateName = atDiagnosis ? "DxState" : "CurrState";
    const std::string state = vb::Trim(atDiagnosis ? dxState : currState);
    if (state.empty()) {
        hint(list, stateName + " is blank therefore unable to display County list choices.");
        hint(list, "You may manually enter a county code or 999 for unknown.");
        return list;
    }
    // Rows marked * join the list of every state, so the message box below appears only when there
    // are none of those either.
    SqlStatement st(codeValues,
                    "SELECT countynum, countyname FROM countytab WHERE countystate = ? OR countystate = '*'"
                    " ORDER BY countyname",
                    {state});
    const auto current = vb::parseNumber(fieldValue);
    while (st.step()) {
        const std::string num = st.column(0).concatText();
        const auto number = vb::parseNumber(num);
        PickEntry e{"    " + num + "\t" + vb::Left(st.column(1).concatText(), 48), 0};
        // A number outside the 32-bit range leaves itemData at 0, since converting it would be
        // undefined.
        if (number && std::abs(*number) < 2147483648.0)
            e.itemData = static_cast<int32_t>(*number);
        list.entries.push_back(std::move(e));
        if (number && current && *number == *current)
            list.selected = static_cast<int32_t>(list.entries.size()) - 1;
    }
    if (list.entries.empty())
        showMessageBox("No counties are associated with " + stateName + " " + state + ".", std::string("Dx County"),
                       MsgButtons::OK, MsgIcon::Stop);
    return list;
}

PickList LoadListRtn(const SelectedField& field, PickListSources& sources)
{
    PickList list;
    // Drops the range of the field shown before, so typeAheadSelection finds no cached entries
    // unless loadCachedList sets a new one.
    sources.cache.clearPick();
    list.maxLength = field.fieldLength + (vb::equalsNoCase(field.justification, "D") ? 2 : 0);
    try {
        if (sources.stagingOutput) {
            hint(list, kHintF5);
        } else if (vb::equalsNoCase(field.fieldType, "F")) {
            if (vb::equalsNoCase(parseLookupPrompt(field.promptingValue).keyword, kKeyCounty)) {
                const int32_t maxLength = field.fieldLength + 15;
                list = LoadCountyList(sources.codeValues, field.itemNo, sources.dxState, sources.currState,
                                      field.value);
                // The assignment replaced the whole list, maxLength included, so the county limit
                // is set afterwards: a field length of 3 gives 18.
                list.maxLength = maxLength;
            } else {
                hint(list, kHintF4);
            }
        } else if (vb::equalsNoCase(field.fieldType, "M")) {
            loadMessages(list, sources.control, field.promptingValue);
        } else {
            loadCachedList(list, sources.cache, field);
        }
    } catch (const ComError& e) {
        showMessageBox("Error occurred in LoadListRtn.\r\nError: " + e.description() + "(" +
                           std::to_string(e.number()) + ")",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
    }
    return list;
}

std::optional<int32_t> typeAheadSelection(const PickList& list, const std::string& fieldType,
                                          const PromptCache& cache, const std::string& typed)
{
    const std::string s = vb::UCase(typed);
    if (s.empty() || list.entries.empty())
        return std::nullopt;
    if (vb::equalsNoCase(fieldType, "T")) {
        if (cache.pickCount() <= 0)
            return std::nullopt;
        // List entries were added in cache order, so the offset is the list position: with
        // pickStart 40 a match at 42 selects entry 2.
        for (int32_t i = cache.pickStart(); i < cache.pickStart() + cache.pickCount(); ++i)
            if (startsAs(cache.value(i), s) || startsAs(cache.label(i), s))
                return i - cache.pickStart();
        return -1;
    }
    if (vb::equalsNoCase(fieldType, "F")) {
        for (size_t i = 0; i < list.entries.size(); ++i) {
            // Trimming drops the four blanks before a county code, so typing either the code or
            // the county name finds the entry.
            const std::string item = vb::Trim(vb::UCase(list.entries[i].text));
            const auto tab = item.find('\t');
            const std::string label = tab == std::string::npos ? item : vb::Trim(item.substr(tab + 1));
            if (startsAs(item, s) || startsAs(label, s))
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    return std::nullopt;
}

std::optional<std::string> pickedCode(const PickEntry& entry)
{
    const auto tab = entry.text.find('\t');
    if (tab == std::string::npos)
        return std::nullopt;
    return entry.text.substr(0, tab);
}

} // namespace quarnel::editor
