/*
 * Loads the result of a query or a table into memory, moves a cursor over it and writes edits back
 * to the one table the rows come from. Opening also collects what finds a stored row again: row
 * ids for a SQLite table, else key columns or the values read. Moves and searches work on the
 * loaded rows through pos_, and a deleted row keeps its place under a flag. Changes gather in
 * editRow_ until an update turns them into SQL, and a move or search stores them first. rows_,
 * deleted_ and, for a SQLite table, rowids_ must keep the same length.
 */
#include "Recordset.h"

#include "ComError.h"
#include "DbErrors.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <optional>

namespace quarnel {

namespace {

constexpr const char* kSource = "Quarnel.Recordset";

[[noreturn]] void fail(int32_t number, const std::string& text) { throw ComError(number, kSource, text); }

// Goes by the first word, which must be followed by white space, a bracket or the end: "SELECT(1)"
// counts as a statement, a table named "Selections" does not.
bool looksLikeStatement(const std::string& s)
{
    std::string t = vb::UCase(vb::Trim(s));
    for (const char* kw : {"SELECT", "WITH", "PRAGMA", "VALUES"})
        if (t.rfind(kw, 0) == 0 && (t.size() == std::char_traits<char>::length(kw) ||
                                    std::isspace(static_cast<unsigned char>(t[std::char_traits<char>::length(kw)])) ||
                                    t[std::char_traits<char>::length(kw)] == '('))
            return true;
    return false;
}

// Equality for find and seek. Null and Empty equal nothing, not even each other, so these searches
// cannot land on a null. A number meets text through the text's reading as a number, so 7 equals
// "7"; text that is no number just does not match.
bool sameValue(const Variant& a, const Variant& b)
{
    if (a.isNull() || b.isNull() || a.isEmpty() || b.isEmpty())
        return false;
    if (a.type() == VarType::Text && b.type() == VarType::Text)
        return vb::equalsNoCase(a.toText(), b.toText());
    if (a.isNumber() && b.isNumber())
        return a.toDouble() == b.toDouble();
    if (a.isNumber() || b.isNumber()) {
        const Variant& text = a.isNumber() ? b : a;
        const Variant& num = a.isNumber() ? a : b;
        auto d = vb::parseNumber(text.toText());
        return d && *d == num.toDouble();
    }
    return false;
}

enum class CritOp { Eq, Ne, Lt, Gt, Le, Ge, Like };

// The value is text when it was written between quotes or # marks, and a double otherwise; meets
// chooses its way of comparing by this.
struct Criterion {
    std::string column;
    CritOp op = CritOp::Eq;
    Variant value;
};

[[noreturn]] void badCriterion(const std::string& criteria)
{
    fail(dberr::BadArguments, "The search criterion '" + criteria + "' is not of the form: column operator value.");
}

// Reads one comparison from left to right, with i as the place reached: [Run No] >= 12 gives the
// column "Run No", Ge and the number 12. Without brackets a name ends at the first character that
// is not a letter, digit or underscore.
Criterion parseCriterion(const std::string& criteria)
{
    Criterion c;
    const std::string t = vb::Trim(criteria);
    size_t i = 0;
    if (i < t.size() && t[i] == '[') {
        size_t close = t.find(']', i);
        if (close == std::string::npos)
            badCriterion(criteria);
        // The opening bracket stands at 0, so the name has close - 1 characters: in "[Id]" close
        // is 3 and the name is "Id".
        c.column = t.substr(1, close - 1);
        i = close + 1;
    } else {
        while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_'))
            ++i;
        c.column = t.substr(0, i);
    }
    if (c.column.empty())
        badCriterion(criteria);
    while (i < t.size() && t[i] == ' ')
        ++i;
    // The two-character operators must come first: with "<" ahead of them, "<=" would be read as
    // Lt and leave "=" at the head of the value.
    static const std::pair<const char*, CritOp> ops[] = {{"<=", CritOp::Le}, {">=", CritOp::Ge}, {"<>", CritOp::Ne},
                                                         {"=", CritOp::Eq},  {"<", CritOp::Lt},  {">", CritOp::Gt}};
    bool found = false;
    for (const auto& [text, op] : ops)
        if (t.compare(i, std::char_traits<char>::length(text), text) == 0) {
            c.op = op;
            i += std::char_traits<char>::length(text);
            found = true;
            break;
        }
    // LIKE needs a blank behind it, so a longer word that begins with it is not taken for the
    // operator.
    if (!found && vb::equalsNoCase(t.substr(i, 4), "LIKE") && i + 4 < t.size() && t[i + 4] == ' ') {
        c.op = CritOp::Like;
        i += 4;
        found = true;
    }
    if (!found)
        badCriterion(criteria);
    while (i < t.size() && t[i] == ' ')
        ++i;
    const std::string rest = t.substr(i);
    if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"' || rest.front() == '#')) {
        const char q = rest.front();
        std::string v;
        size_t k = 1;
        for (; k < rest.size(); ++k) {
            if (rest[k] == q) {
                // A doubled quote stands for one: 'O''Brien' gives O'Brien. Between # marks
                // nothing is doubled, and the next # ends the value.
                if (q != '#' && k + 1 < rest.size() && rest[k + 1] == q) {
                    v += q;
                    ++k;
                    continue;
                }
                break;
            }
            v += rest[k];
        }
        // k is the index of the closing quote, or rest.size() when there was none. Only a quote in
        // the last place passes, so an unclosed value and text behind the quote are both refused.
        if (k != rest.size() - 1)
            badCriterion(criteria);
        c.value = Variant(v);
    } else {
        auto d = vb::parseNumber(rest);
        if (!d)
            badCriterion(criteria);
        c.value = Variant(*d);
    }
    return c;
}

// Pattern match of LIKE, letter case ignored: * and % any run, ? and _ one character.
bool likeMatch(std::string_view text, std::string_view pattern)
{
    // Needs only one point to go back to: starP is the last run mark and starT the end of the text
    // it has taken. On a mismatch that run takes one character more and matching resumes behind
    // the mark. For "abcbd" and "a*bd" the first b fits, c then fails against d, and the run grows
    // until the final "bd" fits.
    size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || pattern[p] == '_' || vb::equalsNoCase(text.substr(t, 1), pattern.substr(p, 1)))) {
            ++t;
            ++p;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, and only run marks can still match, since they may stand for nothing.
    // An empty text matches "*" but not "?".
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%'))
        ++p;
    return p == pattern.size();
}

