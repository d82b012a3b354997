/*
 * Reads the code tables of the table-prompted fields into two parallel arrays and hands out ranges
 * of them. LoadPromptingTables builds new arrays and field records, then swaps them in; each field
 * holds the start and count of its slice. FindPromptList makes one slice the current pick, which
 * callers then walk with value() and label().
 */
#include "PromptCache.h"

#include "CodeTables.h"
#include "Connection.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <algorithm>

namespace quarnel::editor {

std::string fixedWidth(std::string text, size_t width)
{
    text.resize(width, ' ');
    return text;
}

std::string PromptCache::codeTableQuery(const std::string& ownName, const std::string& quotedName,
                                        const std::function<int64_t()>& rowCount)
{
    const std::string select = "SELECT value, label FROM " + quotedName;
    if (vb::equalsNoCase(ownName, "hospcodes"))
        return select + " ORDER BY label";
    if (vb::equalsNoCase(ownName, "Place_Birthtab") || vb::equalsNoCase(ownName, "VexSites") ||
        vb::equalsNoCase(ownName, "Place_Deathtab"))
        return select + " WHERE preferred = -1 ORDER BY value";
    // The rows are counted only if the name does not hold race. A table of 12 rows is sorted by
    // code, one of 13 by label.
    if (vb::InStr(1, ownName, "race", vb::TextCompare) > 0 || rowCount() <= 12)
        return select + " ORDER BY value";
    return select + " ORDER BY label";
}

int32_t PromptCache::LoadPromptingTables(Connection& control, const std::string& controlTable, Connection& codeValues)
{
    const std::string from = quotedCodeTable(control, controlTable);

    std::vector<Field> fields;
    {
        SqlStatement st(control,
                        "SELECT NAACCR_Item_No, PromptingValue FROM " + from +
                            " WHERE Prompting = 'T' AND PromptingValue IS NOT NULL ORDER BY NAACCR_Item_No");
        while (st.step()) {
            Field f;
            f.itemNo = st.column(0).toInt32();
            f.table = st.column(1).concatText();
            f.tableKey = fixedWidth(f.table, kTableKeyWidth);
            fields.push_back(std::move(f));
        }
    }
    if (fields.empty())
        return 0;

    // Built aside and swapped in whole, so a failed read keeps the old cache.
    std::vector<std::string> values, labels;
    for (size_t i = 0; i < fields.size(); ++i) {
        Field& f = fields[i];
        // Only earlier fields are searched, and their start and count are already set, so a shared
        // list can be copied at once.
        const auto shared = std::find_if(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(i),
                                         [&](const Field& earlier) { return earlier.tableKey == f.tableKey; });
        if (shared != fields.begin() + static_cast<std::ptrdiff_t>(i)) {
            f.start = shared->start;
            f.count = shared->count;
            continue;
        }
        const std::string quoted = quotedCodeTable(codeValues, f.table);
        const std::string own = *codeValues.tableName(f.table);
        const auto rows = [&] {
            return static_cast<int64_t>(codeValues.scalar("SELECT count(*) FROM " + quoted).toDouble());
        };
        SqlStatement st(codeValues, codeTableQuery(own, quoted, rows));
        // If the first table gives 3 rows and the second 5, their slices are start 0, count 3 and
        // start 3, count 5.
        f.start = static_cast<int32_t>(values.size());
        while (st.step()) {
            const Variant v = st.column(0);
            values.push_back(fixedWidth(v.isNull() ? " " : vb::Trim(v.concatText()), kValueWidth));
            labels.push_back(fixedWidth(st.column(1).concatText(), kLabelWidth));
        }
        f.count = static_cast<int32_t>(values.size()) - f.start;
        if (f.count == 0)
            f.start = 0;
    }
    fields_ = std::move(fields);
    values_ = std::move(values);
    labels_ = std::move(labels);
    // An old pick range may not fit the new arrays, so it is emptied; FindPromptList has to run
    // again.
    pickCount_ = 0;
    return 1;
}

int32_t PromptCache::FindPromptList(int32_t itemNo)
{
    const auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return f.itemNo == itemNo; });
    if (it == fields_.end()) {
        pickStart_ = pickCount_ = -1;
        return 0;
    }
    pickStart_ = it->start;
    pickCount_ = it->count;
    // A field with an empty table answers 0 as well, but with start and count 0 instead of -1.
    return it->count;
}

} // namespace quarnel::editor
