// Feeds truncated and randomly damaged metafiles to the engine: KZ_Init, the
// container's reads (directory, tables, rows, memo blocks) and the table
// look-ups (with ilookup's indexed row positions), the choice lists, then the
// exports a host uses (EngineExercise.h: layouts bound to records of several
// lengths, fields written, edit sets run, choice lists).
// Built with the sanitizers, the run passes when every call answers with a
// result code: no crash, no sanitizer report, no field outside its record,
// and no metafile taking more than a second.
//
//   ketrel32_metafile_robustness [--iterations N] [--seed S]

#include "EngineExercise.h"
#include "EngineFrame.h"
#include "Failure.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "MetafileFixture.h"
#include "TableLookup.h"
#include "TempDir.h"

#include "MessageBox.h"

#include "MetafileBuilder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace ketrel;
using ketrel::test::MetafileFixture;

namespace {

// Seeds: the standard metafile, one with extra tables of every kind, and
// one whose memo blocks are large.
std::vector<std::string> seeds()
{
    std::vector<std::string> all;
    all.push_back(MetafileFixture::standard().bytes());

    MetafileFixture more = MetafileFixture::standard(120);
    ketrel::test::MemoImage memo(16);
    memo.add(std::string(300, 'm'));
    memo.add("short");
    more.files.push_back({"EXTRA.DBF",
                          ketrel::test::dbfImage({{"CODE", 'C', 4}, {"LABEL", 'C', 20}},
                                                 {"0001First", "0002Second", "0003Third"}),
                          memo.bytes(), "", 3, 25});
    more.files.push_back({"LINES.ASC", "a b\nc d\n  e f\n", "", "", 3, 8});
    more.directoryBlockSize = 16;
    all.push_back(more.bytes());

    MetafileFixture wide = MetafileFixture::standard();
    wide.directoryBlockSize = 512;
    all.push_back(wide.bytes());

    // From the metafile writer: the engine tables carry compound indexes of
    // several levels, and an extra table a compact one.
    namespace mf = quarnel::metafile;
    mf::MetafileOptions options;
    options.memoBlockSize = 32;
    options.engineNodeLimits.maxLeafKeys = 2;
    options.engineNodeLimits.maxInteriorKeys = 2;
    mf::MetafileBuilder writer(options);
    const char* names[] = {"SITE", "DXDATE", "SEX", "AGE", "GRADE"};
    for (int i = 0; i < 5; ++i) {
        mf::DataItem item;
        item.localNum = 100 + i;
        item.itemNumber = 10 + i;
        item.sName = item.lName = item.tName = names[i];
        item.length = 4;
        item.type = "C";
        writer.addItem(item);
    }
    mf::RecordLayout layout;
    layout.id = 7;
    layout.name = "LAYOUT1";
    for (int i = 0; i < 5; ++i)
        layout.fields.push_back({100 + i, "C", 1 + 4 * i, 4, ' ', 10 + i});
    writer.addLayout(layout);
    mf::EditSet set;
    set.name = "SET1";
    for (int i = 1; i <= 6; ++i) {
        mf::Edit edit;
        edit.name = "Edit " + std::to_string(i);
        edit.messageNumber = i;
        edit.description = "Checks field " + std::to_string(i);
        edit.fields = {100 + (i % 5)};
        edit.byteCode = std::string("\x01\x02\x03", 3);
        writer.addEdit(edit);
        set.edits.push_back(edit.name);
        writer.addMessage(i, "Message %F" + std::to_string(i));
    }
    writer.addEditSet(set);
    mf::EmbeddedTable codes = mf::dbfTable("EXTRA.DBF", {{"CODE", 'C', 4}, {"LABEL", 'C', 20}},
                                           {{"0001", "First"}, {"0002", "Second"}, {"0003", "Third"},
                                            {"0002", "Again"}, {"0009", "Last"}});
    codes.nodeLimits.maxLeafKeys = 2;
    codes.nodeLimits.maxInteriorKeys = 2;
    writer.addTable(codes);
    writer.addIndex("EXTRA.DBF", {"CODE", {"CODE"}, false}, mf::IndexForm::Compact);
    try {
        all.push_back(writer.build());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the metafile writer refused the seed: %s\n", e.what());
        std::exit(1);
    }
    return all;
}

std::string damage(const std::string& seed, std::mt19937& rng)
{
    std::string b = seed;
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    switch (pick(6)) {
    case 0:  // truncated
        b.resize(pick(b.size()));
        break;
    case 1: {  // a few random bytes anywhere
        size_t n = 1 + pick(8);
        for (size_t i = 0; i < n; ++i)
            b[pick(b.size())] = static_cast<char>(pick(256));
        break;
    }
    case 2: {  // the directory header and rows: counts, lengths, block numbers
        size_t end = std::min(b.size(), size_t(512 + 400 + 56 * 12));
        size_t n = 1 + pick(4);
        for (size_t i = 0; i < n; ++i) {
            size_t at = 512 + pick(end - 512);
            const char choices[] = {'0', '9', ' ', '-', '\xFF', '\x00', '\x7F'};
            b[at] = choices[pick(sizeof choices)];
        }
        break;
    }
    case 3: {  // a run of digits in a numeric column: huge block numbers
        size_t at = pick(b.size());
        size_t n = std::min(b.size() - at, size_t(1 + pick(10)));
        for (size_t i = 0; i < n; ++i)
            b[at + i] = static_cast<char>('0' + pick(10));
        break;
    }
    case 4: {  // a little-endian word that names a node of an index image: sibling chains that loop
        size_t at = pick(b.size() - 4);
        const uint32_t node = static_cast<uint32_t>(512 * (1 + pick(8)));
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((node >> (8 * i)) & 0xFF);
        break;
    }
    default: {  // memo lengths and block sizes: big-endian words set high
        size_t at = pick(b.size() - 4);
        b[at] = static_cast<char>(pick(2) ? 0x7F : 0xFF);
        b[at + 1] = static_cast<char>(pick(256));
        break;
    }
    }
    return b;
}

void exerciseContainer()
{
    for (int32_t i = 0; i < KZi_DirectoryCount(); ++i) {
        const KZi_DirEntry* e = KZi_DirectoryEntry(i);
        int32_t h = KZi_OpenTable(e->name);
        if (h) {
            std::string row;
            for (int rows = 0; rows < 5000 && KZi_ReadNextRow(*KZi_TableOf(h), row); ++rows) {
            }
            KZi_CloseTable(h);
        }
        std::string memo;
        for (int64_t block = 0; block < 6; ++block)
            KZi_ReadMemo(*e, block, 9999, memo);
    }
    const KZi_FixedTable tables[] = {KZi_FixedTable::EditSets, KZi_FixedTable::Components,
                                     KZi_FixedTable::CompiledEdits, KZi_FixedTable::Dictionary};
    for (KZi_FixedTable t : tables) {
        std::string row, memo;
        for (int64_t k = 0; k < 50 && KZi_ReadFixedRow(t, k, row); ++k) {
            const KZi_DirEntry& e = KZi_FixedEntry(t);
            switch (t) {
            case KZi_FixedTable::EditSets:
                KZi_ReadMemo(e, KZi_DecodeEditSetRow(row).memoBlock, 1 << 20, memo);
                break;
            case KZi_FixedTable::Components:
                KZi_ReadMemo(e, KZi_DecodeComponentRow(row).memoBlock, 1 << 20, memo);
                break;
            case KZi_FixedTable::CompiledEdits: {
                KZi_CompiledEditRow r = KZi_DecodeCompiledEditRow(row);
                for (int64_t block : {r.logicBlock, r.descriptionBlock, r.helpBlock, r.fieldListBlock})
                    KZi_ReadMemo(e, block, 9999, memo);
                break;
            }
            case KZi_FixedTable::Dictionary:
                KZi_DecodeDictionaryRow(row);
                break;
            }
        }
    }
    struct {
        const char* key;
        const char* target;
        int32_t start, length;
    } lookups[] = {
        {"1", "_RE_ERMS.DBF.NUM", 1, 5},       {"     400", "_RE_DDIC.DBF.CLOCAL_NUM", 1, 8},
        {"C509", "CODES.ASC", 1, 0},           {"SEX", "_RE_DDIC.DBF.SNAME", 1, 0},
        {"0002", "EXTRA.DBF.CODE", 1, 0},      {"c", "LINES.ASC", 1, -32},
        {"3", "_RE_ERMS.DBF.NUM", 1, 0},       {"Edit 4", "_RE_CEDI.DBF.EDIT_NAME", 1, 0},
        {"Edit 1", "_RE_CEDI.DBF.EDIT_NAME", 1, 50},
    };
    for (auto& l : lookups) {
        std::string row;
        for (int32_t mode = 0; mode < 4; ++mode) {
            KZi_Catch([&] { return KZi_TableLookup(l.key, l.target, l.start, l.length, row, mode); });
            // The row position ilookup asks for.
            KZi_Catch([&] { return static_cast<int32_t>(KZi_IndexedRowPosition(l.key, l.target, mode) > 0); });
        }
    }
}

// Choice lists walk an index from end to end when they open, then page both
// ways; a damaged index must end every one of these calls.
void exerciseChoiceLists()
{
    const char* specs[] = {"_RE_ERMS.DBF.NUM(1)", "_RE_CEDI.DBF.EDIT_NAME(1)", "_RE_DDIC.DBF.CLOCAL_NUM",
                           "EXTRA.DBF.CODE(CODE,2)", "CODES.ASC.X", "NAMES.DBF.NAME"};
    for (const char* spec : specs) {
        char widths[21] = {};
        int32_t total = 0, rows = 0, copied = 0;
        if (KZ_InitChoices(spec, "0002", widths, &total, &rows) == 0 && total > 0) {
            std::vector<char> text(static_cast<size_t>(total) * 40 + 1);
            KZ_GetChoices(text.data(), 1, 40, &copied);
            KZ_GetChoices(text.data(), -1, 40, &copied);
            KZ_GetChoices(text.data(), -1, 40, &copied);
            KZ_GetChoices(text.data(), 1, 40, &copied);
        }
        KZ_FreeChoices();
    }
    char widths[21] = {};
    int32_t total = 0, rows = 0;
    KZ_InitFieldChoices(400, "", widths, &total, &rows);
    KZ_FreeChoices();
}

// The exports on the started engine; a broken promise (a field outside its
// record, say) or an input slower than a second fails the run.
bool exerciseExports(long iteration)
{
    const auto started = std::chrono::steady_clock::now();
    const std::string problems = ketrel::test::exerciseEngine();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (problems.empty() && seconds <= 1.0)
        return true;
    std::fprintf(stderr, "metafile %ld: %.2f s\n%s", iteration, seconds, problems.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    long iterations = 4000;
    unsigned seed = 20261214;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--iterations"))
            iterations = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    }

    quarnel::ScriptedMessageBox boxes;  // KZ_Init's failure boxes
    quarnel::test::TempDir dir;
    std::string path = (dir / "damaged.rmf").string();
    std::vector<std::string> all = seeds();
    std::mt19937 rng(seed);
    std::map<int32_t, long> codes;

    for (const std::string& s : all) {
        quarnel::test::writeFile(path, s);
        if (KZ_Init(path.c_str(), nullptr) != 0) {
            std::fprintf(stderr, "a seed metafile does not start: %s\n", KZi_ErrorText().c_str());
            return 1;
        }
        exerciseContainer();
        exerciseChoiceLists();
        if (!exerciseExports(-1))
            return 1;
    }

    long runs = 0, failures = 0;
    for (long i = 0; i < iterations; ++i) {
        const std::string& s = all[static_cast<size_t>(i) % all.size()];
        quarnel::test::writeFile(path, damage(s, rng));
        int32_t code = KZ_Init(path.c_str(), nullptr);
        ++codes[code];
        if (code == 0) {
            exerciseContainer();
            exerciseChoiceLists();
            failures += exerciseExports(i) ? 0 : 1;
        }
        KZ_Exit();
        boxes.clear();
        ++runs;
    }

    std::printf("KZ_Init results over %ld damaged metafiles:\n", runs);
    for (auto& [code, n] : codes)
        std::printf("  %6d: %ld\n", code, n);
    for (auto& [code, n] : codes) {
        bool known = code == 0 || (code >= 703 && code <= 712) || (code >= 31000 && code < 33000);
        if (!known) {
            std::printf("0 passed, 1 failed: unexpected KZ_Init result %d\n", code);
            return 1;
        }
    }
    std::printf("%ld passed, %ld failed\n", runs - failures, failures);
    return failures == 0 ? 0 : 1;
}