// Compares as numbers when the criterion's value is a number and the field can be read as one,
// else as upper-case text. The quoting in the criterion therefore matters: a field 10 does not
// meet < 9, but it meets < '9', because "1" sorts before "9".
bool meets(const Variant& field, const Criterion& c)
{
    // A null field meets no criterion, not even <>, as in SQL.
    if (field.isNull() || field.isEmpty())
        return false;
    if (c.op == CritOp::Like)
        return likeMatch(field.toText(), c.value.toText());
    int cmp;
    std::optional<double> fieldNumber = field.isNumber() ? std::optional<double>(field.toDouble())
                                                         : vb::parseNumber(field.toText());
    if (c.value.isNumber() && fieldNumber) {
        const double v = c.value.toDouble();
        cmp = *fieldNumber < v ? -1 : *fieldNumber > v ? 1 : 0;
    } else {
        const std::string a = vb::UCase(field.toText()), b = vb::UCase(c.value.toText());
        cmp = a.compare(b);
    }
    switch (c.op) {
    case CritOp::Eq: return cmp == 0;
    case CritOp::Ne: return cmp != 0;
    case CritOp::Lt: return cmp < 0;
    case CritOp::Gt: return cmp > 0;
    case CritOp::Le: return cmp <= 0;
    case CritOp::Ge: return cmp >= 0;
    default: return false;
    }
}

// The positions among `columns` of the key columns that `keyNames` lists (one
// name a row); empty unless the table has a key and every key column is read.
std::vector<int32_t> keyPositions(const std::vector<std::string>& columns, SqlStatement& keyNames)
{
    std::vector<int32_t> keys;
    bool any = false;
    while (keyNames.step()) {
        any = true;
        const std::string key = keyNames.column(0).toText();
        bool found = false;
        for (size_t i = 0; i < columns.size() && !found; ++i)
            if (vb::equalsNoCase(columns[i], key)) {
                keys.push_back(static_cast<int32_t>(i));
                found = true;
            }
        // Part of a key could fit several rows, so an incomplete key counts as none, and rowWhere
        // then compares the values read instead.
        if (!found)
            return {};
    }
    return any ? keys : std::vector<int32_t>{};
}

} // namespace

std::shared_ptr<Recordset> Recordset::create() { return std::shared_ptr<Recordset>(new Recordset()); }

void Recordset::setActiveConnection(std::shared_ptr<Connection> c)
{
    if (open_)
        fail(dberr::ObjectOpen, "Operation is not allowed when the object is open.");
    conn_ = std::move(c);
}

// The name is folded to upper case here and in property, so letter case does not matter between
// the two.
void Recordset::setProperty(const std::string& name, const Variant& value) { properties_[vb::UCase(name)] = value; }

