// The demo edit set as an installation gets it: compiled from its source
// description into a metafile, bound to the version 10 layout, and run by
// the engine on every demo record. Each record must fail exactly the edits
// it names and warn exactly where it says; the edits' rendered logic must
// compile back to the bytes stored.

#include "DemoRecords.h"
#include "DescriptionReader.h"
#include "EditCompiler.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MessageBox.h"
#include "MetafileCompiler.h"

#include "PlantedName.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

using namespace quarnel;

namespace {

class DemoEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto builder = metafile::readDescriptionFile(test::sourceDir() / "setup" / "edits" / "demo-edits.txt");
        builder.setLogicCompiler(editc::metafileLogicCompiler());
        const auto path = dir_ / "demo.rmf";
        builder.write(path);
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
        // The host's work record holds the first 6000 columns; every field the
        // demo edits read lies within them.
        ASSERT_EQ(KZ_AllocRecord(6000, &record_), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record_, "NAACCR 10 Exchange"), 0);
        int32_t status = 0;
        ASSERT_EQ(KZ_LoadEditSet(&set_, "Demo", &status, 1), 0);
    }
    void TearDown() override { KZ_Exit(); }

    struct Outcome {
        std::vector<std::string> failing, warning;
        std::vector<std::string> texts;
        std::string record;
        bool operator==(const Outcome&) const = default;
    };

    Outcome run(const std::string& recordText)
    {
        Outcome o;
        EXPECT_EQ(KZ_UpdateRecord(record_, recordText.c_str()), 0);
        int32_t count = 0;
        if (const int32_t code = KZ_RunBatch(set_, 0, &count); code != 0) {
            char error[512] = "";
            KZ_GetMessageText(nullptr, -1, error, sizeof error);
            ADD_FAILURE() << "run ended with " << code << ": " << error;
            return o;
        }
        for (int32_t m = 1; m <= count; ++m) {
            char type[2] = "", text[512] = "", name[64] = "";
            int32_t set = 0, edit = 0;
            EXPECT_EQ(KZ_GetMessageText(type, m, text, sizeof text), 0);
            EXPECT_EQ(KZ_GetEditSetHandle(m, &set, &edit), 0);
            EXPECT_EQ(KZ_GetEditName(set, edit, name), 0);
            (type[0] == 'W' ? o.warning : o.failing).push_back(name);
            o.texts.push_back(text);
        }
        o.record.assign(6001, '\0');
        EXPECT_EQ(KZ_RetrieveRecord(record_, o.record.data()), 0);
        return o;
    }

    test::TempDir dir_;
    ScriptedMessageBox boxes_;
    int32_t record_ = -1;
    int32_t set_ = 0;
};

} // namespace

TEST_F(DemoEdits, SetHoldsTheEditsTheRecordsKnow)
{
    int32_t count = 0;
    ASSERT_EQ(KZ_GetEditSetSize(set_, &count), 0);
    const auto& names = demo::demoEditNames();
    ASSERT_EQ(count, static_cast<int32_t>(names.size()));
    EXPECT_GE(count, 30);
    int32_t globals = -1;
    ASSERT_EQ(KZ_AllocRecord(25, &globals), 0);
    EXPECT_EQ(KZ_InitRecordLayout(globals, "NAACCR 10 Global Values"), 0);
    for (int32_t i = 0; i < count; ++i) {
        char name[64] = "";
        ASSERT_EQ(KZ_GetEditName(set_, i, name), 0);
        EXPECT_EQ(name, names[static_cast<std::size_t>(i)]);
    }
}

TEST_F(DemoEdits, EachRecordFailsExactlyTheEditsItNames)
{
    const auto records = demo::demoRecords({20261214, 0});
    for (const auto& r : records) {
        const Outcome o = run(r.text);
        EXPECT_EQ(o.failing, r.failingEdits) << r.label;
        EXPECT_EQ(o.warning, r.warningEdits) << r.label;
    }
}

// The demo logic compiled and the same logic read token by token give the
// same failures, warnings, message texts and record, on every demo record
// and on records whose fields are shuffled into values no edit expects.
TEST_F(DemoEdits, CompiledLogicRunsAsItsTokensRead)
{
    auto records = demo::demoRecords({20261214, 0});
    const std::size_t mix = records.size();
    for (std::size_t i = 0; i < mix; ++i) {
        std::string shuffled = records[i].text;
        std::rotate(shuffled.begin() + 30, shuffled.begin() + 30 + static_cast<std::ptrdiff_t>(7 * i % 300),
                    shuffled.begin() + 900);
        records.push_back({records[i].label + " shuffled", shuffled, {}, {}});
    }
    for (const auto& r : records) {
        ketrel::KZi_SetCompiledRunning(false);
        const Outcome read = run(r.text);
        ketrel::KZi_SetCompiledRunning(true);
        const Outcome compiled = run(r.text);
        EXPECT_EQ(read.failing, compiled.failing) << r.label;
        EXPECT_EQ(read.warning, compiled.warning) << r.label;
        EXPECT_EQ(read.texts, compiled.texts) << r.label;
        EXPECT_TRUE(read.record == compiled.record) << r.label;
    }
}

