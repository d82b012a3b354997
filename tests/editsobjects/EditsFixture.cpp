/*
 * Builds the world that the edits tests run in and takes it down again. SetUp clears the shared
 * state, fills the control database, reads the layout from it, writes a metafile and an edits
 * database into the temporary directory and creates an engine that knows its layout names but has
 * no metafile yet. initialize then gives the engine the metafile, the database and the layout. The
 * helpers that look up an edit, its options or the global record read what the engine has loaded,
 * so they come after it.
 */
#include "EditsFixture.h"

#include "KetrelBinding.h"
#include "Ketrel32.h"
#include "MetafileBuilder.h"
#include "MetafileCompiler.h"
#include "ModEdits.h"
#include "VbHelpers.h"
#include "VexDataSets.h"

#include <fstream>
#include <sstream>

namespace quarnel::edits::test {

namespace fs = std::filesystem;
namespace mf = quarnel::metafile;

namespace {

// The logic is handed over as source text, which is why writeMetafile gives the builder a
// compiler.
mf::Edit sourceEdit(const std::string& name, int message, std::vector<long> fields, const std::string& source)
{
    mf::Edit e;
    e.name = name;
    e.messageNumber = message;
    e.fields = std::move(fields);
    e.logicSource = source;
    return e;
}

void writeMetafile(const fs::path& path)
{
    mf::MetafileBuilder b;
    b.setLogicCompiler(quarnel::editc::metafileLogicCompiler());
    b.addItem({400, 400, "SITE", "Primary Site", "Primary Site", 4, "C", "", ' '});
    b.addItem({390, 390, "DXDATE", "Date of Diagnosis", "Date of Diagnosis", 8, "D1", "", ' '});
    b.addItem({220, 220, "SEX", "Sex", "Sex", 1, "C", "", ' '});
    b.addItem({230, 230, "AGE", "Age at Diagnosis", "Age at Diagnosis", 3, "C", "", ' '});
    b.addItem({240, 240, "BIRTH", "Birth Date", "Birth Date", 8, "D1", "", ' '});
    b.addItem({9001, 0, "SITEGRP", "Site Group", "Site Group", 2, "C", "", ' '});
    // Each entry is item, type, start column and length. SITEGRP overlaps SITE: for site "C619" it
    // reads columns 2-3, "61". BIRTH starts at 17 with length 8 and so ends at 24, the length of a
    // test record.
    b.addLayout({1, kExchangeLayout,
                 {{400, "C", 1, 4}, {390, "D1", 5, 8}, {220, "C", 13, 1}, {230, "C", 14, 3}, {240, "D1", 17, 8},
                  {9001, "C", 2, 2}}});
    b.addEdit(sourceEdit("Site required", 101, {400}, "if (empty(#S\"SITE\")) return fail;\nreturn pass;\n"));
    b.addEdit(sourceEdit("Sex code", 102, {220},
                         "if (val(#S\"SEX\") == 1) return pass;\nif (val(#S\"SEX\") == 2) return pass;\n"
                         "return fail;\n"));
    b.addEdit(sourceEdit("Age with site", 103, {400, 230, 9001},
                         "if (empty(#S\"AGE\")) return fail;\nreturn pass;\n"));
    b.addEditSet({"Demo Set", {"Site required", "Sex code", "Age with site"}});
    b.addEditSet({"Sex Only", {"Sex code"}});
    // The numbers after %F and %V are positions in the edit's field list. Message 103 belongs to
    // an edit on {400, 230, 9001}, so %F2 is the age and %V1 the value of the site.
    b.addMessage(101, "%F1 is required");
    b.addMessage(102, "%F1 is not a valid code: %V1");
    b.addMessage(103, "%F2 is required for site %V1");
    b.write(path);
}

// SetUp cuts this text at every semicolon, so a statement must not contain one of its own. NOCASE
// lets names match whatever their case.
const char* kEditsSchema = R"(
CREATE TABLE EditConfigOptions (configid INTEGER PRIMARY KEY AUTOINCREMENT, ConfigName TEXT COLLATE NOCASE,
  QNDefault INTEGER, OVDefault INTEGER, DisplayName TEXT COLLATE NOCASE, EditSetName TEXT COLLATE NOCASE,
  SkipEmpty INTEGER, SkipFail INTEGER, SuppressWarn INTEGER, RunOnSave INTEGER, RunOnOpen INTEGER,
  RunOnMove INTEGER, RunMulti INTEGER, RunSingle INTEGER, LowerBDt TEXT, UpperDXDt TEXT, UpperFUDt TEXT);
CREATE TABLE EditConfigExceptions (ConfigID INTEGER, EditName TEXT COLLATE NOCASE, noskip INTEGER,
  suppress INTEGER, SkipEmpty INTEGER, SkipFail INTEGER, SuppressWarn INTEGER);
)";

} // namespace

