/*
 * Builds the small registry that the record tests run on, and takes it down again. The constructor
 * first fills the control database, reads the field layout from it, creates the registry tables
 * from that layout and then registers an open connection with the user ABC. Rows are added
 * separately by seed(). Scripts run through SQLite directly, while the tests' own statements go
 * through the registered connection object. Because connections and recordsets are kept in
 * process-wide state, both constructor and destructor reset it.
 */
#include "RegistryFixture.h"

#include "ConnectionRegistry.h"
#include "ControlDbFixture.h"
#include "RecordsetArrays.h"
#include "RegistrySchema.h"

#include <sqlite3.h>

#include <stdexcept>

namespace quarnel::test {

namespace {

// The control table's rows of the fixture layout (columns as ControlDb's CtlV10).
const char* kControlRows = R"(
UPDATE "NAACCR Versions" SET LenAbstract = 120, LenConfidential = 90;
-- name, item, prompting, length, start, justification, patGrid, medGrid, abs, pat, med masks
INSERT INTO CtlV10 VALUES
 ('RecordType', 10, 'Record Type', 'S', 1, 1, 'L', 0, 0, 1, 0, 1, 0, 0, '', '', 1, 1),
 ('PatientIDNum', 20, 'Patient ID', 'S', 8, 2, 'Y', 1, 0, 1, 0, 1, 1, 0, '', '', 1, 1),
 ('LastName', 2230, 'Name--Last', 'S', 12, 10, 'L', 1, 0, 1, 0, 1, 1, 0, '', '', 1, 1),
 ('FirstName', 2240, 'Name--First', 'S', 10, 22, 'L', 1, 0, 1, 0, 1, 1, 0, '', '', 1, 1),
 ('MiddleName', 2250, 'Name--Middle', 'S', 6, 32, 'L', 1, 0, 1, 0, 1, 1, 0, '', '', 1, 1),
 ('BirthDate', 240, 'Birth Date', 'D', 8, 38, 'D', 1, 0, 1, 0, 1, 1, 0, '', '', 1, 1),
 ('Sex', 220, 'Sex', 'T', 1, 46, 'Y', 1, 0, 1, 0, 1, 1, 0, '', '', 1, 1),
 ('Race1', 160, 'Race 1', 'T', 2, 47, 'Y', 1, 0, 1, 0, 1, 1, 0, '', '', 1, 1),
 ('SocSec', 2320, 'Social Security Number', 'S', 9, 49, 'L', 1, 0, 1, 0, 1, 1, 0, '', '', 1, 1),
 ('NameAlias', 2280, 'Name--Alias', 'S', 10, 58, 'L', 1, 0, 1, 0, 2, 2, 0, '', '', 1, 1),
 ('DxDate', 390, 'Date of Diagnosis', 'D', 8, 68, 'D', 0, 1, 1, 0, 2, 0, 1, '', '', 1, 1),
 ('PSite', 400, 'Primary Site', 'S', 4, 76, 'L', 0, 1, 1, 0, 2, 0, 1, '', '', 1, 1),
 ('SeqNoHosp', 560, 'Sequence Number--Hospital', 'N', 2, 80, 'Y', 0, 1, 1, 0, 4, 0, 2, '', '', 1, 1),
 ('Grade', 440, 'Grade', 'S', 1, 82, 'R', 0, 1, 1, 0, 4, 0, 2, '', '', 1, 1),
 ('DateLastContact', 1750, 'Date of Last Contact', 'D', 8, 83, 'D', 1, 0, 1, 0, 4, 2, 0, '', '', 1, 1),
 ('TextStaging', 2600, 'Text--Staging', 'X', 10, 91, 'L', 0, 0, 1, 0, 0, 0, 0, '', '', 1, 1),
 ('TextRemarks', 2680, 'Text--Remarks', 'X', 10, 101, 'L', 0, 0, 1, 0, 0, 0, 0, '', '', 1, 1),
 ('AbsRefID', 9998, 'Abstract Reference Number', 'E', 10, 111, 'L', 0, 0, 0, 0, 0, 0, 0, '', '', 1, 1);
)";

// Patient 100 owns abstracts 1 and 3 and tumours 500 and 502; patient 101 owns abstract 2 and
// tumour 501. Remarks holds texts that each end with character 2. Some rows are irregular because
// tests rely on it: abstract 2 has a month 13 and a Null middle name, abstract 3 has no
// Abstracts_3 row, tumour 502 comes before 500 in sequence, and MED starts with a Null lock
// status.
const char* kSeed = R"(
INSERT INTO Abstracts (AbsRefID, PatientID, MedRefID, Remarks, RecordType, PatientIDNum, LastName, FirstName,
  MiddleName, BirthDate, Sex, Race1, SocSec) VALUES
 (1, 100, 500, 'Stage II' || char(2) || 'Seen twice' || char(2), 'A', '00000100', 'SMITH', 'JOHN', 'Q', '19500412',
  '1', '01', '123456789'),
 (2, 101, 501, char(2) || char(2), 'A', '00000101', 'O''BRIEN', 'MARY', NULL, '19621130', '2', '02', '987654321'),
 (3, 100, 502, 'Local' || char(2) || char(2), 'A', '00000100', 'SMYTHE', 'JON', 'Q', '19500412', '1', '01',
  '123456789');
INSERT INTO Abstracts_2 (AbsRefID, NameAlias, DxDate, PSite) VALUES
 (1, 'JACK', '20030415', 'C509'), (2, NULL, '20031315', 'C340'), (3, 'JAY', '20010203', 'C619');
INSERT INTO Abstracts_3 (AbsRefID, SeqNoHosp, Grade, DateLastContact, DateFacUpdated) VALUES
 (1, '00', '2', '20040101', '20050505'), (2, '01', '9', NULL, NULL);
INSERT INTO Patients (PatientID, Soundex, PatientIDNum, LastName, FirstName, MiddleName, BirthDate, Sex, Race1,
  SocSec) VALUES
 (100, 'S530', '00000100', 'SMITH', 'JOHN', 'Q', '19500412', '1', '01', '123456789'),
 (101, 'O165', '00000101', 'O''BRIEN', 'MARY', NULL, '19621130', '2', '02', '987654321');
INSERT INTO Patients_2 (PatientID, NameAlias, DateLastContact, DatePTUpdated) VALUES
 (100, 'JACK', '20040101', '20050101'), (101, NULL, '20030303', '20050202');
INSERT INTO MedicalSum (MedRefID, PatientID, SeqNumCentr, DxDate, PSite) VALUES
 (500, 100, '02', '20030415', 'C509'), (501, 101, '00', '20031201', 'C340'), (502, 100, '01', '20010203', 'C619');
INSERT INTO MedicalSum_2 (MedRefID, SeqNoHosp, Grade, DateTumUpdated) VALUES
 (500, '00', '2', '20060101'), (501, '01', '9', '20060202'), (502, '01', '3', '20060303');
INSERT INTO BaseIDs VALUES ('AbsRefID', 41), ('PatientID', 101);
INSERT INTO USERS VALUES ('ABC', 'Ann Baker'), ('XYZ', 'Xavier Young');
INSERT INTO LOCKMANAGER VALUES ('ABS', 'U', ''), ('PAT', 'U', ''), ('MED', NULL, '');
INSERT INTO Display VALUES (1, 'Short');
INSERT INTO displayfields VALUES (1, '390', '', 0, 3, 0), (1, '20', '', 1, 1, 0), (1, '2230', 'UNKNOWN', 0, 2, 1);
)";