Variant Recordset::property(const std::string& name) const
{
    auto it = properties_.find(vb::UCase(name));
    return it == properties_.end() ? Variant() : it->second;
}

// Loads the rows before it returns. A null connection and unspecified cursor and lock types keep
// what was set earlier, while the parameters are replaced each time. open_ is set last, so a
// failure on the way leaves the record set closed.
void Recordset::open(const std::string& source, std::shared_ptr<Connection> conn, int32_t cursorType,
                     int32_t lockType, int32_t options, std::vector<Variant> params)
{
    if (open_)
        fail(dberr::ObjectOpen, "Operation is not allowed when the object is open.");
    source_ = source;
    if (conn)
        conn_ = std::move(conn);
    if (cursorType != adOpenUnspecified)
        cursorType_ = cursorType;
    if (lockType != adLockUnspecified)
        lockType_ = lockType;
    params_ = std::move(params);

    if (!conn_)
        fail(dberr::ObjectClosed, "The record set has no connection.");
    Connection& c = *conn_;
    if (!c.isOpen())
        fail(dberr::ObjectClosed, "Operation is not allowed when the object is closed.");
    const bool server = c.provider() == DbProvider::PostgreSQL;

    bool asTable = options == adCmdTable || options == adCmdTableDirect;
    // A source that does not begin like a query is tried as a table name unless the caller said it
    // is text. If the database knows no such table, it still runs as a statement.
    if (!asTable && options != adCmdText && !looksLikeStatement(source_) && c.tableName(vb::Trim(source_)))
        asTable = true;

    // close leaves the base table, the column origins and the table flags standing, so they are
    // reset here. resolveBaseTable relies on it: when it gives up, it returns without touching
    // baseTable_.
    names_.clear();
    rows_.clear();
    deleted_.clear();
    rowids_.clear();
    baseTable_.clear();
    baseColumns_.clear();
    keyColumns_.clear();
    tableSource_ = false;
    tableDirect_ = false;
    editMode_ = EditNone;

    std::unique_ptr<SqlStatement> st;
    if (asTable) {
        if (!params_.empty())
            fail(dberr::BadArguments, "A table source takes no parameters.");
        auto name = c.tableName(vb::Trim(source_));
        if (!name)
            fail(dberr::CommandError, "The database has no table '" + source_ + "'.");
        if (server) {
            // A server table has no row ids: its rows are written back by key.
            st = std::make_unique<SqlStatement>(c, "SELECT * FROM " + quoteIdentifier(*name));
            baseTable_ = *name;
            tableDirect_ = options == adCmdTableDirect;
        } else try {
            // The row id is read as an extra first column and lets each row be found again by one
            // number, with or without a key. The flags are set after the statement is made, so
            // when that fails the fallback below is treated like any query and its column origins
            // are looked up.
            st = std::make_unique<SqlStatement>(c, "SELECT rowid, * FROM " + quoteIdentifier(*name));
            tableSource_ = true;
            tableDirect_ = options == adCmdTableDirect;
            baseTable_ = *name;
        } catch (const ComError&) {
            st = std::make_unique<SqlStatement>(c, "SELECT * FROM " + quoteIdentifier(*name));   // a view
        }
    } else {
        st = std::make_unique<SqlStatement>(c, source_, params_);
    }

    // Skips the row id: for a table of three fields n is 4, and columns 1 to 3 become the fields.
    const int first = tableSource_ ? 1 : 0;
    const int n = st->columnCount();
    for (int i = first; i < n; ++i)
        names_.push_back(st->columnName(i));
    if (tableSource_) {
        baseColumns_ = names_;
    } else if (server) {
        resolveServerBaseTable(*st);
    } else {
        resolveBaseTable(st->get());
    }
    // The limit is tested before step, so no row beyond it is fetched; a limit of 0 or less means
    // none.
    while ((maxRecords_ <= 0 || static_cast<int32_t>(rows_.size()) < maxRecords_) && st->step()) {
        std::vector<Variant> row;
        row.reserve(static_cast<size_t>(n - first));
        for (int i = first; i < n; ++i)
            row.push_back(st->column(i));
        if (tableSource_)
            rowids_.push_back(sqlite3_column_int64(st->get(), 0));
        rows_.push_back(std::move(row));
    }
    deleted_.assign(rows_.size(), false);
    // Index 0 is the first row or, when nothing was read, already EOF.
    pos_ = 0;
    open_ = true;
}

void Recordset::open() { open(source_, conn_, adOpenUnspecified, adLockUnspecified, adCmdUnspecified, params_); }

