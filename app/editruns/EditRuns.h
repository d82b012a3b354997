#pragma once

#include "EditFailureStore.h"
#include "EditRunSession.h"
#include "InProcessLists.h"

#include <cstdint>
#include <string>

namespace quarnel::shell {
struct EditSettings;
struct InProcessState;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::editruns {

// What an edit run asks of the editor: the record's values put into the
// record layout (with `show`, also on screen) and the error list filled from
// gEditErrors. Without an editor the values go into the layout only.
class EditRunHost {
public:
    virtual ~EditRunHost() = default;
    virtual void PopulateRecord(const std::string& record, bool show) = 0;
    virtual void ShowEditResults() = 0;
};

// The edits set-up and the one-record run through which every edit run of
// the program goes, with the store of failures and the id lists it keeps
// current.
class EditRuns {
public:
    EditRuns(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::EditSettings& settings,
             shell::SessionObjects& objects, EditRunSession& run);

    shell::SessionStores& stores() { return stores_; }
    shell::InProcessState& inProcess() { return inProcess_; }
    shell::SessionObjects& objects() { return objects_; }
    EditRunSession& runSession() { return run_; }
    InProcessLists& lists() { return lists_; }
    EditFailureStore& failures() { return failures_; }
    void setHost(EditRunHost* host) { host_ = host; }

    // Prepares the one engine object for the metafile and layouts of the
    // current NAACCR parameters and loads the default configuration
    // (QNDefault) as gEditSet. Failures reach the caller.
    void InitEditsEngine();
    // Runs the active edit set on `record`. A first run makes it
    // gCurrentRecord and stores its failures; a re-run fills the error list
    // and reconciles the stored failures. Returns the number of messages
    // (errors, warnings and plain messages). Failures are fatal.
    int32_t RunEdits_Batch(std::string& record, bool firstRun);

    // During a run over many abstracts the values of each record would be
    // put into the layout only to be replaced by the next one's, unseen:
    // while deferred, runs skip that step, and the caller puts in the last
    // record's values at the end (PopulateRecord without showing).
    void setLayoutValuesDeferred(bool deferred) { deferValues_ = deferred; }
    void PopulateRecordValues(const std::string& record);

private:
    void loadLayoutValues(const std::string& record);

    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    shell::EditSettings& settings_;
    shell::SessionObjects& objects_;
    EditRunSession& run_;
    InProcessLists lists_;
    EditFailureStore failures_;
    EditRunHost* host_ = nullptr;
    bool deferValues_ = false;
};

} // namespace quarnel::editruns
