/*
 * Prepares the shared edits engine and runs it on one record at a time. InitEditsEngine has to
 * come first, since a run throws when there is no engine or layout. Each run replaces
 * run_.gEditErrors, and the failure store is called afterwards with the ids cut from the record
 * before the engine saw it.
 */
#include "EditRuns.h"

#include "ComError.h"
#include "EditSettings.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "RecordDisplay.h"
#include "ReferenceNumber.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "VbHelpers.h"

namespace quarnel::editruns {

// Members are initialised in the order the class declares them, so lists_ must stay declared
// before failures_, which is handed a reference to it.
EditRuns::EditRuns(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::EditSettings& settings,
                   shell::SessionObjects& objects, EditRunSession& run)
    : stores_(stores), inProcess_(inProcess), settings_(settings), objects_(objects), run_(run),
      lists_(stores, inProcess, settings, run.lists), failures_(stores, inProcess, objects, run, lists_)
{
}

void EditRuns::InitEditsEngine()
{
    // A repeated call keeps the engine object and only sets it up again, so other holders of the
    // pointer stay on the same engine.
    if (!run_.gEditsEngine)
        run_.gEditsEngine = std::make_shared<edits::EditsEngine>();
    edits::EditsEngine& engine = *run_.gEditsEngine;
    engine.setStrGlobalRecordLayout(settings_.gNAACCRGlobalValues);
    engine.setStrRecordLayout(settings_.gNAACCRDataExchg);
    engine.Initialize(settings_.gNAACCRMetafile);
    engine.setAppDefault("QNDefault");
    engine.setEditDB(stores_.gEditDB);
    engine.setRecordLayout(objects_.gNAACCRLayout);
    // If loading throws, gEditSet still holds the previous set.
    run_.gEditSet = engine.LoadConfig("", engine.AppDefault());
}

void EditRuns::loadLayoutValues(const std::string& record)
{
    NAACCRLayout& layout = *objects_.gNAACCRLayout;
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i)
        layout.setfieldvalue(i, editor::ShownValue(layout, record, i));
}

void EditRuns::PopulateRecordValues(const std::string& record)
{
    // The false asks the editor to fill the layout without showing the record.
    if (host_)
        host_->PopulateRecord(record, false);
    else
        loadLayoutValues(record);
}

int32_t EditRuns::RunEdits_Batch(std::string& record, bool firstRun)
{
    int32_t count = 0;
    int32_t absRefId = 0;
    std::string recordId;
    shell::ReportedCall(shell::kSystemModule, "RunEdits_Batch", "Error in RunEdits_Batch", [&] {
        if (!run_.gEditsEngine || !objects_.gNAACCRLayout)
            throw ComError(91, "RunEdits_Batch", "Object variable or With block variable not set");
        absRefId = inprocess::referenceNumberOf(record);
        const NAACCRLayout& layout = *objects_.gNAACCRLayout;
        const int16_t idField = layout.IndexByFieldName("AccNumHosp");
        recordId = vb::Mid(record, layout.FieldStart(idField), layout.FieldLength(idField));
        if (!deferValues_)
            PopulateRecordValues(record);
        // Option 0 gives mode 1; any other value gives mode 2.
        const int16_t mode = settings_.gErrorOption == 0 ? 1 : 2;
        run_.gEditErrors = run_.gEditsEngine->RunEditsBatch(record, mode);
        count = run_.gEditErrors->Count();
        if (!firstRun && host_)
            host_->ShowEditResults();
    });
    // Assigned after the run, so gCurrentRecord takes the record as the engine left it.
    if (firstRun) {
        inProcess_.gCurrentRecord = record;
        failures_.RecordEditError_DB(absRefId, recordId);
    } else {
        failures_.NewRecordEditError_DB(absRefId, recordId);
    }
    return count;
}

} // namespace quarnel::editruns
