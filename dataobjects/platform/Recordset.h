#pragma once

#include "Connection.h"
#include "PlatformApi.h"
#include "Variant.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace quarnel {

// Cursor, lock, location and command-type numbers as the callers pass them.
enum CursorTypeEnum : int32_t { adOpenUnspecified = -1, adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockTypeEnum : int32_t { adLockUnspecified = -1, adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3, adLockBatchOptimistic = 4 };
enum CursorLocationEnum : int32_t { adUseServer = 2, adUseClient = 3 };
enum CommandTypeEnum : int32_t { adCmdUnspecified = -1, adCmdText = 1, adCmdTable = 2, adCmdUnknown = 8, adCmdTableDirect = 512 };
enum SeekEnum : int32_t { adSeekFirstEQ = 1 };

// The rows of one query or table, read when the set opens.
//
// Source: a table name (command type adCmdTable or adCmdTableDirect, or a
// plain name with adCmdUnknown) or a statement text with '?' placeholders
// bound to the parameters given. A table name is checked against the
// database's own names before it is used.
//
// Rows are read into memory at open, so EOF, BOF, RecordCount and the moves
// work the same for every cursor type, and a set survives a commit or a
// rollback on its connection (the "Preserve on ..." properties are accepted).
// With a lock type other than read-only the current row can be changed
// (setValue, then update) and rows added (addNew, then update); the change is
// written at update to the table the row came from, which must be one table
// whose rows the set can identify (a table source, or a statement whose
// columns all come from one table and include its key or all its columns).
// Field names are matched without regard to case.
class QUARNEL_PLATFORM_API Recordset {
public:
    static std::shared_ptr<Recordset> create();

    void setActiveConnection(std::shared_ptr<Connection> c);
    const std::shared_ptr<Connection>& activeConnection() const { return conn_; }
    void setSource(const std::string& source) { source_ = source; }
    const std::string& source() const { return source_; }
    void setParameters(std::vector<Variant> params) { params_ = std::move(params); }
    void setCursorType(int32_t t) { cursorType_ = t; }
    int32_t cursorType() const { return cursorType_; }
    void setLockType(int32_t t) { lockType_ = t; }
    int32_t lockType() const { return lockType_; }
    void setCursorLocation(int32_t l) { cursorLocation_ = l; }
    int32_t cursorLocation() const { return cursorLocation_; }
    // At most this many rows are read; 0 reads all.
    void setMaxRecords(int32_t n) { maxRecords_ = n; }
    // Provider properties ("Preserve on Commit", "Preserve on Abort").
    void setProperty(const std::string& name, const Variant& value);
    Variant property(const std::string& name) const;

    // Opens with the properties set so far.
    void open();
    // Opens `source` on `conn` (the arguments of ADO's Open); -1 keeps the
    // property already set.
    void open(const std::string& source, std::shared_ptr<Connection> conn,
              int32_t cursorType = adOpenUnspecified, int32_t lockType = adLockUnspecified,
              int32_t options = adCmdUnspecified, std::vector<Variant> params = {});
    void close();
    int32_t state() const { return open_ ? adStateOpen : adStateClosed; }

    bool eof() const;
    bool bof() const;
    int32_t recordCount() const;
    // 1-based position of the current row; -1 at EOF or BOF.
    int32_t absolutePosition() const;
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();

    // Searches for the next row whose column equals `value` (case-blind for
    // texts, as the database compared names), starting at the current row
    // after skipping `skipRows` rows. Leaves the set on the row found, or at
    // EOF when none matches; returns whether one was found.
    bool find(const std::string& column, const Variant& value, int32_t skipRows = 0);
    // The same search with a criterion in the old interface's text form:
    // "Column op value", op one of = <> < > <= >= LIKE, value a quoted text
    // ('..' or ".."), a number or a #date#; a column name with blanks in
    // brackets. LIKE takes * or % for any run and ? or _ for one character.
    // The criterion is evaluated here, never handed to the database. A
    // malformed criterion or an unknown column fails with BadArguments /
    // ItemNotFound. direction 1 searches forward, -1 backward (to BOF).
    bool findCriteria(const std::string& criteria, int32_t skipRows = 0, int32_t direction = 1);

