// The exported interface as a host sees it: the shared library loaded by
// file name, every export found by its plain name, every one refusing to run
// before KZ_Init and after KZ_Exit.

#include "Ketrel32.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The handle is opened on the first call and kept for the whole run, and a failed load is kept as
// null too. RTLD_NOW resolves the library's function references at load time, so an unresolved one
// fails here and not in the middle of a case. RTLD_LOCAL keeps its symbols out of the global
// scope, so they are looked up through this handle.
void* library()
{
    static void* handle = dlopen(KETREL32_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// F must be the exact function pointer type of the export, since the cast is not checked. The
// result is null when the name is not found, so callers test it before use.
template <class F>
F exportOf(const char* name)
{
    return reinterpret_cast<F>(dlsym(library(), name));
}

// Harmless arguments: a guard that works never looks at them.
char buffer[8192];
// out1 doubles as a probe: the guard test fills it with a known number and checks that a refused
// call left it alone.
int32_t out1, out2, out3, out4, out5, out6;

struct ExportCall {
    const char* name;
    int64_t notStarted;  // the answer before KZ_Init
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    int64_t (*call)(void* symbol);
};

// Builds one table row: the name as text for dlsym, the expected answer, and a lambda that makes
// the call. decltype takes the signature from the header without needing to link the function, so
// arguments that do not fit the declaration fail to compile. The cast to int64_t lets integer
// codes and the pointer from KZ_GetRecordPtr share one result type.
#define KZ_CASE(fn, answer, ...)                                                                            \
    ExportCall                                                                                              \
    {                                                                                                       \
        #fn, answer, [](void* symbol) -> int64_t {                                                          \
            return (int64_t)(reinterpret_cast<decltype(&::fn)>(symbol)(__VA_ARGS__));                       \
        }                                                                                                   \
    }

// The refusal is 991 or -991 depending on the export, and 0 for KZ_GetRecordPtr, which is a null
// pointer after the cast. KZ_Init has no row because it is the call that ends the refusal; the
// table tests below add its name by hand. A new export needs a row here and a higher count in
// those tests.
const ExportCall exportCalls[] = {
    KZ_CASE(KZ_AllocRecord, 991, 10, &out1),
    KZ_CASE(KZ_CheckFlag, 991, &out1, 1),
    KZ_CASE(KZ_ClearAllFlags, 991),
    KZ_CASE(KZ_CountFlags, 991, &out1),
    KZ_CASE(KZ_EditOptions, 991, 1, 0, &out1),
    KZ_CASE(KZ_Exit, 991),
    KZ_CASE(KZ_FieldHandle, -991, "SITE", "S", ""),
    KZ_CASE(KZ_FieldHandleByLocal, -991, 400, ""),
    KZ_CASE(KZ_FieldName, 991, 0, "S", buffer),
    KZ_CASE(KZ_FieldOptions, -991, 0, &out1),
    KZ_CASE(KZ_FreeChoices, 991),
    KZ_CASE(KZ_FreeEditSet, 991, 1),
    KZ_CASE(KZ_FreeRecord, 991, 0),
    KZ_CASE(KZ_FreeRecordLayout, 991, "LAYOUT1"),
    KZ_CASE(KZ_GetChoices, 991, buffer, 1, 1, &out1),
    KZ_CASE(KZ_GetDebug, 991, 0),
    KZ_CASE(KZ_GetEditCounts, 991, 1, 0, &out1, &out2, &out3, &out4),
    KZ_CASE(KZ_GetEditDescript, 991, 1, 0, 60, 100, &out1, buffer, 0),
    KZ_CASE(KZ_GetEditHandle, 991, 1, &out1, "Edit 1"),
    KZ_CASE(KZ_GetEditHelp, 991, 1, 0, 60, 100, &out1, buffer, 0),
    KZ_CASE(KZ_GetEditInfo, 991, 1, 0, "%E", buffer, 100),
    KZ_CASE(KZ_GetEditInfoEx, 991, 1, 0, buffer, &out1, &out2, &out3, &out4, &out5, &out6),
    KZ_CASE(KZ_GetEditLogic, 991, 1, 0, 100, "\n", &out1, buffer),
    KZ_CASE(KZ_GetEditName, 991, 1, 0, buffer),
    KZ_CASE(KZ_GetEditSetCount, 991, &out1),
    KZ_CASE(KZ_GetEditSetHandle, 991, 1, &out1, &out2),
    KZ_CASE(KZ_GetEditSetInfo, 991, 1, buffer, &out1, &out2, &out3),
    KZ_CASE(KZ_GetEditSetName, 991, 1, buffer),
    KZ_CASE(KZ_GetEditSetSize, 991, 1, &out1),
    KZ_CASE(KZ_GetMessageCount, 991, &out1),
    KZ_CASE(KZ_GetMessageText, 991, buffer, 1, buffer + 8, 100),
    KZ_CASE(KZ_GetMessageTextEx, 991, buffer, 1, buffer + 8, 100, &out1, &out2, &out3, buffer + 200, &out4),
    KZ_CASE(KZ_GetRecordLayoutCount, 991, &out1),
    KZ_CASE(KZ_GetRecordLayoutField, 991, &out1, &out2, buffer, buffer + 100, buffer + 200, buffer + 300, &out3,
            &out4),
    KZ_CASE(KZ_GetRecordLayoutInit, 991, "LAYOUT1", &out1),
    KZ_CASE(KZ_GetRecordLayoutName, 991, 1, buffer, &out1),
    KZ_CASE(KZ_GetRecordPtr, 0, 0),
    KZ_CASE(KZ_GetVar, 991, "X", buffer),
    KZ_CASE(KZ_GetVarIndex, 991, "X", 1, buffer),
    KZ_CASE(KZ_GetVarSize, 991, "X", &out1),
    KZ_CASE(KZ_InitAltRecordLayout, 991, 0, "LAYOUT1"),
    KZ_CASE(KZ_InitChoices, 991, "CODES.ASC", "", buffer, &out1, &out2),
    KZ_CASE(KZ_InitFieldChoices, 991, 400, "", buffer, &out1, &out2),
    KZ_CASE(KZ_InitRecordLayout, 991, 0, "LAYOUT1"),
    KZ_CASE(KZ_LoadEditSet, 991, &out1, "SET1", &out2, 1),
    KZ_CASE(KZ_LocalNumFromHnd, -991, 0),
    KZ_CASE(KZ_RecordLayoutOptions, -991, "LAYOUT1", &out1),
    KZ_CASE(KZ_RecWriteClear, 991, "LAYOUT1"),
    KZ_CASE(KZ_RecWritten, 991, "LAYOUT1", &out1),
    KZ_CASE(KZ_RetrieveRecord, 991, 0, buffer),
    KZ_CASE(KZ_RunBatch, 991, 1, 0, &out1),
    KZ_CASE(KZ_RunEditByName, 991, "Edit 1"),
    KZ_CASE(KZ_RunSingle, 991, 1, 400, 0, &out1),
    KZ_CASE(KZ_SetDebug, 991, "*"),
    KZ_CASE(KZ_SetFlag, 991, 1, 1),
    KZ_CASE(KZ_SetRecord, 991, 0, 32),
    KZ_CASE(KZ_SetVar, 991, "X", "1"),
    KZ_CASE(KZ_SetVarIndex, 991, "X", "1", 1),
    KZ_CASE(KZ_SumFlags, 991, &out1),
    KZ_CASE(KZ_UpdateField, 991, 0, "1", "  "),
    KZ_CASE(KZ_UpdateRecord, 991, 0, "abc"),
    KZ_CASE(KZ_UpdateRecordEx, 991, 0, "abc", 1, 3),
};

class ExportGuardTest : public ::testing::TestWithParam<ExportCall> {
protected:
    // Loads the library once before the cases, so a failed load is reported with the loader's own
    // message.
    static void SetUpTestSuite() { ASSERT_NE(library(), nullptr) << dlerror(); }
};

TEST_P(ExportGuardTest, RefusesBeforeInitAndAfterExit)
{
    void* symbol = dlsym(library(), GetParam().name);
    ASSERT_NE(symbol, nullptr) << GetParam().name << " is not exported";
    auto init = exportOf<int32_t (*)(const char*, char*)>("KZ_Init");
    auto exit = exportOf<int32_t (*)()>("KZ_Exit");
    ASSERT_TRUE(init && exit);

    // The answer is ignored, because it is 991 when nothing was running.
    exit();  // whatever an earlier case left
    out1 = 12345;
    EXPECT_EQ(GetParam().call(symbol), GetParam().notStarted) << "before KZ_Init";
    // Only rows that pass &out1 can fail here; for the others the check holds trivially.
    EXPECT_EQ(out1, 12345) << "nothing is written";

    char none[5] = "NONE";
    ASSERT_EQ(init("NONE", none), 0);
    ASSERT_EQ(exit(), 0);
    // A full start and stop must bring the refusal back. For the KZ_Exit row this is a second
    // exit: the first answered 0, this one answers 991.
    EXPECT_EQ(GetParam().call(symbol), GetParam().notStarted) << "after KZ_Exit";
}

// GoogleTest needs unique case names of letters, digits and underscores, which the export names
// already are.
INSTANTIATE_TEST_SUITE_P(Exports, ExportGuardTest, ::testing::ValuesIn(exportCalls),
                         [](const ::testing::TestParamInfo<ExportCall>& info) { return std::string(info.param.name); });

TEST(ExportTableTest, TheTableNamesEveryExportOnce)
{
    std::set<std::string> names;
    for (const ExportCall& c : exportCalls)
        names.insert(c.name);
    names.insert("KZ_Init");
    // The set drops repeats, so 62 distinct rows and KZ_Init make 63; a row repeated in place of
    // another would give 62.
    EXPECT_EQ(names.size(), 63u);
}

// The library shows exactly its 63 KZ_ exports and nothing else: the shared
// services (message boxes, clock, debugger window) live in the platform library.
TEST(ExportTableTest, TheLibraryShowsOnlyItsExports)
{
    std::set<std::string> known;
    for (const ExportCall& c : exportCalls)
        known.insert(c.name);
    known.insert("KZ_Init");

    // -D lists the dynamic symbols, --defined-only leaves out those the library imports, and -C
    // makes C++ names readable in a failure. The quotes allow blanks in the path.
    std::string command = std::string("nm -D --defined-only -C '") + KETREL32_LIBRARY_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[4096];
    std::set<std::string> exported;
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        // fgets keeps the newline, which would stop the name from matching the table.
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        // "<address> <type> <name>"
        size_t second = s.find(' ', s.find(' ') + 1);
        // In "0000000000001139 T KZ_Init" the blanks are at 16 and 18, so the name starts at 19.
        // Taking the whole rest keeps demangled names that contain blanks; a line with fewer than
        // two blanks is used as it stands.
        std::string name = second == std::string::npos ? s : s.substr(second + 1);
        if (name.rfind("KZ_", 0) == 0) {
            EXPECT_TRUE(known.count(name)) << "unexpected export " << name;
            exported.insert(name);
            continue;
        }
        ADD_FAILURE() << "visible symbol " << name;
    }
    // pclose returns the command's exit status, so a failing nm shows up as such.
    EXPECT_EQ(pclose(pipe), 0);
    // The loop reports extra names; this comparison also catches known exports the library lacks.
    EXPECT_EQ(exported, known);
    EXPECT_EQ(exported.size(), 63u);
}

} // namespace
