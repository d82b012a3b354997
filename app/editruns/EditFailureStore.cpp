#include "EditFailureStore.h"

#include "AppSession.h"
#include "ComError.h"
#include "ErrorReporter.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "InProcessLists.h"
#include "InProcessTables.h"
#include "Recordset.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <optional>
#include <unordered_set>

namespace quarnel::editruns {

using shell::kSystemModule;

namespace {

// One stored failure of an abstract, as the reconciliation reads it.
struct StoredFailure {
    int64_t id = 0;
    std::string text;
    std::string fieldNumbers;
    bool fix = false;
    bool reported = false;
};

// The stored failures of one abstract in table order, and the disposition
// of its first row (new rows take it; "InProcess" when there is none).
struct StoredFailures {
    std::vector<StoredFailure> rows;
    std::string disposition = "InProcess";
};

StoredFailures readStored(SqlStatement& select)
{
    StoredFailures out;
    for (bool first = true; select.step(); first = false) {
        StoredFailure f;
        f.id = static_cast<int64_t>(select.column(0).toDouble());
        f.text = select.column(1).concatText();
        f.fieldNumbers = select.column(2).concatText();
        f.fix = select.column(3).toBool();
        if (first) {
            const Variant d = select.column(4);
            if (!d.isNull() && !d.isEmpty())
                out.disposition = d.concatText();
        }
        out.rows.push_back(std::move(f));
    }
    return out;
}

std::vector<std::string> splitList(const std::string& list)
{
    std::vector<std::string> out;
    if (list.empty())
        return out;
    size_t from = 0;
    for (size_t at; (at = list.find(',', from)) != std::string::npos; from = at + 1)
        out.push_back(list.substr(from, at - from));
    out.push_back(list.substr(from));
    return out;
}

// The layout index of a NAACCR item; an item the layout does not know fails.
int16_t fieldOfItem(const NAACCRLayout& layout, int32_t item)
{
    const int16_t index = layout.IndexByNAACCRItemNo(static_cast<int16_t>(item));
    if (index < 1)
        throw ComError(vb::ErrSubscript, "EditFailureStore",
                       "Item " + std::to_string(item) + " is not a field of the record layout");
    return index;
}

std::string fieldValue(const NAACCRLayout& layout, const std::string& record, int16_t index)
{
    const int32_t start = layout.FieldStart(index);
    if (start < 1 || start > static_cast<int32_t>(record.size()))
        return {};
    return vb::Mid(record, start, layout.FieldLength(index));
}

void append(std::string& list, const std::string& item, bool first)
{
    if (!first)
        list += ',';
    list += item;
}

} // namespace

EditFailureStore::~EditFailureStore() = default;

std::string failureText(const std::string& engineText)
{
    return vb::Trim(engineText.substr(0, engineText.find('\0')));
}

// The statements of one abstract's storing, prepared on first use.
struct EditFailureStore::Statements {
    explicit Statements(Connection& edits) : db(edits) {}

    SqlStatement& use(std::unique_ptr<SqlStatement>& slot, const char* sql, const std::vector<Variant>& params)
    {
        if (!slot)
            slot = std::make_unique<SqlStatement>(db, sql, params);
        else
            slot->rebind(params);
        return *slot;
    }
    SqlStatement& selectStored(int32_t absRefId)
    {
        return use(select, "SELECT ID, ErrorMessage, ErrFieldNumber, Fix, Disposition FROM ImportEditResult "
                           "WHERE AbsRefID = ? ORDER BY ID",
                   {Variant(absRefId)});
    }

    // Whether `absRefId` may have stored failures. In a batch the abstracts
    // with any are read once at its start, so that the many abstracts of a
    // first run, which have none, cost no look-up each.
    bool mayHaveStored(int32_t absRefId) const { return !knowsStored || withStored.count(absRefId) != 0; }
    void readWhichHaveStored()
    {
        SqlStatement ids(db, "SELECT DISTINCT AbsRefID FROM ImportEditResult");
        while (ids.step())
            withStored.insert(ids.column(0).toInt32());
        knowsStored = true;
    }

