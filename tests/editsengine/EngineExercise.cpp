/*
 * Works through the exports of a started engine and collects broken promises as text.
 * exerciseEngine() binds layouts to records, gathers their field handles, writes through them,
 * walks choice lists and runs edit sets, then frees and rebinds records and runs again. The bounds
 * check is repeated after the stages, so its label tells where a field first went astray. The
 * engine holds the state that links the stages, so their order matters: handles gathered early are
 * deliberately used again after a record is gone.
 */
#include "EngineExercise.h"

#include "FieldBounds.h"
#include "Ketrel32.h"
#include "MemoryTable.h"

#include <cstring>
#include <string>
#include <vector>

namespace ketrel::test {
namespace {

// Caps for the loops below. The counts come from a metafile that may be damaged and could
// otherwise keep a run going for very long.
constexpr int32_t kMostLayouts = 8;
constexpr int32_t kMostFields = 400;
constexpr int32_t kMostSets = 4;
constexpr int32_t kMostEdits = 64;

// Both keys are kept because updates take the handle, while choice lists and single-field runs
// take the LocalNum.
struct BoundField {
    int32_t localNum;
    int32_t handle;
};

std::vector<BoundField> walkFields(const char* layout)
{
    std::vector<BoundField> fields;
    int32_t count = 0;
    if (KZ_GetRecordLayoutInit(layout, &count) != 0)
        return fields;
    int32_t start = 0, localNum = 0, length = 0, handle = -1;
    char s[32], l[32], type[8], t[32];
    // The engine keeps the position that KZ_GetRecordLayoutInit set, and each successful call
    // gives the next field. A nonzero code ends the walk, and the cap ends it if that code never
    // comes.
    while (fields.size() < kMostFields &&
           KZ_GetRecordLayoutField(&start, &localNum, s, l, type, t, &length, &handle) == 0)
        fields.push_back({localNum, handle});
    return fields;
}

void walkChoices(int32_t localNum)
{
    char widths[256] = {};
    int32_t total = 0, rows = 0;
    if (KZ_InitFieldChoices(localNum, "", widths, &total, &rows) != 0)
        return;
    // The caller's room: rows times the total width, and a terminator.
    if (total < 0 || total > 1 << 16) {
        // The choices were set up successfully, so this early exit has to release them too.
        KZ_FreeChoices();
        return;
    }
    // The 20 is the largest row count requested below and must grow with it. A total width of 12
    // gives 12 * 20 + 1 = 241 characters.
    std::vector<char> buffer(static_cast<size_t>(total) * 20 + 1, '\0');
    int32_t copied = 0;
    KZ_GetChoices(buffer.data(), 1, 10, &copied);
    KZ_GetChoices(buffer.data(), -1, 10, &copied);
    KZ_GetChoices(buffer.data(), 1, 20, &copied);
    KZ_FreeChoices();
}

void runSets(const std::vector<BoundField>& fields)
{
    int32_t sets = 0;
    KZ_GetEditSetCount(&sets);
    for (int32_t n = 1; n <= sets && n <= kMostSets; ++n) {
        char name[64] = {};
        if (KZ_GetEditSetName(n, name) != 0)
            continue;
        int32_t set = 0, status = 0;
        // The last argument is 1 for odd sets and 0 for even ones, so two sets are enough to try
        // both values.
        if (KZ_LoadEditSet(&set, name, &status, n % 2) != 0)
            continue;
        int32_t messages = 0, editCount = 0;
        KZ_RunBatch(set, 0, &messages);
        // Both runs report into the same variable, so the message loop below works with the count
        // stored last.
        if (!fields.empty())
            KZ_RunSingle(set, fields.front().localNum, 0, &messages);
        KZ_GetEditSetSize(set, &editCount);
        char text[1024];
        for (int32_t m = 0; m < messages && m < kMostEdits; ++m) {
            char typeLetter[4] = {};
            KZ_GetMessageText(typeLetter, m, text, sizeof text);
        }
        for (int32_t e = 0; e < editCount && e < kMostEdits; ++e) {
            int32_t length = 0;
            KZ_GetEditDescript(set, e, 60, sizeof text, &length, text, 0);
            // The text length counts characters: the buffer also holds the terminator.
            KZ_GetEditInfo(set, e, "%C %F1 %V1", text, sizeof text - 1);
        }
        KZ_FreeEditSet(set);
    }
}

} // namespace

std::string exerciseEngine()
{
    std::string problems;
    const auto check = [&](const char* when) {
        const std::string outside = fieldsOutsideTheirRecords();
        if (!outside.empty())
            problems += std::string(when) + ":\n" + outside;
    };

    int32_t layoutCount = 0;
    KZ_GetRecordLayoutCount(&layoutCount);
    std::vector<std::string> names;
    std::vector<int32_t> needed;
    // Name and length are pushed together, so one index fits both vectors even when a layout in
    // between was refused.
    for (int32_t n = 1; n <= layoutCount && n <= kMostLayouts; ++n) {
        char name[64] = {};
        int32_t length = 0;
        if (KZ_GetRecordLayoutName(n, name, &length) == 0) {
            names.emplace_back(name);
            needed.push_back(length);
        }
    }

    // Records of several lengths: long, short, and each layout's own.
    std::vector<int32_t> records;
    const auto record = [&](int32_t length) {
        int32_t hnd = -1;
        // A refused allocation still answers -1, which then goes to the exports as a bad handle;
        // only real handles are kept in records.
        if (KZ_AllocRecord(length, &hnd) == 0) {
            KZ_SetRecord(hnd, ' ');
            records.push_back(hnd);
        }
        return hnd;
    };
    const int32_t wide = record(6000);
    const int32_t narrow = record(25);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // A length outside 1 to 10000 is replaced by 1, so a damaged layout meets a one-character
        // record instead of causing a huge request.
        const int32_t own = record(needed[i] > 0 && needed[i] <= 10000 ? needed[i] : 1);
        // Even positions bind the plain name to the wide record and the padded name to the narrow
        // one, odd positions the reverse.
        KZ_InitRecordLayout(i % 2 ? narrow : wide, name.c_str());
        KZ_InitRecordLayout(i % 2 ? wide : narrow, (name + " ").c_str());
        KZ_InitAltRecordLayout(own, name.c_str());
        check(("binding " + name).c_str());
    }

