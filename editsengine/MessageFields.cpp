#include "MessageFields.h"

#include "DateForms.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "IndexSearch.h"
#include "Metafile.h"
#include "TableLookup.h"

#include <cstdio>
#include <cstring>

namespace ketrel {

namespace {

// Stored characters %V shows of a date field: the whole stored date in the
// text forms. Binary forms (and unknown ones) show the value reader's text.
int32_t storedDateWidth(char form)
{
    switch (form) {
    case '1': case '5': case '8': return 8;
    case '3': case '7': case '9': return 6;
    case '6': return 10;
    case 'A': return 4;
    default: return 0;
    }
}

std::string valueShown(int32_t handle, const KZi_Field& field)
{
    if (field.typeLetter() == 'D') {
        const int32_t width = storedDateWidth(field.dateForm());
        if (width > 0) {
            if (!field.value)
                return {};
            const int32_t n = std::min(width, field.length);
            return std::string(field.value, strnlen(field.value, static_cast<std::size_t>(std::max(n, 0))));
        }
    }
    const char* value = KZi_FieldValue(handle);
    return value ? std::string(value) : std::string();
}

} // namespace

std::optional<KZi_MessageField> KZi_MessageFieldFor(int32_t localNum)
{
    if (localNum == 0)
        return std::nullopt;
    const int32_t handle = KZi_FieldByLocalPreferPrimary(localNum);
    const KZi_Field* field = handle >= 0 ? KZi_FieldAt(handle) : nullptr;
    if (!field || field->isFree())
        return std::nullopt;

    KZi_MessageField shown;
    shown.start = field->start;
    shown.length = field->length;
    std::string row;
    if (KZi_ReadFixedRowAt(KZi_FixedTable::Dictionary, field->dictionaryRow, row)) {
        const KZi_DictionaryRow names = KZi_DecodeDictionaryRow(row);
        shown.sName = names.sName;
        shown.lName = names.lName;
        shown.tName = names.tName;
    }
    // The value last: reading it may move the table under the field pointer.
    shown.value = valueShown(handle, *field);
    return shown;
}

std::optional<KZi_MessageField> KZi_MessageFieldCache::at(int32_t position)
{
    if (position < 1 || position > KZi_FrameFields)
        return std::nullopt;
    for (const auto& [known, field] : resolved_)
        if (known == position)
            return field;
    const auto i = static_cast<std::size_t>(position - 1);
    resolved_.emplace_back(position, KZi_MessageFieldFor(frame_.localNums[i]));
    return resolved_.back().second;
}

bool KZi_MessageTemplate(int32_t number, std::string& tmpl)
{
    char key[16];
    std::snprintf(key, sizeof key, "%4ld", static_cast<long>(number));
    std::string row;
    if (KZi_TableLookup(key, "_RE_ERMS.DBF.NUM", 1, 0, row, KZi_MATCH_EXACT) != 1)
        return false;
    tmpl = row.size() > 4 ? row.substr(4) : std::string();
    return true;
}

} // namespace ketrel
