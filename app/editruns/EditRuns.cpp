#include "EditRuns.h"

#include "AppSession.h"
#include "ComError.h"
#include "ErrorReporter.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "RecordDisplay.h"
#include "ReferenceNumber.h"
#include "VbHelpers.h"

namespace quarnel::editruns {

EditRuns::EditRuns(shell::AppSession& s, EditRunSession& run)
    : s_(s), run_(run), lists_(s, run.lists), failures_(s, run, lists_)
{
}

void EditRuns::InitEditsEngine()
{
    if (!run_.gEditsEngine)
        run_.gEditsEngine = std::make_shared<edits::EditsEngine>();
    edits::EditsEngine& engine = *run_.gEditsEngine;
    engine.setStrGlobalRecordLayout(s_.gNAACCRGlobalValues);
    engine.setStrRecordLayout(s_.gNAACCRDataExchg);
    engine.Initialize(s_.gNAACCRMetafile);
    engine.setAppDefault("QNDefault");
    engine.setEditDB(s_.gEditDB);
    engine.setRecordLayout(s_.gNAACCRLayout);
    run_.gEditSet = engine.LoadConfig("", engine.AppDefault());
}

void EditRuns::loadLayoutValues(const std::string& record)
{
    NAACCRLayout& layout = *s_.gNAACCRLayout;
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i)
        layout.setfieldvalue(i, editor::ShownValue(layout, record, i));
}

void EditRuns::PopulateRecordValues(const std::string& record)
{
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
        if (!run_.gEditsEngine || !s_.gNAACCRLayout)
            throw ComError(91, "RunEdits_Batch", "Object variable or With block variable not set");
        absRefId = inprocess::referenceNumberOf(record);
        const NAACCRLayout& layout = *s_.gNAACCRLayout;
        const int16_t idField = layout.IndexByFieldName("AccNumHosp");
        recordId = vb::Mid(record, layout.FieldStart(idField), layout.FieldLength(idField));
        if (!deferValues_)
            PopulateRecordValues(record);
        const int16_t mode = s_.gErrorOption == 0 ? 1 : 2;
        run_.gEditErrors = run_.gEditsEngine->RunEditsBatch(record, mode);
        count = run_.gEditErrors->Count();
        if (!firstRun && host_)
            host_->ShowEditResults();
    });
    if (firstRun) {
        s_.gCurrentRecord = record;
        failures_.RecordEditError_DB(absRefId, recordId);
    } else {
        failures_.NewRecordEditError_DB(absRefId, recordId);
    }
    return count;
}

} // namespace quarnel::editruns