// Finds the table behind a server query. A column without an origin, such as a count, keeps an
// empty base column, which setValue refuses to change. Columns from two tables clear what was
// found, which leaves the rows readable but not updatable.
void Recordset::resolveServerBaseTable(SqlStatement& st)
{
    std::string table;
    baseColumns_.assign(names_.size(), std::string());
    for (size_t i = 0; i < names_.size(); ++i) {
        auto [t, column] = st.pgColumnOrigin(static_cast<int>(i));
        if (t.empty())
            continue;
        if (!table.empty() && table != t) {
            baseColumns_.assign(names_.size(), std::string());
            baseTable_.clear();
            return;
        }
        table = t;
        baseColumns_[i] = column;
    }
    baseTable_ = table;
    if (table.empty())
        return;
    SqlStatement pk(*conn_,
                    "SELECT a.attname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a ON a.attrelid = "
                    "i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indisprimary AND i.indrelid = "
                    "(SELECT c.oid FROM pg_catalog.pg_class c WHERE c.relname = ? AND c.relnamespace = "
                    "(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema()))",
                    {Variant(table)});
    // The key is matched against the table's own column names, not the names in the result, so
    // "SELECT id AS nr" still finds the key id.
    keyColumns_ = keyPositions(baseColumns_, pk);
}

void Recordset::resolveBaseTable(sqlite3_stmt* stmt)
{
    // A statement's rows can be written back only when every column read
    // from a table comes from the same table.
    std::string table;
    baseColumns_.assign(names_.size(), std::string());
    for (size_t i = 0; i < names_.size(); ++i) {
        const char* t = sqlite3_column_table_name(stmt, static_cast<int>(i));
        const char* o = sqlite3_column_origin_name(stmt, static_cast<int>(i));
        // SQLite gives null here for an expression; such a column stays without a base column and
        // counts as computed.
        if (!t || !o)
            continue;
        if (!table.empty() && table != t) {
            baseColumns_.assign(names_.size(), std::string());
            return;
        }
        table = t;
        baseColumns_[i] = o;
    }
    baseTable_ = table;
    if (table.empty())
        return;
    // pk is 0 outside the key and otherwise the column's place in it from 1, so a key of several
    // columns is read whole.
    SqlStatement pk(*conn_, "SELECT name FROM pragma_table_info(?) WHERE pk > 0", {Variant(table)});
    keyColumns_ = keyPositions(baseColumns_, pk);
}

// A pending edit is dropped here, not stored. Connection, source and parameters stay, so open()
// without arguments can run the query again.
void Recordset::close()
{
    requireOpen("close");
    open_ = false;
    editMode_ = EditNone;
    rows_.clear();
    deleted_.clear();
    rowids_.clear();
    names_.clear();
}

void Recordset::requireOpen(const char*) const
{
    if (!open_)
        fail(dberr::ObjectClosed, "Operation is not allowed when the object is closed.");
}

// Once this returns, pos_ is a valid index of a row that is not deleted. Right after deleteCurrent
// it fails until the cursor has left the flagged row.
void Recordset::requireCurrent() const
{
    requireOpen("");
    if (pos_ < 0 || pos_ >= static_cast<int64_t>(rows_.size()) || deleted_[static_cast<size_t>(pos_)])
        fail(dberr::NoCurrentRecord,
             "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
             "current record.");
}

bool Recordset::eof() const
{
    requireOpen("EOF");
    return pos_ >= static_cast<int64_t>(rows_.size());
}

bool Recordset::bof() const
{
    requireOpen("BOF");
    // pos_ is 0 after an empty result, so without the second test such a record set would report
    // only EOF.
    return pos_ < 0 || rows_.empty();
}

// A row being added is counted from addNew on, before it is stored.
int32_t Recordset::recordCount() const
{
    requireOpen("RecordCount");
    int32_t n = 0;
    for (bool d : deleted_)
        n += d ? 0 : 1;
    return n;
}

// Counts from 1 over the rows still there: with A, a deleted B and C, the cursor on C gives 2. Off
// either end the answer is -1.
int32_t Recordset::absolutePosition() const
{
    requireOpen("AbsolutePosition");
    if (pos_ < 0 || pos_ >= static_cast<int64_t>(rows_.size()))
        return -1;
    int32_t n = 0;
    for (int64_t i = 0; i <= pos_; ++i)
        n += deleted_[static_cast<size_t>(i)] ? 0 : 1;
    return n;
}

// Has to run before pos_ changes, because update writes to the row at pos_. When the update
// throws, the move is given up with the cursor and the edit where they were.
void Recordset::finishEditBeforeMove()
{
    // Moving off a changed row stores it, as the old interface did.
    if (editMode_ != EditNone)
        update();
}

