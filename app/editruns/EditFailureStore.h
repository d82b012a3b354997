#pragma once

#include "EditRunSession.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quarnel::shell {
struct InProcessState;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::editruns {

class InProcessLists;

// The message text that identifies a stored failure: the engine's text cut
// before its first NUL, blanks trimmed at both ends. Stored failures are
// matched on it exactly (letter case counts) everywhere.
std::string failureText(const std::string& engineText);

// The stored edit failures of the abstracts in process (ImportEditResult of
// the edits database): one row per distinct message text of an abstract.
// A first run stores the run's new texts; a re-run reconciles: texts
// reported again are current failures (Fix cleared), texts no longer
// reported are fixed with the values the fields hold now (NewValue), new
// texts are added. Every abstract's rows are written in one transaction:
// a failure leaves them as they were and is fatal.
//
// The messages are gEditErrors of the run session; the record whose values
// are stored is the session's gCurrentRecord.
class EditFailureStore {
public:
    EditFailureStore(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::SessionObjects& objects,
                     EditRunSession& run, InProcessLists& lists);
    ~EditFailureStore();

    void RecordEditError_DB(int32_t absRefId, const std::string& recordId);
    void NewRecordEditError_DB(int32_t absRefId, const std::string& recordId);
    // Gives EditsError 0 back to every in-process abstract marked for
    // release. Failures reach the caller.
    void ClearReleasedEditsErrors();

    // While a batch is open (a run over many abstracts), the store's
    // statements are prepared once and reused; outside one, each call
    // prepares its own. Close the batch before the connection closes.
    class Batch {
    public:
        explicit Batch(EditFailureStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        EditFailureStore& store_;
    };

    struct Statements;

private:
    Statements& statements(std::unique_ptr<Statements>& local);

    // Adds the run's texts the abstract has no row for, with that status
    // mark, all at once: in one statement, or for many rows in one
    // transaction (nested in the caller's, if any).
    // Returns how many were added.
    int32_t storeNewTexts(int32_t absRefId, const std::string& recordId, bool status);

    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    shell::SessionObjects& objects_;
    EditRunSession& run_;
    InProcessLists& lists_;
    std::unique_ptr<Statements> batch_;
};

} // namespace quarnel::editruns
