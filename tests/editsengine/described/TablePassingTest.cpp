// A look-up passes the table it opens and closes again (KZi_PassingTable)
// instead of making its descriptor, column list and values: the logic must
// see what it sees when the table is opened and closed. The handles the
// column variables name, the temporary texts and arrays made between the
// look-ups, the work charged (every step limit), the memory requests made
// (the n-th refused for every n) and the memory table's marks afterwards
// are compared between the two ways, read token by token and compiled.

#include "DecodedLogic.h"
#include "DescribedMetafiles.h"
#include "EditCompiler.h"
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ketrel::test {
namespace {

// Every pass looks up by index and by column, keeps the handles the column
// variables and a temporary text name, and declares an array named like a
// column of the table it looks up next (the look-up's declaration takes the
// array's record over, releasing its storage).
const char* const kLoopOfLookups = R"(char w[8], d[4];
int i, s, h;
s = 0;
for (i = 0; i < 4; i = i + 1) {
  strcpy(w, left(#S"F", 2));
  strcat(w, substr(#S"G", 1, 2));
  if (lookup(w, "PAIRS.DBF.KEY")) s = s + 1;
  h = KEY;
  s = s * 3 + h;
  h = NOTE;
  s = s * 3 + h;
  if (lookup(#S"F", "CODES.DBF.CODE")) s = s + 5;
  h = LABEL;
  s = s * 3 + h;
  h = substr(w, 1, 1);
  s = s * 3 + h;
  fmtstr(d, "%d", i);
  strcpy(w, "C50");
  strcat(w, d);
  if (rlookup(w, "CODES.DBF.CODE")) s = s + 7;
  s = s + probe(i);
}
return s;

function probe(int n) {
  char note[9];
  int t;
  strcpy(note, "abc");
  t = lookup("02", "WIDE.DBF.K") + lookup(substr(#S"G", 3, 2), "WIDE.DBF.K");
  t = t * 5 + A6;
  t = t * 5 + strlen(note);
  if (lookup("NONE", "MISSING.DBF.X")) t = t + 1;
  return t + n;
}
)";

// Keys never looked up before on every pass (each search through the index
// makes its buffers while the table is passed), nested in other calls.
const char* const kFreshKeys = R"(char w[8], d[4];
int i, s;
s = 0;
for (i = 0; i < 6; i = i + 1) {
  fmtstr(d, "%03d", i * 37);
  strcpy(w, "C");
  strcat(w, d);
  s = s * 3 + lookup(w, "CODES.DBF.CODE") + strlen(left(w, lookup(w, "PAIRS.DBF.KEY") + 2));
  s = s * 3 + CODE + KEY;
}
return s;
)";

class TablePassingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        KZi_SetTablesPassed(true);
        KZi_FailNthMemoryRequest(0);
        KZi_SetStepLimit(10'000'000);
        if (started_)
            KZ_Exit();
    }

    // What a run showed: its answer (or failure), and the memory table after it.
    struct Seen {
        int32_t code = 0;
        int32_t result = 0;
        std::string error;
        int64_t requests = 0;
        int32_t highest = 0;
        int32_t entries = 0;
        bool operator==(const Seen&) const = default;
    };

    static std::string describe(const std::vector<Seen>& runs)
    {
        std::ostringstream out;
        for (const Seen& s : runs)
            out << "[" << s.code << " " << s.result << " '" << s.error << "' requests " << s.requests << " highest "
                << s.highest << " entries " << s.entries << "] ";
        return out.str();
    }

    // A fresh engine on the tables, F and G set in the record.
    void start()
    {
        if (started_)
            KZ_Exit();
        started_ = false;
        if (path_.empty())
            path_ = writeDescribedMetafile("tables-seen-by-logic.txt", dir_.path());
        ASSERT_EQ(KZ_Init(path_.c_str(), nullptr), 0) << KZi_ErrorText();
        started_ = true;
        int32_t record = -1;
        ASSERT_EQ(KZ_AllocRecord(8, &record), 0);
        ASSERT_EQ(KZ_UpdateRecord(record, "C500C5AB"), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record, "L"), 0);
    }

    static std::string compile(const char* source)
    {
        quarnel::editc::FieldDictionary fields;
        fields.localOf = [](std::string_view name) -> std::optional<long> {
            if (name == "F")
                return 10;
            if (name == "G")
                return 11;
            return std::nullopt;
        };
        return quarnel::editc::compileEditLogic(source, fields).byteCode;
    }

    // Three runs of the logic on a fresh engine (the first opens each table,
    // the later ones pass it), each with the n-th memory request refused
    // (0: none) and the step limit given.
    std::vector<Seen> runs(const std::string& code, bool passed, bool compiled, int64_t refuse, int64_t steps)
    {
        start();
        KZi_SetTablesPassed(passed);
        KZi_SetStepLimit(steps);
        std::vector<Seen> seen;
        KZi_DecodedLogic kept;
        for (int pass = 0; pass < 3; ++pass) {
            KZi_FailNthMemoryRequest(refuse);
            Seen s;
            s.code = KZi_Catch([&] {
                s.result = KZi_RunLogic(code, compiled ? &kept : nullptr);
                return 0;
            });
            if (s.code != 0)
                s.error = KZi_ErrorText();
            s.requests = KZi_MemoryRequests();
            s.highest = KZi_HighestInUse();
            s.entries = KZi_EntryCount();
            seen.push_back(s);
        }
        KZi_FailNthMemoryRequest(0);
        return seen;
    }

    void expectAlike(const char* source, int64_t refuse, int64_t steps)
    {
        const std::string code = compile(source);
        for (const bool compiled : {false, true}) {
            const std::vector<Seen> opened = runs(code, false, compiled, refuse, steps);
            const std::vector<Seen> passed = runs(code, true, compiled, refuse, steps);
            ASSERT_EQ(opened, passed) << (compiled ? "compiled" : "read") << ", request " << refuse << " refused, "
                                      << steps << " steps\nopened: " << describe(opened)
                                      << "\npassed: " << describe(passed);
        }
    }

    quarnel::test::TempDir dir_;
    std::string path_;
    bool started_ = false;
};

TEST_F(TablePassingTest, LogicSeesWhatItSeesWhenTablesAreOpened)
{
    for (const char* source : {kLoopOfLookups, kFreshKeys})
        expectAlike(source, 0, 10'000'000);
    // The runs read what the look-ups found, the handles they named and the
    // texts made between them.
    const std::vector<Seen> seen = runs(compile(kLoopOfLookups), true, true, 0, 10'000'000);
    EXPECT_EQ(seen[0].code, 0) << seen[0].error;
    EXPECT_EQ(seen[2].result, seen[1].result);
}

TEST_F(TablePassingTest, EveryRefusedRequestAndStepLimitEndsAlike)
{
    for (const char* source : {kLoopOfLookups, kFreshKeys}) {
        for (int64_t n = 1; n <= 160; ++n)
            expectAlike(source, n, 10'000'000);
        for (int64_t steps = 1; steps <= 3000; steps += 7)
            expectAlike(source, 0, steps);
    }
}

} // namespace
} // namespace ketrel::test