    // Index support, for a table opened directly (adCmdTableDirect): the
    // index that seek uses, named as the database names it, or "PrimaryKey"
    // for the table's key.
    void setIndex(const std::string& name) { index_ = name; }
    const std::string& index() const { return index_; }
    bool supportsIndex() const { return open_ && tableDirect_; }
    // Moves to the first row whose first index column equals `key` (texts
    // case-blind), or to EOF when none does; returns whether one was found.
    // Fails with NotSupported on a set without index support and with
    // BadArguments for an index the table does not have.
    bool seek(const Variant& key, int32_t option = adSeekFirstEQ);

    // A position to come back to: valid until the set is closed.
    Variant bookmark() const;
    void setBookmark(const Variant& mark);

    int32_t fieldCount() const;
    std::string fieldName(int32_t position) const;   // 0-based
    Variant value(const std::string& name) const;
    Variant value(int32_t position) const;           // 0-based
    void setValue(const std::string& name, const Variant& v);
    void setValue(int32_t position, const Variant& v);

    // Starts a new row (every column Null) and makes it current.
    void addNew();
    // Stores the pending changes of the current row (a new row is inserted).
    void update();
    // Abandons the pending changes (a new row is dropped).
    void cancelUpdate();
    bool editing() const { return editMode_ != EditNone; }

    // The pending change of the current row, taken before a write of several
    // tables so that, when the transaction around the write is rolled back,
    // the change can be put back as pending and stored again.
    struct PendingChange {
        bool pending = false;
        int64_t pos = 0;
        std::vector<Variant> row, editRow;
        std::vector<bool> dirty;
        int mode = 0;
        int64_t rowid = 0;
    };
    PendingChange pendingChange() const;
    // Puts a change taken by pendingChange back; nothing for one that was
    // not pending.
    void restorePendingChange(const PendingChange& change);
    // Deletes the current row from its table.
    void deleteCurrent();

private:
    Recordset() = default;
    void requireOpen(const char* what) const;
    void requireCurrent() const;
    int32_t fieldPosition(const std::string& name) const;
    void requireUpdatable() const;
    void resolveBaseTable(sqlite3_stmt* stmt);
    void resolveServerBaseTable(class SqlStatement& st);
    std::string rowWhere(size_t row, std::vector<Variant>& binds) const;
    void finishEditBeforeMove();
    void skipDeleted(int step);

    std::shared_ptr<Connection> conn_;
    std::string source_;
    std::vector<Variant> params_;
    int32_t cursorType_ = adOpenForwardOnly;
    int32_t lockType_ = adLockReadOnly;
    int32_t cursorLocation_ = adUseServer;
    int32_t maxRecords_ = 0;
    std::map<std::string, Variant> properties_;
    std::string index_;
    bool tableDirect_ = false;

    bool open_ = false;
    std::vector<std::string> names_;
    std::vector<std::vector<Variant>> rows_;
    std::vector<bool> deleted_;   // a deleted row stays current until the next move
    int64_t pos_ = 0;   // -1 = BOF, rows_.size() = EOF

    // Where changes go: the base table, the table column of each set column
    // (empty when the column is computed), and the row identity.
    std::string baseTable_;
    std::vector<std::string> baseColumns_;
    bool tableSource_ = false;         // rows are identified by rowids_
    std::vector<int64_t> rowids_;
    std::vector<int32_t> keyColumns_;  // set columns forming the table's key

    enum EditMode { EditNone, EditInProgress, EditAdd } editMode_ = EditNone;
    std::vector<Variant> editRow_;
    std::vector<bool> dirty_;
    int64_t addReturnPos_ = 0;    // where CancelUpdate of a new row returns
};

} // namespace quarnel
