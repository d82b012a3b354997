// The edits of a new installation, set up as the program sets them up: the
// demo records give exactly the failures and warnings their list names.

#include "ComError.h"
#include "ConnectionRegistry.h"
#include "EditsEngine.h"
#include "KetrelBinding.h"
#include "MessageBox.h"
#include "ModEdits.h"
#include "TempDir.h"
#include "VbHelpers.h"
#include "VexConnection.h"
#include "VexDataSets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quarnel::edits::test {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// One line of the expected list. Both lists hold edit names in the order the engine must report
// them, because they are later compared element by element.
struct Expectation {
    std::string label;
    std::vector<std::string> failing;
    std::vector<std::string> warning;
};

// Empty pieces between or after separators are kept, so "a\t\tb" gives three cells and a column
// never shifts. An empty text gives no pieces at all, not one empty piece; an empty cell therefore
// means "no edits expected". The separator must not be empty, or the search would never advance.
std::vector<std::string> split(const std::string& s, const std::string& sep)
{
    std::vector<std::string> out;
    if (s.empty())
        return out;
    size_t from = 0;
    for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size())
        out.push_back(s.substr(from, at - from));
    out.push_back(s.substr(from));
    return out;
}

// A file that cannot be opened gives an empty vector and no error, so callers have to check the
// count. A newline at the end of the file adds no empty last line.
std::vector<std::string> lines(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class EditsOnInstallation : public ::testing::Test {
protected:
    // The set-up program runs once for the whole suite, and the tests share the folder it fills. A
    // test that changed files there would change them for the tests after it.
    static void SetUpTestSuite()
    {
        dir_ = new quarnel::test::TempDir;
        // A folder whose name holds ";", "=" and quotes: every connection
        // string names its data source whole.
        install_ = dir_->path() / "Registry;Data Source=x;Mode='1'" / "install";
        // The double quotes are needed: without them the shell would end the command at the ";" in
        // the folder name and take the single quotes there as its own.
        const std::string command = "\"" + (quarnel::test::binaryDir() / "tools" / "quarnel-setup").string() +
                                    "\" \"" + install_.string() + "\" > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // The order matters. The Control connection must be open before the parameters can be read
    // from it, and the engine is handed the layouts, metafile, edit database and record layout
    // before any test loads a configuration.
    void SetUp() override
    {
        resetShared();
        VexConnection vc;
        control_ = vc.Connect(connectionStringFor(install_ / "Mdbs/Control.mdb"), 0, 15, 30);
        connectionRegistry() = ConnectionRegistry{};
        connectionRegistry().setSlot(ConnectionRegistry::Control, control_);
        editDb_ = vc.Connect(connectionStringFor(install_ / "Mdbs/QuarnEdits.mdb"), 0, 15, 30);
        VexDataSets sets;
        layout_ = sets.GetNAACCRLayout(-1, "ColumnStart");

        // Reads one column of the parameter row marked as current. The column name is pasted into
        // the SQL text, so it has to be a plain column name from this code.
        auto param = [&](const char* column) {
            return control_->scalar(std::string("SELECT ") + column + " FROM NAACCRParameters WHERE \"current\" <> 0")
                .concatText();
        };
        engine_.setStrGlobalRecordLayout(param("NAACCRGLOBALVALUES"));
        engine_.setStrRecordLayout(param("NAACCRDATAEXCHG"));
        engine_.Initialize((install_ / "Edits" / param("NAACCRMetaFile")).string());
        engine_.setAppDefault("QNDefault");
        engine_.setEditDB(editDb_);
        engine_.setRecordLayout(layout_);
    }

    // The registry is reached through a function and outlives the fixture. Emptying it keeps this
    // test's Control connection from being found by the next test.
    void TearDown() override
    {
        connectionRegistry() = ConnectionRegistry{};
        resetShared();
    }

    // Cell 0 is not used; cells 1, 2 and 3 are the label, the failing edits and the warning edits.
    // Lines may stop early: "7\tsome label\tA; B" gives failing A and B and no warnings. Names are
    // parted by "; " because an edit name can itself hold a comma, as "Birth Date, Date of
    // Diagnosis" does.
    static std::vector<Expectation> expectations()
    {
        std::vector<Expectation> out;
        for (const std::string& line : lines(install_ / "Demo/demo-records-v10-expected.txt")) {
            const std::vector<std::string> cells = split(line, "\t");
            Expectation e;
            e.label = cells.size() > 1 ? cells[1] : "";
            e.failing = split(cells.size() > 2 ? cells[2] : "", "; ");
            e.warning = split(cells.size() > 3 ? cells[3] : "", "; ");
            out.push_back(e);
        }
        return out;
    }

    // An error field names a field of the record layout by its item number,
    // and shows that field's value in this record.
    void expectFieldOfRecord(const ErrorField& f, const std::string& record)
    {
        // Index 0 or less means the layout has no such item. The assertion then leaves this helper
        // only, and the calling test goes on with the next field.
        const int16_t index = layout_->IndexByNAACCRItemNo(static_cast<int16_t>(f.FieldNumber()));
        ASSERT_GE(index, 1) << "item " << f.FieldNumber();
        // Field starts count from one and substr from zero, hence the minus one: a field starting
        // at 1 is read from offset 0. A record too short to reach the field start makes substr
        // throw.
        const std::string value =
            vb::RTrim(record.substr(static_cast<size_t>(layout_->FieldStart(index) - 1),
                                    static_cast<size_t>(layout_->FieldLength(index))));
        const std::string shown = value.empty() ? "<BLANK>" : value;
        // Only the ending is compared, so the field name before " = " is not checked here.
        EXPECT_THAT(f.Description(), ::testing::EndsWith(" = " + shown)) << "item " << f.FieldNumber();
    }

    static quarnel::test::TempDir* dir_;
    static fs::path install_;
    // Records the message boxes raised during a test; the tests check that there were none.
    ScriptedMessageBox boxes_;
    std::shared_ptr<Connection> control_;
    std::shared_ptr<Connection> editDb_;
    std::shared_ptr<NAACCRLayout> layout_;
    EditsEngine engine_;
};

quarnel::test::TempDir* EditsOnInstallation::dir_ = nullptr;
fs::path EditsOnInstallation::install_;

} // namespace

TEST_F(EditsOnInstallation, DefaultConfigurationRunsTheDemoSet)
{
    auto set = engine_.LoadConfig("", "QNDefault");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->ConfigName(), "Quarnel Default");
    EXPECT_TRUE(set->Default());
    EXPECT_EQ(set->EditSetName(), "Demo");
    EXPECT_GE(set->NumEdits(), 30);
    EXPECT_EQ(set->ExeOption(), 0);
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(EditsOnInstallation, DemoRecordsGiveTheirListedFailuresAndWarnings)
{
    ASSERT_TRUE(engine_.LoadConfig("", "QNDefault"));
    const std::vector<std::string> records = lines(install_ / "Demo/demo-records-v10.txt");
    const std::vector<Expectation> expected = expectations();
    // Both vectors are indexed with the same i below, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(records.size(), expected.size());
    // Two unreadable files would both give 0 lines and pass the comparison above; this check
    // catches that.
    ASSERT_GT(records.size(), 10u);

    size_t failures = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1) + ": " + expected[i].label);
        auto errors = engine_.RunEditsBatch(records[i], 1);
        std::vector<std::string> failing, warning;
        for (const auto& e : *errors) {
            // Edit names come padded with blanks, while the list holds them bare.
            const std::string name = vb::RTrim(e->EditName());
            // Message types are padded to nine characters, so the blanks are part of the
            // comparison.
            if (e->MsgType() == "Error:   ")
                failing.push_back(name);
            else if (e->MsgType() == "Warning: ")
                warning.push_back(name);
            else
                ADD_FAILURE() << "message type " << e->MsgType();
            EXPECT_EQ(e->FieldCount(), e->Fields()->Count());
            for (const auto& f : *e->Fields())
                expectFieldOfRecord(*f, records[i]);
        }
        EXPECT_THAT(failing, ElementsAreArray(expected[i].failing));
        EXPECT_THAT(warning, ElementsAreArray(expected[i].warning));
        failures += failing.size();
    }
    // Empty lists everywhere would match an engine that finds nothing; at least one failure must
    // have been seen.
    EXPECT_GT(failures, 0u);
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(EditsOnInstallation, ErrorFieldsNameTheItemAndItsValue)
{
    ASSERT_TRUE(engine_.LoadConfig("", "QNDefault"));
    const std::vector<std::string> records = lines(install_ / "Demo/demo-records-v10.txt");
    const std::vector<Expectation> expected = expectations();
    // Relies on line i of the expected list describing record i. An unknown label is reported as a
    // failure and gives an empty record, so the test still runs on.
    auto find = [&](const std::string& label) {
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i].label == label)
                return records.at(i);
        ADD_FAILURE() << "no demo record \"" << label << "\"";
        return std::string();
    };

    auto errors = engine_.RunEditsBatch(find("record type X"), 1);
    ASSERT_EQ(errors->Count(), 1);
    const EditError& type = *errors->Item(1);
    // "Record Type" has 11 characters, so 40 blanks bring the name to its full width of 51.
    EXPECT_EQ(type.EditName(), "Record Type" + std::string(51 - 11, ' '));
    EXPECT_EQ(type.MsgType(), "Error:   ");
    EXPECT_EQ(vb::RTrim(type.ErrMsg()), "Record Type \"X\" must be I, C or A");
    ASSERT_EQ(type.FieldCount(), 1);
    EXPECT_EQ(type.Fields()->Item(1)->FieldNumber(), 10);
    EXPECT_EQ(type.Fields()->Item(1)->Description(), "Record Type = X");

    // An edit over several fields lists them in its own order.
    for (const auto& e : *engine_.RunEditsBatch(find("born after diagnosis"), 1)) {
        // The record may fail other edits too; those are passed over. Leaving the loop without a
        // match is the failure reported at the end.
        if (vb::RTrim(e->EditName()) != "Birth Date, Date of Diagnosis")
            continue;
        ASSERT_EQ(e->FieldCount(), 2);
        EXPECT_EQ(e->Fields()->Item(1)->FieldNumber(), 240);
        EXPECT_EQ(e->Fields()->Item(2)->FieldNumber(), 390);
        return;
    }
    ADD_FAILURE() << "the record born after diagnosis does not fail \"Birth Date, Date of Diagnosis\"";
}

} // namespace quarnel::edits::test