TEST_F(DemoEdits, MessagesShowTheFieldAndItsValue)
{
    const auto records = demo::demoRecords({20261214, 0});
    const auto sex7 = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.label == "sex 7"; });
    ASSERT_NE(sex7, records.end());
    const Outcome o = run(sex7->text);
    ASSERT_EQ(o.texts.size(), 1u);
    EXPECT_EQ(o.texts[0], "Sex \"7\" is not a valid code");
}

TEST_F(DemoEdits, RenderedLogicCompilesBackToTheStoredBytes)
{
    auto builder = metafile::readDescriptionFile(test::sourceDir() / "setup" / "edits" / "demo-edits.txt");
    const auto dictionary = editc::dictionaryOf(builder.items());
    for (std::size_t i = 0; i < builder.edits().size(); ++i) {
        const auto& edit = builder.edits()[i];
        std::string text(20000, '\0');
        int32_t length = 0;
        ASSERT_EQ(KZ_GetEditLogic(set_, static_cast<int32_t>(i), static_cast<int32_t>(text.size()), "\n", &length,
                                  text.data()),
                  0);
        text.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(editc::compileEditLogic(text, dictionary).byteCode,
                  editc::compileEditLogic(edit.logicSource, dictionary).byteCode)
            << edit.name << "\n" << text;
    }
}

TEST(DemoRecordFiles, RecordsAreWholeAndExpectationsNameEveryRecord)
{
    const auto records = demo::demoRecords({20261214, 120});
    ASSERT_EQ(records.size(), 120u);
    const std::size_t mix = demo::demoRecords({20261214, 0}).size();
    for (const auto& r : records)
        EXPECT_EQ(r.text.size(), 6694u);
    // A repeat of the mix is the same abstract for another patient.
    const std::size_t patientAt = 36, patientLength = 8;
    EXPECT_NE(records[0].text.substr(patientAt, patientLength), records[mix].text.substr(patientAt, patientLength));
    EXPECT_EQ(records[0].text.substr(patientAt + patientLength), records[mix].text.substr(patientAt + patientLength));
    EXPECT_EQ(records[0].failingEdits, records[mix].failingEdits);
    const std::string file = demo::recordsFileText(records);
    EXPECT_EQ(file.size(), 120u * 6695u);
    const std::string expectations = demo::expectationsText(records);
    EXPECT_EQ(std::count(expectations.begin(), expectations.end(), '\n'), 120);
    EXPECT_NE(expectations.find("12\tsex 7\tSex\t\n"), std::string::npos);

    // The command's files, written a record at a time, hold the same bytes
    // (past the buffer of the records file, which is flushed a megabyte at a
    // time, and its last part).
    test::TempDir dir;
    const demo::DemoOptions many{20261214, 400};
    demo::writeDemoFiles(dir.path() / "records.txt", dir.path() / "expected.txt", many);
    const auto inMemory = demo::demoRecords(many);
    EXPECT_TRUE(test::readFile(dir.path() / "records.txt") == demo::recordsFileText(inMemory));
    EXPECT_EQ(test::readFile(dir.path() / "expected.txt"), demo::expectationsText(inMemory));
}

// A bundle is written for the registrars who take it in from its folder:
// in a folder its group works in (a raw folder), readable by that group
// whatever the writer's umask (077 here, an account that keeps its files to
// itself); anywhere else (a home folder, whose group other accounts may
// share, or a folder every account writes) as that umask makes it. The
// expectations stay the writer's own.
TEST(DemoRecordFiles, ABundleIsReadableByTheGroupOfARawFolderAndElsewhereFollowsTheUmask)
{
    const test::ScopedUmask mask(077);
    // A raw folder of another group that does not pass it on, where a test
    // may give folders to other groups.
    const gid_t rawGroup = ::geteuid() == 0 ? test::unusedGroup() : ::getegid();
    const struct {
        const char* what;
        mode_t folderMode;
        gid_t folderGroup;
        mode_t bundleMode;
    } cases[] = {
        {"a raw folder", 0770, rawGroup, 0640},
        {"a home folder", 0750, ::getegid(), 0600},
        {"a folder every account writes", 01777, ::getegid(), 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        ASSERT_EQ(::chown(dir.path().c_str(), static_cast<uid_t>(-1), c.folderGroup), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
        demo::DemoOptions options{20261214, 3};
        options.bundle = true;
        demo::writeDemoFiles(dir.path() / "BIG.TXT", dir.path() / "expected.txt", options);
        struct stat bundle {}, expected {};
        ASSERT_EQ(::stat((dir.path() / "BIG.TXT").c_str(), &bundle), 0);
        EXPECT_EQ(bundle.st_gid, c.folderGroup);
        EXPECT_EQ(bundle.st_mode & 07777, c.bundleMode);
        ASSERT_EQ(::stat((dir.path() / "expected.txt").c_str(), &expected), 0);
        EXPECT_EQ(expected.st_mode & 07777, 0600u);
    }
}
