#include "MessageFields.h"

#include "DateForms.h"
#include "EngineFrame.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "IndexSearch.h"
#include "Metafile.h"
#include "TableLookup.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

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

// What messages read of the metafile, which does not change while the engine
// runs: the templates by message number and the dictionary's names by row.
// Kept from the first message that needs them until KZ_Exit, and used only
// outside a run of logic (a message added while logic runs reads them as
// before, so that nothing the logic can see changes).
struct MetafileTexts {
    std::unordered_map<int32_t, std::optional<std::string>> templates;
    std::unordered_map<int64_t, KZi_DictionaryRow> names;
} metafileTexts;

void forgetMetafileTexts() { metafileTexts = MetafileTexts{}; }
KZi_HookRegistrar stopMessageFields(KZi_Phase::Stop, KZi_ORDER_MESSAGES, &forgetMetafileTexts);
KZi_HookRegistrar resetMessageFields(KZi_Phase::Reset, KZi_ORDER_MESSAGES, &forgetMetafileTexts);

bool readTemplate(int32_t number, std::string& tmpl)
{
    char key[16];
    std::snprintf(key, sizeof key, "%4ld", static_cast<long>(number));
    std::string row;
    if (KZi_TableLookup(key, "_RE_ERMS.DBF.NUM", 1, 0, row, KZi_MATCH_EXACT) != 1)
        return false;
    tmpl = row.size() > 4 ? row.substr(4) : std::string();
    return true;
}

KZi_DictionaryRow readNames(int64_t dictionaryRow)
{
    std::string row;
    return KZi_ReadFixedRowAt(KZi_FixedTable::Dictionary, dictionaryRow, row) ? KZi_DecodeDictionaryRow(row)
                                                                               : KZi_DictionaryRow{};
}

const KZi_DictionaryRow& namesOf(int64_t dictionaryRow, KZi_DictionaryRow& fresh)
{
    if (KZi_InterpreterRunning != 0) {
        fresh = readNames(dictionaryRow);
        return fresh;
    }
    auto known = metafileTexts.names.find(dictionaryRow);
    if (known == metafileTexts.names.end())
        known = metafileTexts.names.emplace(dictionaryRow, readNames(dictionaryRow)).first;
    return known->second;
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
    KZi_DictionaryRow fresh;
    const KZi_DictionaryRow& names = namesOf(field->dictionaryRow, fresh);
    shown.sName = names.sName;
    shown.lName = names.lName;
    shown.tName = names.tName;
    // The value last: reading it may move the table under the field pointer.
    shown.value = valueShown(handle, *field);
    return shown;
}

const KZi_MessageField* KZi_MessageFieldCache::at(int32_t position)
{
    if (position < 1 || position > KZi_FrameFields)
        return nullptr;
    const auto shown = [](const Resolved& r) { return r.second ? &*r.second : nullptr; };
    for (std::size_t k = 0; k < used_; ++k)
        if (first_[k].first == position)
            return shown(first_[k]);
    for (const Resolved& r : more_)
        if (r.first == position)
            return shown(r);
    const auto i = static_cast<std::size_t>(position - 1);
    Resolved& slot = used_ < kInPlace ? first_[used_++] : more_.emplace_back();
    slot = {position, KZi_MessageFieldFor(frame_.localNums[i])};
    return shown(slot);
}

bool KZi_MessageTemplate(int32_t number, std::string_view& tmpl, std::string& read)
{
    if (KZi_InterpreterRunning != 0) {
        if (!readTemplate(number, read))
            return false;
        tmpl = read;
        return true;
    }
    auto known = metafileTexts.templates.find(number);
    if (known == metafileTexts.templates.end()) {
        std::string first;
        std::optional<std::string> found;
        if (readTemplate(number, first))
            found = std::move(first);
        known = metafileTexts.templates.emplace(number, std::move(found)).first;
    }
    if (!known->second)
        return false;
    tmpl = *known->second;
    return true;
}

} // namespace ketrel