    Connection& db;
    std::unique_ptr<SqlStatement> select, insert;
    bool knowsStored = false;
    std::unordered_set<int32_t> withStored;
};

EditFailureStore::Batch::Batch(EditFailureStore& store) : store_(store)
{
    store_.batch_ = std::make_unique<Statements>(*store_.s_.gEditDB);
    store_.batch_->readWhichHaveStored();
}

EditFailureStore::Batch::~Batch() { store_.batch_.reset(); }

EditFailureStore::Statements& EditFailureStore::statements(std::unique_ptr<Statements>& local)
{
    if (batch_)
        return *batch_;
    local = std::make_unique<Statements>(*s_.gEditDB);
    return *local;
}

EditFailureStore::EditFailureStore(shell::AppSession& s, EditRunSession& run, InProcessLists& lists)
    : s_(s), run_(run), lists_(lists)
{
}

int32_t EditFailureStore::storeNewTexts(int32_t absRefId, const std::string& recordId, bool status)
{
    if (run_.gEditErrors->Count() == 0)
        return 0;
    std::unique_ptr<Statements> local;
    Statements& st = statements(local);
    const StoredFailures stored = st.mayHaveStored(absRefId) ? readStored(st.selectStored(absRefId)) : StoredFailures();
    std::unordered_set<std::string> known;
    for (const StoredFailure& f : stored.rows)
        known.insert(f.text);

    const NAACCRLayout& layout = *s_.gNAACCRLayout;
    const std::string& record = s_.gCurrentRecord;
    // The key field REPHOSP, found as the key-field table finds it (by name,
    // without regard to case).
    const int16_t repHospField = layout.IndexByFieldName("REPHOSP");
    const std::string repHosp = repHospField > 0 ? fieldValue(layout, record, repHospField) : std::string();
    const std::string editSet = run_.gEditSet ? run_.gEditSet->EditSetName() : std::string();
    const std::string trimmedId = vb::Trim(recordId);

    // Every new row is made before the first is written, so that a field
    // the layout does not know stores nothing.
    std::vector<std::vector<Variant>> rows;
    for (const auto& message : *run_.gEditErrors) {
        const std::string text = failureText(message->ErrMsg());
        if (!known.insert(text).second)
            continue;
        std::string numbers, names, values;
        for (int32_t i = 1; i <= message->FieldCount(); ++i) {
            const int32_t item = message->Fields()->Item(i)->FieldNumber();
            const int16_t index = fieldOfItem(layout, item);
            append(numbers, std::to_string(item), i == 1);
            append(values, fieldValue(layout, record, index), i == 1);
            append(names, layout.FieldName(index), i == 1);
        }
        rows.push_back({Variant(numbers), Variant(values), Variant(names), Variant(text.substr(0, 255)),
                        Variant(failureText(message->EditName())), Variant(editSet), Variant(trimmedId),
                        Variant(absRefId), Variant(int32_t(status ? 1 : 0)), Variant(repHosp),
                        Variant(int32_t(run_.gOriginalRun ? 1 : 0)), Variant(stored.disposition)});
    }
    if (rows.empty())
        return 0;
    Transaction tx(*s_.gEditDB);
    for (const std::vector<Variant>& row : rows)
        st.use(st.insert,
               "INSERT INTO ImportEditResult (ErrFieldNumber, OldValue, ErrorField, ErrorMessage, EditName, "
               "EditSet, RecordId, AbsRefID, status, RepHosp, OriginalError, Fix, Disposition) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
               row)
            .step();
    tx.commit();
    if (st.knowsStored)
        st.withStored.insert(absRefId);
    return static_cast<int32_t>(rows.size());
}

void EditFailureStore::RecordEditError_DB(int32_t absRefId, const std::string& recordId)
{
    shell::ReportedCall(kSystemModule, "RecordEditError_DB", "Error in Recording Erring Abstracts", [&] {
        storeNewTexts(absRefId, recordId, true);
    });
}

void EditFailureStore::NewRecordEditError_DB(int32_t absRefId, const std::string& recordId)
{
    shell::ReportedCall(kSystemModule, "NewRecordEditError_DB", "Error in creating release file", [&] {
        const int32_t messages = run_.gEditErrors->Count();
        {
            Transaction tx(*s_.gEditDB);
            std::unique_ptr<Statements> local;
            StoredFailures stored = readStored(statements(local).selectStored(absRefId));
            if (stored.rows.empty()) {
                if (messages == 0)
                    return;
                storeNewTexts(absRefId, recordId, true);
                tx.commit();
                inprocess::InProcessTables(*s_.gInProcessDB).setErrorCount(absRefId, messages);
                lists_.RecordErringAbstracts();
                lists_.RecordAllAbstracts();
                return;
            }
            // Match: a text reported again is a current failure.
            bool anyNew = false;
            for (const auto& message : *run_.gEditErrors) {
                const std::string text = failureText(message->ErrMsg());
                bool found = false;
                for (StoredFailure& f : stored.rows)
                    if (f.text == text) {
                        f.reported = true;
                        found = true;
                        break;
                    }
                anyNew = anyNew || !found;
            }
            for (const StoredFailure& f : stored.rows) {
                if (f.reported) {
                    s_.gEditDB->execute("UPDATE ImportEditResult SET status = 0, Fix = 0 WHERE ID = ?",
                                        {Variant(static_cast<double>(f.id))});
                    continue;
                }
                // Gone from this run: fixed, with the values the fields hold now.
                std::string newValue;
                bool first = true;
                for (const std::string& item : splitList(f.fieldNumbers)) {
                    const int16_t index = fieldOfItem(*s_.gNAACCRLayout, vb::CLng(Variant(item)));
                    append(newValue, fieldValue(*s_.gNAACCRLayout, s_.gCurrentRecord, index), first);
                    first = false;
                }
                s_.gEditDB->execute("UPDATE ImportEditResult SET status = 1, Fix = 1, NewValue = ? WHERE ID = ?",
                                    {Variant(newValue), Variant(static_cast<double>(f.id))});
            }
            // New texts are current failures of this run.
            if (anyNew)
                storeNewTexts(absRefId, recordId, false);
            tx.commit();
        }
    });
}

void EditFailureStore::ClearReleasedEditsErrors()
{
    auto rs = Recordset::create();
    rs->open("SELECT DISTINCT AbsRefID FROM ImportEditResult WHERE Disposition = 'Release'", s_.gEditDB,
             adOpenStatic, adLockReadOnly);
    inprocess::InProcessTables store(*s_.gInProcessDB);
    Transaction tx(*s_.gInProcessDB);
    for (; !rs->eof(); rs->moveNext())
        store.clearErrorCount(rs->value(0).toInt32());
    tx.commit();
    rs->close();
}

} // namespace quarnel::editruns
