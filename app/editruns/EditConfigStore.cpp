/*
 * Keeps named configurations in two tables, EditConfigOptions for the settings and
 * EditConfigExceptions for edits with options of their own, joined by configid. StoreConfig and
 * RemoveConfig open a Transaction, find the row by name through configId, change both tables and
 * commit last. MkEditExcept gathers the exceptions from the edit set in memory, and exceptionFlags
 * turns each option word into the flag columns of a row.
 */
#include "EditConfigStore.h"

#include "ComError.h"
#include "Connection.h"
#include "Recordset.h"

#include <optional>

namespace quarnel::editruns {

namespace {

constexpr const char* kSource = "SaveConfig";

Variant flag(bool on) { return Variant(static_cast<int32_t>(on ? 1 : 0)); }

// The row of that name. The name is a bound value; the table decides how
// names compare, as it does for LoadConfig.
std::optional<int32_t> configId(Connection& db, const std::string& name)
{
    // If two rows share a name, the lowest configid is taken, so saving and removing meet the same
    // row.
    const Variant id =
        db.scalar("SELECT configid FROM EditConfigOptions WHERE ConfigName = ? ORDER BY configid LIMIT 1", {Variant(name)});
    if (id.isEmpty() || id.isNull())
        return std::nullopt;
    return id.toInt32();
}

// A column name cannot be a bound value, so it is looked up in the table and the caller quotes the
// name found. A missing column throws, which ends StoreConfig before its first write.
std::string requiredColumn(Connection& db, const std::string& column)
{
    const std::optional<std::string> found = db.columnName("EditConfigOptions", column);
    if (!found)
        throw ComError(3265, kSource, "Item not found in this collection: EditConfigOptions." + column);
    return *found;
}

} // namespace

// 0 is a choice of its own here, noskip, and 8 counts as suppress when it stands alone. Other
// words are read bit by bit: 129 is 128 + 1 and gives suppressWarn and skipEmpty.
ExceptionFlags exceptionFlags(int16_t option)
{
    ExceptionFlags f;
    if (option == 0) {
        f.noskip = true;
    } else if (option == kOptionSuppress) {
        f.suppress = true;
    } else {
        f.skipEmpty = (option & kOptionSkipEmpty) != 0;
        f.skipFail = (option & kOptionSkipFail) != 0;
        f.suppressWarn = (option & kOptionSuppressWarn) != 0;
    }
    return f;
}

// Builds a new collection and puts it in place at the end, so an edit set without edits gets an
// empty list and not its former one.
int16_t MkEditExcept(edits::EditSet& es)
{
    auto exceptions = std::make_shared<edits::Collection<edits::EditException>>();
    if (const auto& list = es.Edits()) {
        for (const auto& edit : *list) {
            if (edit->EditOption() == KZ_EDSETOPTION)
                continue;
            auto e = std::make_shared<edits::EditException>();
            e->setEditName(edit->EditName());
            e->setEditOption(static_cast<int16_t>(edit->EditOption()));
            exceptions->Add(e);
        }
    }
    es.setEditExceptions(exceptions);
    return static_cast<int16_t>(exceptions->Count());
}

int32_t StoreConfig(Connection& db, edits::EditSet& es, const std::string& name, const ConfigExtras& extras)
{
    if (es.AppDefault().empty())
        es.setAppDefault(kDefaultFlagColumn);
    Transaction tx(db);
    // The old default is cleared before this row's flag is written; with QNDefault as the column,
    // the reverse order would wipe the flag just set.
    if (es.Default()) {
        const std::string column = quoteIdentifier(requiredColumn(db, es.AppDefault()));
        db.execute("UPDATE EditConfigOptions SET " + column + " = 0 WHERE " + column + " <> 0");
    }
    std::optional<int32_t> id = configId(db, name);
    // A new name first gets a bare row, so the one UPDATE below serves new and existing
    // configurations alike.
    if (!id) {
        db.execute("INSERT INTO EditConfigOptions (ConfigName, OVDefault, QNDefault) VALUES (?, 0, 0)",
                   {Variant(name)});
        // Gives the key of the latest insert on this connection, so no other insert may come
        // between.
        id = db.scalar("SELECT last_insert_rowid()").toInt32();
    }
    const int32_t option = es.ExeOption();
    db.execute("UPDATE EditConfigOptions SET DisplayName = ?, SkipFail = ?, SkipEmpty = ?, SuppressWarn = ?, "
               "RunOnOpen = ?, RunSingle = ?, RunMulti = ?, RunOnMove = ?, RunOnSave = ?, EditSetName = ?, "
               "LowerBDt = ?, UpperDXDt = ?, UpperFUDt = ?, QNDefault = ?, outputversion = 9, cr_at_the_end = ? "
               "WHERE configid = ?",
               {Variant(es.DisplayName()), flag((option & kOptionSkipFail) != 0),
                flag((option & kOptionSkipEmpty) != 0), flag((option & kOptionSuppressWarn) != 0),
                flag(es.RunOnOpen()), flag(es.RunSingle()), flag(es.RunMulti()), flag(es.RunOnMove()),
                flag(es.RunOnSave()), Variant(es.EditSetName()), Variant(es.LowerBDt()), Variant(es.UpperDXDt()),
                Variant(es.UpperFUDt()), flag(es.Default()), flag(extras.crAtEnd), Variant(*id)});
    // Older edits databases have no error-option column.
    if (const std::optional<std::string> column = db.columnName("EditConfigOptions", "erroroption"))
        db.execute("UPDATE EditConfigOptions SET " + quoteIdentifier(*column) + " = ? WHERE configid = ?",
                   {Variant(static_cast<int32_t>(extras.errorOption)), Variant(*id)});

    // The exceptions are replaced as a whole; otherwise an edit that went back to following the
    // edit set would keep its old row.
    db.execute("DELETE FROM EditConfigExceptions WHERE ConfigID = ?", {Variant(*id)});
    // Rebuilt here so that the rows follow the edits as they stand at the time of saving.
    MkEditExcept(es);
    for (const auto& e : *es.EditExceptions()) {
        const ExceptionFlags f = exceptionFlags(e->EditOption());
        db.execute("INSERT INTO EditConfigExceptions (ConfigID, EditName, noskip, suppress, SkipEmpty, SkipFail, "
                   "SuppressWarn) VALUES (?, ?, ?, ?, ?, ?, ?)",
                   {Variant(*id), Variant(e->EditName()), flag(f.noskip), flag(f.suppress), flag(f.skipEmpty),
                    flag(f.skipFail), flag(f.suppressWarn)});
    }
    tx.commit();
    return *id;
}

std::vector<StoredConfig> ListConfigs(const std::shared_ptr<Connection>& editDB)
{
    Connection& db = *editDB;
    std::vector<StoredConfig> configs;
    const std::optional<std::string> flagColumn = db.columnName("EditConfigOptions", kDefaultFlagColumn);
    // Without the column the expression is the constant 0, and each row is listed as not the
    // default.
    const std::string flagExpr = flagColumn ? quoteIdentifier(*flagColumn) : std::string("0");
    // Every row; the flag is read as a number so that a Null reads as no default.
    auto rs = Recordset::create();
    rs->open("SELECT ConfigName, COALESCE(" + flagExpr + ", 0) AS IsDefault FROM EditConfigOptions ORDER BY configid",
             editDB, adOpenForwardOnly, adLockReadOnly, adCmdText);
    for (; !rs->eof(); rs->moveNext()) {
        // A Null name is listed as an empty string.
        const Variant name = rs->value("ConfigName");
        configs.push_back({name.isNull() ? std::string() : name.toText(), rs->value("IsDefault").toInt32() != 0});
    }
    rs->close();
    return configs;
}

bool RemoveConfig(Connection& db, const std::string& name)
{
    Transaction tx(db);
    // The id is read before the row is deleted, since the exceptions are found by it and not by
    // name.
    const std::optional<int32_t> id = configId(db, name);
    // Nothing has been written yet, so leaving without a commit loses nothing.
    if (!id)
        return false;
    db.execute("DELETE FROM EditConfigOptions WHERE configid = ?", {Variant(*id)});
    db.execute("DELETE FROM EditConfigExceptions WHERE ConfigID = ?", {Variant(*id)});
    tx.commit();
    return true;
}

} // namespace quarnel::editruns