// step is the direction of the move, so a run of deleted rows is passed the same way. It stops at
// a row still there or just outside, at -1 or size().
void Recordset::skipDeleted(int step)
{
    while (pos_ >= 0 && pos_ < static_cast<int64_t>(rows_.size()) && deleted_[static_cast<size_t>(pos_)])
        pos_ += step;
}

void Recordset::moveFirst()
{
    requireOpen("MoveFirst");
    finishEditBeforeMove();
    pos_ = 0;
    skipDeleted(1);
}

void Recordset::moveNext()
{
    requireOpen("MoveNext");
    // Stepping from the last row to EOF is allowed, and only a further step fails. From BOF, where
    // pos_ is -1, the step starts again at index 0.
    if (pos_ >= static_cast<int64_t>(rows_.size()))
        fail(dberr::NoCurrentRecord, "Either BOF or EOF is True, or the current record has been deleted.");
    finishEditBeforeMove();
    ++pos_;
    skipDeleted(1);
}

void Recordset::movePrevious()
{
    requireOpen("MovePrevious");
    // The mirror of moveNext: the step onto BOF is allowed, a further one fails, and from EOF it
    // leads back to the last row.
    if (pos_ < 0)
        fail(dberr::NoCurrentRecord, "Either BOF or EOF is True, or the current record has been deleted.");
    finishEditBeforeMove();
    --pos_;
    skipDeleted(-1);
}

void Recordset::moveLast()
{
    requireOpen("MoveLast");
    finishEditBeforeMove();
    pos_ = static_cast<int64_t>(rows_.size()) - 1;
    skipDeleted(-1);
    if (pos_ < 0)
        pos_ = static_cast<int64_t>(rows_.size());   // no row: EOF and BOF
}

// Scans forward with the current row included, so to go on after a hit the caller passes skipRows
// 1; with 0 the same row is found again. A miss leaves the cursor at EOF. The arguments are
// checked before a pending edit is stored, so an unknown column stores nothing.
bool Recordset::find(const std::string& column, const Variant& value, int32_t skipRows)
{
    requireOpen("Find");
    int32_t col = fieldPosition(column);
    if (skipRows < 0)
        fail(dberr::BadArguments, "Find cannot skip a negative number of rows.");
    finishEditBeforeMove();
    // Skipping goes by index and counts deleted rows too: from index 2 with skipRows 1 the scan
    // begins at 3.
    int64_t start = (pos_ < 0 ? 0 : pos_) + skipRows;
    for (int64_t i = start; i < static_cast<int64_t>(rows_.size()); ++i) {
        if (deleted_[static_cast<size_t>(i)])
            continue;
        if (sameValue(rows_[static_cast<size_t>(i)][static_cast<size_t>(col)], value)) {
            pos_ = i;
            return true;
        }
    }
    pos_ = static_cast<int64_t>(rows_.size());
    return false;
}

bool Recordset::findCriteria(const std::string& criteria, int32_t skipRows, int32_t direction)
{
    requireOpen("Find");
    const Criterion c = parseCriterion(criteria);
    const size_t col = static_cast<size_t>(fieldPosition(c.column));
    if (skipRows < 0 || (direction != 1 && direction != -1))
        fail(dberr::BadArguments, "Find takes a skip count of 0 or more and a direction of 1 or -1.");
    finishEditBeforeMove();
    const int64_t n = static_cast<int64_t>(rows_.size());
    // At EOF a backward scan has to begin at the last row: with 5 rows, pos_ 5, direction -1 and
    // skipRows 1 it begins at 4 - 1 = 3. With no rows the loop does not run.
    int64_t i = (pos_ < 0 ? 0 : pos_ >= n ? n - 1 : pos_) + direction * skipRows;
    for (; i >= 0 && i < n; i += direction) {
        if (!deleted_[static_cast<size_t>(i)] && meets(rows_[static_cast<size_t>(i)][col], c)) {
            pos_ = i;
            return true;
        }
    }
    // A miss leaves the cursor beyond the end the scan ran to, EOF going forward and BOF going
    // back.
    pos_ = direction > 0 ? n : -1;
    return false;
}