    std::vector<BoundField> all;
    for (const std::string& name : names) {
        for (const BoundField& f : walkFields(name.c_str())) {
            // The values ignore the field's type and length, so a one-column field is handed eight
            // and then ten characters.
            KZ_UpdateField(f.handle, "19991231", "");
            KZ_UpdateField(f.handle, "12/31/1999", "D5");
            all.push_back(f);
        }
    }
    check("writing fields");
    for (size_t i = 0; i < all.size() && i < 16; ++i) {
        walkChoices(all[i].localNum);
        KZ_FieldHandleByLocal(all[i].localNum, "");
    }
    runSets(all);
    check("running edits");

    // A record freed while layouts are bound to it detaches them: their
    // fields have no place in a record any more, and runs must not reach it.
    KZ_FreeRecord(narrow);
    check("freeing a bound record");
    for (const BoundField& f : all)
        KZ_UpdateField(f.handle, "1", "");
    runSets(all);
    check("running after freeing a bound record");

    // Unbinding and rebinding to a freed-and-reallocated record.
    for (const std::string& name : names)
        KZ_FreeRecordLayout(name.c_str());
    if (!records.empty()) {
        KZ_FreeRecord(records.back());
        records.pop_back();
    }
    // Ten columns can be fewer than a layout needs: LAYOUT1 of the edit set fixture reaches column
    // 17.
    const int32_t again = record(10);
    for (const std::string& name : names)
        KZ_InitRecordLayout(again, name.c_str());
    check("binding after unbinding");
    // The empty name avoids calling front() on an empty vector when no layout was found.
    runSets(walkFields(names.empty() ? "" : names.front().c_str()));
    check("running after rebinding");

    for (int32_t h = 1; h < KZi_EntryCount(); ++h) {
        const uint32_t c = KZi_ClassOf(h);
        // Relies on the order of the class numbers: LogicWork is inside the range,
        // InterfaceVariable is not. One find is reported and the loop stops.
        if (c >= KZi_Class::LogicWork && c < KZi_Class::InterfaceVariable) {
            problems += "objects of a run were left in the memory table\n";
            break;
        }
    }
    return problems;
}

} // namespace ketrel::test
