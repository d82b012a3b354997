/*
 * Builds a small control database on disk and makes it the one the global connection registry
 * serves. The constructor creates the file directly through sqlite3, closes it, then opens it
 * again through Connection, the route that exec and add use. Tests fill CtlV10 row by row with
 * add; the destructor empties the registry again.
 */
#include "ControlDbFixture.h"

#include "ConnectionRegistry.h"

#include <sqlite3.h>

#include <stdexcept>

namespace quarnel::test {

namespace {

const char* kSchema = R"(
CREATE TABLE NAACCRParameters (NAACCRVersion INTEGER, ControlTableName TEXT, NAACCRDATAEXCHG TEXT,
  NAACCRGLOBALVALUES TEXT, NAACCRMetaFile TEXT, "current" BOOLEAN);
CREATE TABLE "NAACCR Versions" (VersionID TEXT, LenAbstract INTEGER, LenIncidence INTEGER, LenConfidential INTEGER,
  ColVersionID INTEGER, ColRecType INTEGER, ColProjects INTEGER);
CREATE TABLE CtlV10 (FieldName TEXT, NAACCR_Item_No INTEGER, Description TEXT, Prompting TEXT,
  FieldLength INTEGER, ColumnStart INTEGER, Justification TEXT, patGrid INTEGER, medGrid INTEGER,
  tavabsgrid INTEGER, Protected INTEGER, tavabstable INTEGER, pattable INTEGER, MedTable INTEGER,
  UnknownValues TEXT, PromptingValue TEXT, CTL_Array_tav BOOLEAN, CTL_Array_ov BOOLEAN);
CREATE TABLE CRITICALFIELDS (NAACCR_Item_No INTEGER, projectID INTEGER);
INSERT INTO NAACCRParameters VALUES (10, 'CtlV10', 'XCHG', 'GLOBAL', 'Demo.emf', 1);
INSERT INTO "NAACCR Versions" VALUES ('10', 100, 60, 80, 19, 1, 30);
)";

} // namespace

ControlDb::ControlDb()
{
    std::filesystem::create_directories(dir_ / "Mdbs");
    sqlite3* db = nullptr;
    if (sqlite3_open(file().c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The handle has to be closed even when sqlite3_open failed. Throwing here leaves the
        // registry untouched, as it is set up only further down.
        sqlite3_close(db);
        throw std::runtime_error("cannot create the control database fixture");
    }
    sqlite3_close(db);

    conn_ = Connection::create();
    conn_->setConnectionString(connectionStringFor(file(), "Microsoft.Jet.OLEDB.4.0"));
    conn_->open();
    // Starting from a fresh registry drops slots left by earlier code. Control and Registry then
    // share one connection, so both see the same tables.
    connectionRegistry() = ConnectionRegistry{};
    connectionRegistry().setSlot(ConnectionRegistry::Control, conn_);
    connectionRegistry().setSlot(ConnectionRegistry::Registry, conn_);
    connectionRegistry().applicationName = "Quarnel";
}

ControlDb::~ControlDb() { connectionRegistry() = ConnectionRegistry{}; }

void ControlDb::exec(const std::string& sql) { conn_->execute(sql); }

void ControlDb::add(const ControlRow& r)
{
    auto opt = [](const std::optional<int>& v) { return v ? Variant(int32_t{*v}) : Variant::null(); };
    // Values go in by position, 18 for the 18 columns of CtlV10, so a change to the table's
    // columns or their order must be made here too. An empty field name and an unset length, start
    // or mask are stored as null.
    conn_->execute("INSERT INTO CtlV10 VALUES (?, ?, ?, ?, ?, ?, ?, 1, 0, 1, 0, ?, ?, ?, '', '', 1, ?)",
                   {r.fieldName.empty() ? Variant::null() : Variant(r.fieldName), Variant(int32_t{r.item}),
                    Variant("Description of " + r.fieldName), Variant(r.prompting), opt(r.length), opt(r.start),
                    Variant(r.justification), opt(r.absMask), opt(r.patMask), opt(r.medMask), Variant(r.forOv)});
}

} // namespace quarnel::test