// The index only tells which column to compare; the loaded rows are then scanned from the first,
// wherever the cursor stands. Of an index over several columns just the first is used, so the hit
// is the first row whose leading column equals the key.
bool Recordset::seek(const Variant& key, int32_t option)
{
    requireOpen("Seek");
    if (!tableDirect_)
        fail(dberr::NotSupported, "The record set does not support seeking: it must be a table opened directly.");
    if (option != adSeekFirstEQ)
        fail(dberr::BadArguments, "Seek supports only the option that finds the first equal key.");
    std::string column;
    if (vb::equalsNoCase(index_, "PrimaryKey")) {
        column = conn_->scalar("SELECT name FROM pragma_table_info(?) WHERE pk = 1", {Variant(baseTable_)}).concatText();
    } else if (!index_.empty()) {
        const Variant name = conn_->scalar(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND name = ? COLLATE NOCASE",
            {Variant(baseTable_), Variant(index_)});
        if (!name.isEmpty())
            column = conn_->scalar("SELECT name FROM pragma_index_info(?) WHERE seqno = 0", {name}).concatText();
    }
    // An index name that is unset or unknown leaves the column empty and ends here.
    if (column.empty())
        fail(dberr::BadArguments, "The table " + baseTable_ + " has no index '" + index_ + "'.");
    const size_t col = static_cast<size_t>(fieldPosition(column));
    finishEditBeforeMove();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!deleted_[i] && sameValue(rows_[i][col], key)) {
            pos_ = static_cast<int64_t>(i);
            return true;
        }
    pos_ = static_cast<int64_t>(rows_.size());
    return false;
}

// The first row has bookmark 1. A delete only flags its row, so the bookmarks of the rows behind
// it stay right.
Variant Recordset::bookmark() const
{
    requireCurrent();
    return Variant::fromInt64(pos_ + 1);
}

void Recordset::setBookmark(const Variant& mark)
{
    requireOpen("Bookmark");
    // A bookmark is a row number from 1: anything else (a fraction, NaN, a
    // number beyond any row) is checked before it becomes an integer.
    const double number = mark.isNumber() ? mark.toDouble() : 0;
    const bool wholeRow = std::isfinite(number) && number == std::floor(number) && number >= 1 &&
                          number <= static_cast<double>(rows_.size());
    const int64_t p = wholeRow ? static_cast<int64_t>(number) - 1 : -1;
    // p < 0 must be tested first, since deleted_ may be read only at a row that exists. A number
    // in range is still refused when its row was deleted.
    if (p < 0 || deleted_[static_cast<size_t>(p)])
        fail(dberr::BadArguments, "The bookmark does not name a row of this record set.");
    finishEditBeforeMove();
    pos_ = p;
}

int32_t Recordset::fieldCount() const
{
    requireOpen("Fields");
    return static_cast<int32_t>(names_.size());
}