// Runs a script of several statements on a short-lived connection of its own. Execution stops at
// the first failing statement, and what ran before it is not undone unless the script opens a
// transaction itself.
void runScript(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    char* err = nullptr;
    // If opening fails the script is not run and err stays null, hence the fallback text.
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string why = err ? err : "cannot open";
        // The message was copied into the string above, so it can be freed here; sqlite3_free
        // accepts null.
        sqlite3_free(err);
        // SQLite normally hands out a handle even when opening fails, so it is closed on this path
        // too.
        sqlite3_close(db);
        throw std::runtime_error("registry fixture: " + why);
    }
    sqlite3_close(db);
}

std::shared_ptr<Connection> open(const std::filesystem::path& file)
{
    auto c = Connection::create();
    // The provider name matters: tumour recordsets get a server-side cursor with this one, and a
    // test that wants the other case builds its own connection.
    c->setConnectionString(quarnel::connectionStringFor(file, "Microsoft.Jet.OLEDB.4.0"));
    c->open();
    return c;
}

} // namespace

RegistryDb::RegistryDb()
{
    // Must come before the layout is read, since these rows define its fields.
    runScript(control_.file(), kControlRows);
    recordsetArrays() = RecordsetArrays{};
    layout_ = sets_.GetNAACCRLayout();
    // The table columns depend on the layout, so the layout has to be loaded by now.
    registry::createRegistryDatabase(registryFile(), *layout_);
    registry_ = open(registryFile());
    connectionRegistry().setSlot(ConnectionRegistry::Registry, registry_);
    // ABC is one of the two users in the seeded USERS table, so lock messages can show a name.
    connectionRegistry().user = "ABC";
}

// Runs before the members are destroyed. Recordsets are dropped first, then the connection slots
// and the user, so the next test inherits nothing.
RegistryDb::~RegistryDb()
{
    recordsetArrays() = RecordsetArrays{};
    connectionRegistry() = ConnectionRegistry{};
}

std::string RegistryDb::registryConnectionString() const { return registry_->connectionString(); }

// Gives an independent connection to the same file without putting it in the registry slot; the
// caller does that when needed.
std::shared_ptr<Connection> RegistryDb::openSecondConnection() const { return open(registryFile()); }

void RegistryDb::seed() { runScript(registryFile(), kSeed); }

// Uses the fixture's own connection and not the slot, so it still reaches this database after a
// test has put another connection there.
void RegistryDb::exec(const std::string& sql, const std::vector<Variant>& params) { registry_->execute(sql, params); }

Variant RegistryDb::scalar(const std::string& sql, const std::vector<Variant>& params)
{
    return registry_->scalar(sql, params);
}

int16_t RegistryDb::index(const std::string& fieldName) const { return layout_->FieldIndex(fieldName); }

// Builds a record from field names and raw texts. Values are neither padded nor cut: one longer
// than its field overwrites the next, so callers pass at most the field's length.
std::string RegistryDb::record(const std::map<std::string, std::string>& values) const
{
    // The length matches LenAbstract in the control rows; both have to change together.
    std::string rec(120, ' ');
    for (const auto& [name, value] : values) {
        const int16_t i = layout_->FieldIndex(name);
        // Start positions count from 1, string offsets from 0: Sex starts at 46 and is written at
        // offset 45.
        rec.replace(static_cast<size_t>(layout_->FieldStart(i) - 1), value.size(), value);
    }
    return rec;
}

} // namespace quarnel::test
