#include "EditFailureStore.h"

#include "ComError.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "InProcessLists.h"
#include "InProcessTables.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "StoredFailures.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace quarnel::editruns {

using shell::kSystemModule;

namespace {

// The stored failures of one abstract in table order, with whether each
// was reported by the run, and the disposition of its first row (new rows
// take it; "InProcess" when there is none).
struct AbstractFailures {
    struct Row {
        inprocess::StoredFailure stored;
        bool reported = false;
    };
    std::vector<Row> rows;
    std::string disposition = inprocess::textOf(inprocess::Disposition::InProcess);
};

AbstractFailures readStored(inprocess::FailureWriter& writer, int32_t absRefId)
{
    AbstractFailures out;
    for (inprocess::StoredFailure& f : writer.rowsOf(absRefId)) {
        if (out.rows.empty() && !f.disposition.isNull() && !f.disposition.isEmpty())
            out.disposition = f.disposition.concatText();
        out.rows.push_back({std::move(f), false});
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

// The statements of one abstract's storing, prepared on first use (the
// gate's writer), and what a batch keeps between abstracts.
struct EditFailureStore::Statements {
    Statements(Connection& edits, const std::string& userId) : db(edits), user(userId), writer(edits, userId) {}

    // Whether `absRefId` may have stored failures. In a batch the abstracts
    // with any are read once at its start, so that the many abstracts of a
    // first run, which have none, cost no look-up each.
    bool mayHaveStored(int32_t absRefId) const { return !knowsStored || withStored.count(absRefId) != 0; }
    void readWhichHaveStored()
    {
        for (int32_t id : inprocess::StoredFailures(db, user).abstractsWithRows())
            withStored.insert(id);
        knowsStored = true;
    }

    // The layout index of REPHOSP, found once per layout.
    int16_t repHospField(const NAACCRLayout& layout)
    {
        if (repHospLayout != &layout) {
            repHospLayout = &layout;
            repHospIndex = layout.IndexByFieldName("REPHOSP");
        }
        return repHospIndex;
    }

    Connection& db;
    std::string user;
    inprocess::FailureWriter writer;
    const NAACCRLayout* repHospLayout = nullptr;
    int16_t repHospIndex = -1;
    bool knowsStored = false;
    std::unordered_set<int32_t> withStored;
};

EditFailureStore::Batch::Batch(EditFailureStore& store) : store_(store)
{
    store_.batch_ = std::make_unique<Statements>(*store_.stores_.gEditDB, store_.inProcess_.gUserId);
    store_.batch_->readWhichHaveStored();
}

EditFailureStore::Batch::~Batch() { store_.batch_.reset(); }

EditFailureStore::Statements& EditFailureStore::statements(std::unique_ptr<Statements>& local)
{
    if (batch_)
        return *batch_;
    local = std::make_unique<Statements>(*stores_.gEditDB, inProcess_.gUserId);
    return *local;
}

EditFailureStore::EditFailureStore(shell::SessionStores& stores, shell::InProcessState& inProcess,
                                   shell::SessionObjects& objects, EditRunSession& run, InProcessLists& lists)
    : stores_(stores), inProcess_(inProcess), objects_(objects), run_(run), lists_(lists)
{
}

int32_t EditFailureStore::storeNewTexts(int32_t absRefId, const std::string& recordId, bool status)
{
    if (run_.gEditErrors->Count() == 0)
        return 0;
    std::unique_ptr<Statements> local;
    Statements& st = statements(local);
    const AbstractFailures stored = st.mayHaveStored(absRefId) ? readStored(st.writer, absRefId) : AbstractFailures();
    // The texts already stored or taken in this run; an abstract has few.
    std::vector<std::string> known;
    known.reserve(stored.rows.size() + static_cast<size_t>(run_.gEditErrors->Count()));
    for (const AbstractFailures::Row& f : stored.rows)
        known.push_back(f.stored.text);

    const NAACCRLayout& layout = *objects_.gNAACCRLayout;
    const std::string& record = inProcess_.gCurrentRecord;
    // The key field REPHOSP, found as the key-field table finds it (by name,
    // without regard to case).
    const int16_t repHospField = st.repHospField(layout);
    const Variant repHosp(repHospField > 0 ? fieldValue(layout, record, repHospField) : std::string());
    const Variant editSet(run_.gEditSet ? run_.gEditSet->EditSetName() : std::string());
    const Variant trimmedId(vb::Trim(recordId));
    const Variant disposition(stored.disposition);

    // Every new row is made before the first is written, so that a field
    // the layout does not know stores nothing.
    std::vector<inprocess::NewFailure> added;
    for (const auto& message : *run_.gEditErrors) {
        std::string text = failureText(message->ErrMsg());
        if (std::find(known.begin(), known.end(), text) != known.end())
            continue;
        inprocess::NewFailure f;
        for (int32_t i = 1; i <= message->FieldCount(); ++i) {
            const int32_t item = message->Fields()->Item(i)->FieldNumber();
            const int16_t index = fieldOfItem(layout, item);
            append(f.fieldNumbers, std::to_string(item), i == 1);
            append(f.oldValues, fieldValue(layout, record, index), i == 1);
            append(f.fieldNames, layout.FieldName(index), i == 1);
        }
        f.message = text.substr(0, 255);
        f.editName = failureText(message->EditName());
        f.editSet = editSet;
        f.recordId = trimmedId;
        f.absRefId = absRefId;
        f.status = status;
        f.repHosp = repHosp;
        f.original = run_.gOriginalRun;
        f.disposition = disposition;
        known.push_back(std::move(text));
        added.push_back(std::move(f));
    }
    if (added.empty())
        return 0;
    st.writer.add(added);
    if (st.knowsStored)
        st.withStored.insert(absRefId);
    return static_cast<int32_t>(added.size());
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
            Transaction tx(*stores_.gEditDB);
            std::unique_ptr<Statements> local;
            Statements& st = statements(local);
            AbstractFailures stored = readStored(st.writer, absRefId);
            if (stored.rows.empty()) {
                if (messages == 0)
                    return;
                storeNewTexts(absRefId, recordId, true);
                tx.commit();
                inprocess::InProcessTables(*stores_.gInProcessDB).setErrorCount(absRefId, messages);
                lists_.RecordErringAbstracts();
                lists_.RecordAllAbstracts();
                return;
            }
            // Match: a text reported again is a current failure.
            bool anyNew = false;
            for (const auto& message : *run_.gEditErrors) {
                const std::string text = failureText(message->ErrMsg());
                bool found = false;
                for (AbstractFailures::Row& f : stored.rows)
                    if (f.stored.text == text) {
                        f.reported = true;
                        found = true;
                        break;
                    }
                anyNew = anyNew || !found;
            }
            for (const AbstractFailures::Row& f : stored.rows) {
                if (f.reported) {
                    st.writer.reportedAgain(f.stored.id);
                    continue;
                }
                // Gone from this run: fixed, with the values the fields hold now.
                std::string newValue;
                bool first = true;
                for (const std::string& item : splitList(f.stored.fieldNumbers)) {
                    const int16_t index = fieldOfItem(*objects_.gNAACCRLayout, vb::CLng(Variant(item)));
                    append(newValue, fieldValue(*objects_.gNAACCRLayout, inProcess_.gCurrentRecord, index), first);
                    first = false;
                }
                st.writer.fixed(f.stored.id, newValue);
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
    const std::vector<int32_t> marked = inprocess::StoredFailures(*stores_.gEditDB, inProcess_.gUserId).markedIds();
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    Transaction tx(*stores_.gInProcessDB);
    for (int32_t id : marked)
        store.clearErrorCount(id);
    tx.commit();
}

} // namespace quarnel::editruns