std::string Recordset::fieldName(int32_t position) const
{
    requireOpen("Fields");
    if (position < 0 || position >= static_cast<int32_t>(names_.size()))
        fail(dberr::ItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
    return names_[static_cast<size_t>(position)];
}

int32_t Recordset::fieldPosition(const std::string& name) const
{
    requireOpen("Fields");
    for (size_t i = 0; i < names_.size(); ++i)
        if (vb::equalsNoCase(names_[i], name))
            return static_cast<int32_t>(i);
    fail(dberr::ItemNotFound,
         "Item cannot be found in the collection corresponding to the requested name or ordinal: '" + name + "'.");
}

Variant Recordset::value(const std::string& name) const { return value(fieldPosition(name)); }

Variant Recordset::value(int32_t position) const
{
    // Called only for its range check; the name is not used.
    fieldName(position);
    requireCurrent();
    // While an edit is pending, reads come from it, so a caller sees its own changes before they
    // are stored.
    if (editMode_ != EditNone)
        return editRow_[static_cast<size_t>(position)];
    return rows_[static_cast<size_t>(pos_)][static_cast<size_t>(position)];
}

void Recordset::requireUpdatable() const
{
    if (lockType_ == adLockReadOnly)
        fail(dberr::NotAllowed, "The record set is read-only.");
    // The base table is empty when the columns come from several tables or from none.
    if (baseTable_.empty())
        fail(dberr::NotSupported, "The rows of this record set cannot be written back to one table.");
}

void Recordset::setValue(const std::string& name, const Variant& v) { setValue(fieldPosition(name), v); }

void Recordset::setValue(int32_t position, const Variant& v)
{
    fieldName(position);
    requireCurrent();
    requireUpdatable();
    if (baseColumns_[static_cast<size_t>(position)].empty())
        fail(dberr::NotAllowed, "Field '" + names_[static_cast<size_t>(position)] + "' is computed and cannot be changed.");
    // The first change copies the row. rows_ keeps the values as read until update is done,
    // because rowWhere needs them to find the stored row. After addNew the mode is EditAdd already
    // and the copy is there.
    if (editMode_ == EditNone) {
        editRow_ = rows_[static_cast<size_t>(pos_)];
        dirty_.assign(names_.size(), false);
        editMode_ = EditInProgress;
    }
    // An Empty value becomes Null, so clearing a field this way writes NULL.
    editRow_[static_cast<size_t>(position)] = v.isEmpty() ? Variant::null() : v;
    dirty_[static_cast<size_t>(position)] = true;
}

// Appends a row of nulls and puts the cursor on it; the database sees nothing before update.
// Fields not set by then are left out of the INSERT, so the table's defaults apply to them. The
// place to return to is taken after an earlier edit was stored, and cancelUpdate goes back there.
void Recordset::addNew()
{
    requireOpen("AddNew");
    requireUpdatable();
    finishEditBeforeMove();
    addReturnPos_ = pos_;
    rows_.emplace_back(names_.size(), Variant::null());
    deleted_.push_back(false);
    // Holds the place, so that rowids_ stays in step with rows_, until update knows the real row
    // id.
    if (tableSource_)
        rowids_.push_back(0);
    pos_ = static_cast<int64_t>(rows_.size()) - 1;
    editRow_ = rows_.back();
    dirty_.assign(names_.size(), false);
    editMode_ = EditAdd;
}

// Builds the condition that finds one stored row again and appends its values to binds in the
// order of the question marks. It uses the row id, else the key columns, else all the values read.
// They come from rows_, not from the edit, so a row whose key was changed is still found under its
// old key.
std::string Recordset::rowWhere(size_t row, std::vector<Variant>& binds) const
{
    if (tableSource_) {
        binds.push_back(Variant::fromInt64(rowids_[row]));
        return "rowid = ?";
    }
    const bool server = conn_->provider() == DbProvider::PostgreSQL;
    std::string where;
    // These operators treat two nulls as equal. With "=" a null column would match nothing, and
    // the row could not be found.
    auto addTerm = [&](size_t col) {
        if (!where.empty())
            where += " AND ";
        where += quoteIdentifier(baseColumns_[col]) + (server ? " IS NOT DISTINCT FROM ?" : " IS ?");
        binds.push_back(rows_[row][col]);
    };
    if (!keyColumns_.empty()) {
        for (int32_t k : keyColumns_)
            addTerm(static_cast<size_t>(k));
        return where;
    }
    // No key among the columns: the first row that holds every value read.
    for (size_t i = 0; i < baseColumns_.size(); ++i)
        if (!baseColumns_[i].empty())
            addTerm(i);
    // Several rows may hold the same values. The inner SELECT settles on one physical row, so that
    // its twins are not changed or deleted with it.
    const char* rowId = server ? "ctid" : "rowid";
    return std::string(rowId) + " = (SELECT " + rowId + " FROM " + quoteIdentifier(baseTable_) + " WHERE " + where +
           " LIMIT 1)";
}

// Writes just the fields set since the edit began, and does nothing without an edit. The mode is
// cleared only after the database took the change: when a statement throws, the edit is still
// pending and can be corrected or cancelled.
void Recordset::update()
{
    requireOpen("Update");
    if (editMode_ == EditNone)
        return;
    Connection& c = *conn_;
    const size_t row = static_cast<size_t>(pos_);
    std::vector<Variant> binds;
    std::string cols, marks, sets;
    for (size_t i = 0; i < names_.size(); ++i) {
        if (!dirty_[i])
            continue;
        const std::string col = quoteIdentifier(baseColumns_[i]);
        if (editMode_ == EditAdd) {
            cols += (cols.empty() ? "" : ", ") + col;
            marks += marks.empty() ? "?" : ", ?";
        } else {
            sets += (sets.empty() ? "" : ", ") + col + " = ?";
        }
        // Bound in the same pass that writes the column list, so values and question marks agree.
        // For an UPDATE rowWhere adds its values behind these, as WHERE stands behind SET.
        binds.push_back(editRow_[i]);
    }
    const std::string table = quoteIdentifier(baseTable_);
    if (editMode_ == EditAdd) {
        // With no field set the column list would be empty, which is not valid SQL in this form.
        std::string sql = cols.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                       : "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")";
        if (c.provider() == DbProvider::PostgreSQL) {
            // The stored row comes back from the insert itself, with the
            // defaults and keys the table assigned.
            std::string returning;
            // NULL holds the place of a computed column, so that column i of the answer is still
            // field i.
            for (size_t i = 0; i < baseColumns_.size(); ++i)
                returning += (i ? ", " : "") +
                             (baseColumns_[i].empty() ? std::string("NULL") : quoteIdentifier(baseColumns_[i]));
            SqlStatement back(c, sql + " RETURNING " + returning, binds);
            if (back.step())
                for (size_t i = 0; i < names_.size(); ++i)
                    editRow_[i] = back.column(static_cast<int>(i));
            rows_[row] = editRow_;
            editMode_ = EditNone;
            return;
        }
        c.execute(sql, binds);
        // Has to follow the insert directly: another insert on this connection would replace the
        // number.
        const int64_t rowid = sqlite3_last_insert_rowid(c.handle());
        // Read the stored row back, so that defaults and keys the table
        // assigned are seen.
        std::string select;
        for (size_t i = 0; i < baseColumns_.size(); ++i)
            select += (i ? ", " : "") + (baseColumns_[i].empty() ? std::string("NULL") : quoteIdentifier(baseColumns_[i]));
        SqlStatement back(c, "SELECT " + select + " FROM " + table + " WHERE rowid = ?", {Variant::fromInt64(rowid)});
        if (back.step())
            for (size_t i = 0; i < names_.size(); ++i)
                editRow_[i] = back.column(static_cast<int>(i));
        if (tableSource_)
            rowids_[row] = rowid;
    } else if (!sets.empty()) {
        std::string where = rowWhere(row, binds);
        // No row hit means the stored row is gone or no longer fits. By row id or key just a
        // missing row or a changed key shows; when all values are compared, a change to any column
        // read shows too.
        if (c.execute("UPDATE " + table + " SET " + sets + " WHERE " + where, binds) == 0)
            fail(dberr::RowNotFound,
                 "Row cannot be located for updating. Some values may have been changed since it was last read.");
    }
    // From here on the new values are the ones the next rowWhere looks for.
    rows_[row] = editRow_;
    editMode_ = EditNone;
}