void EditsFixture::SetUp()
{
    resetShared();
    clearKetrelOverride();
    setKetrelLibrary("");
    using quarnel::test::ControlRow;
    control_.add(ControlRow{"SITE", 400, 1, 4});
    control_.add(ControlRow{"DXDATE", 390, 5, 8, "C", 1, 1, 1, "D"});
    control_.add(ControlRow{"SEX", 220, 13, 1});
    control_.add(ControlRow{"AGE", 230, 14, 3});
    control_.add(ControlRow{"BIRTH", 240, 17, 8, "C", 1, 1, 1, "D"});
    // 'XCHG' and 'GLOBAL' repeat kExchangeLayout and kGlobalLayout, which the engine gets below;
    // change them together.
    control_.exec("UPDATE NAACCRParameters SET NAACCRDATAEXCHG = 'XCHG', NAACCRGLOBALVALUES = 'GLOBAL'");
    VexDataSets sets;
    layout_ = sets.GetNAACCRLayout(-1, "ColumnStart");

    metafile_ = dir_ / "Demo.emf";
    writeMetafile(metafile_);

    // The file is created empty and closed before the connection opens it; SQLite takes an empty
    // file as a new database.
    const fs::path editsFile = dir_ / "edits.db";
    {
        std::ofstream touch(editsFile);
    }
    editDb_ = Connection::create();
    editDb_->open(connectionStringFor(editsFile), "", "");
    std::istringstream schema(kEditsSchema);
    std::string statement;
    // The piece after the last semicolon is only a line break, and the test for other characters
    // keeps it from being executed.
    while (std::getline(schema, statement, ';'))
        if (statement.find_first_not_of(" \n") != std::string::npos)
            editDb_->execute(statement);

    boxes_ = std::make_unique<ScriptedMessageBox>();
    engine_ = std::make_unique<EditsEngine>();
    engine_->setStrGlobalRecordLayout(kGlobalLayout);
    engine_->setStrRecordLayout(kExchangeLayout);
}

// The engine goes before the message box it may still use, and the shared state is cleared last.
// The members go afterwards in reverse order, so editDb_ lets go of its connection before dir_ is
// destroyed.
void EditsFixture::TearDown()
{
    engine_.reset();
    boxes_.reset();
    clearKetrelOverride();
    ::KZ_Exit();
    resetShared();
}

void EditsFixture::initialize()
{
    initialize(metafile_);
}

void EditsFixture::initialize(const fs::path& metafile)
{
    engine_->Initialize(metafile.string());
    // Names the column of EditConfigOptions that addConfig fills from isDefault.
    engine_->setAppDefault("QNDefault");
    engine_->setEditDB(editDb_);
    engine_->setRecordLayout(layout_);
}

// Offsets count from 0, so column 14 is offset 13. record("C619", "1", "050") gives
// "C61920240115105019600704". An empty or short value leaves blanks; one longer than its field
// runs into the next columns.
std::string EditsFixture::record(const std::string& site, const std::string& sex, const std::string& age)
{
    std::string r(24, ' ');
    r.replace(0, site.size(), site);
    r.replace(4, 8, "20240115");
    r.replace(12, sex.size(), sex);
    r.replace(13, age.size(), age);
    r.replace(16, 8, "19600704");
    return r;
}

int32_t EditsFixture::addConfig(const std::string& name, bool isDefault, const std::string& editSet,
                                const std::string& displayName, bool skipEmpty, bool skipFail, bool suppressWarn)
{
    editDb_->execute("INSERT INTO EditConfigOptions (ConfigName, QNDefault, OVDefault, DisplayName, EditSetName, "
                     "SkipEmpty, SkipFail, SuppressWarn, RunOnSave, RunOnOpen, RunOnMove, RunMulti, RunSingle, "
                     "LowerBDt, UpperDXDt, UpperFUDt) VALUES (?, ?, 0, ?, ?, ?, ?, ?, 1, 0, 1, 0, 1, "
                     "'01011990', '12312024', '06302025')",
                     {Variant(name), Variant(isDefault), Variant(displayName), Variant(editSet), Variant(skipEmpty),
                      Variant(skipFail), Variant(suppressWarn)});
    // AUTOINCREMENT gives each new row a higher id than any before it, so the maximum is the row
    // just inserted.
    return editDb_->scalar("SELECT max(configid) FROM EditConfigOptions").toInt32();
}

void EditsFixture::addException(int32_t configId, const std::string& editName, bool suppress, bool skipFail,
                                bool skipEmpty, bool suppressWarn)
{
    // There is no column list, so the values must follow the table's order: SkipEmpty comes before
    // SkipFail, the reverse of the parameters. The literal 0 is noskip.
    editDb_->execute("INSERT INTO EditConfigExceptions VALUES (?, ?, 0, ?, ?, ?, ?)",
                     {Variant(configId), Variant(editName), Variant(suppress), Variant(skipEmpty), Variant(skipFail),
                      Variant(suppressWarn)});
}

// A missing name is recorded as a test failure, and an empty Edit comes back instead of null so
// that the caller can go on without a crash.
std::shared_ptr<Edit> EditsFixture::edit(const std::string& name)
{
    for (const auto& e : *engine_->GetEditset()->Edits())
        if (vb::RTrim(e->EditName()) == name)
            return e;
    ADD_FAILURE() << "no edit " << name;
    return std::make_shared<Edit>();
}

int32_t EditsFixture::engineOption(int32_t editIndex)
{
    // If the call fails without writing a value, the caller gets -1.
    int32_t option = -1;
    EXPECT_EQ(::KZ_EditOptions(shared().config.handle, editIndex, &option), 0);
    return option;
}

std::string EditsFixture::globalRecord()
{
    // The zeros end the string even if the call copies only the record's 24 characters.
    char buf[64] = {};
    EXPECT_EQ(::KZ_RetrieveRecord(shared().globalRecord, buf), 0);
    return std::string(buf).substr(0, 24);
}

} // namespace quarnel::edits::test