// Copies the edit together with the row as it was before, because a successful update overwrites
// both the row and, for an add, its row id. pending is set here only when an edit is under way.
Recordset::PendingChange Recordset::pendingChange() const
{
    PendingChange c;
    if (!open_ || editMode_ == EditNone)
        return c;
    const size_t row = static_cast<size_t>(pos_);
    c.pending = true;
    c.pos = pos_;
    c.row = rows_[row];
    c.editRow = editRow_;
    c.dirty = dirty_;
    c.mode = editMode_;
    c.rowid = tableSource_ ? rowids_[row] : 0;
    return c;
}

// Puts the edit back as pending in memory and does not touch the database. The saved position must
// still name the same row; with a closed record set or a position outside the rows nothing
// happens.
void Recordset::restorePendingChange(const PendingChange& c)
{
    if (!c.pending || !open_ || c.pos < 0 || c.pos >= static_cast<int64_t>(rows_.size()))
        return;
    const size_t row = static_cast<size_t>(c.pos);
    pos_ = c.pos;
    rows_[row] = c.row;
    editRow_ = c.editRow;
    dirty_ = c.dirty;
    // A restored add is an add again, so the next update inserts the row anew instead of updating
    // it.
    editMode_ = static_cast<EditMode>(c.mode);
    if (tableSource_)
        rowids_[row] = c.rowid;
}

void Recordset::cancelUpdate()
{
    requireOpen("CancelUpdate");
    // The added row is the last one, so taking the end off each list removes exactly it. A changed
    // row needs only the mode reset, since rows_ was not touched.
    if (editMode_ == EditAdd) {
        rows_.pop_back();
        deleted_.pop_back();
        if (tableSource_)
            rowids_.pop_back();
        pos_ = addReturnPos_;
    }
    editMode_ = EditNone;
}

void Recordset::deleteCurrent()
{
    requireCurrent();
    requireUpdatable();
    // A row still being added is not stored yet, so it is just taken back and no DELETE runs.
    if (editMode_ == EditAdd) {
        cancelUpdate();
        return;
    }
    // Unsaved changes to the row are dropped. Were the mode left set, the next move would try to
    // store an edit of the deleted row.
    editMode_ = EditNone;
    std::vector<Variant> binds;
    std::string where = rowWhere(static_cast<size_t>(pos_), binds);
    if (conn_->execute("DELETE FROM " + quoteIdentifier(baseTable_) + " WHERE " + where, binds) == 0)
        fail(dberr::RowNotFound, "Row cannot be located for deleting. It may have been changed since it was last read.");
    // The row is flagged rather than erased, so the positions of the others hold. The cursor stays
    // on it, and the next move leads to a neighbour still there.
    deleted_[static_cast<size_t>(pos_)] = true;
}

} // namespace quarnel
