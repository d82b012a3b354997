/*
 * Runs the in-process abstracts one by one through the user-defined functions and acts on the code
 * each function returns: an event tracked, the abstract removed, or its changed text written back.
 * ProcessLoadedBundle drives the loop and the progress window, and CheckAbstractChanged handles
 * one abstract. The udf_ object holds the record text from the first function to the write-back,
 * so one abstract must be finished before the next begins.
 */
#include "ProcessAfterIntake.h"

#include "EditSettings.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "ModSystem.h"
#include "QuarnEngine.h"
#include "ReferenceNumber.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "SqlStatement.h"
#include "UserDefinedFunctions.h"
#include "VbHelpers.h"

#include <cmath>

namespace quarnel::intake {

// The take-in writes and reads the dispositions' notes and runs their parts.
using namespace quarnel::disposition;

ProcessAfterIntake::ProcessAfterIntake(shell::SessionStores& stores, shell::InProcessState& inProcess,
                                       shell::EditSettings& editSettings, shell::SessionObjects& objects,
                                       ModSystem& mod, outside::UserDefinedFunctions& udf, UdfProgress& progress)
    : stores_(stores), inProcess_(inProcess), editSettings_(editSettings), objects_(objects), mod_(mod), udf_(udf),
      progress_(progress)
{
}

void ProcessAfterIntake::ProcessLoadedBundle()
{
    // The ids are taken before the loop, as CheckAbstractChanged can remove abstracts while it
    // runs.
    const std::vector<int32_t> rows = inprocess::InProcessTables(*stores_.gInProcessDB).idsInStoredOrder();
    const int16_t n = udf_.FunctionCount();
    const int32_t total = shell::InProcessStore(stores_, inProcess_).getNoOfInProcessAbstracts();
    int32_t i = 0;
    for (int32_t id : rows) {
        ++i;
        // Called even with no functions to run, since it loads the window whose unload at the end
        // starts the editing.
        progress_.bringToFront();
        if (n <= 0)
            continue;
        progress_.showModeless();
        // Of 8 abstracts the first gives 12.5, rounded half to even to 12.
        if (progress_.percent() < 100 && total > 0)
            progress_.setPercent(static_cast<int32_t>(vb::roundHalfEven(100.0 * i / total)));
        CheckAbstractChanged(id);
    }
    if (editSettings_.gCSCalculation > 0 && CalculateStagingAll)
        CalculateStagingAll();
    if (progress_.loaded())
        progress_.unload();
}

void ProcessAfterIntake::CheckAbstractChanged(int32_t absRefId)
{
    const int16_t n = udf_.FunctionCount();
    const std::string name = udf_.ComponentName();
    progress_.setFunctionCount(std::to_string(n));
    if (n == 0)
        return;
    shell::InProcessStore store(stores_, inProcess_);
    udf_.setRecordText(store.pullAbstract(absRefId));
    std::string changeStatus;
    bool removed = false;
    QuarnEngine* engine = objects_.gBundleEngine.get();
    // Codes of 0, 2000 to 2999 and 4000 to 4999 each replace the status, so the last of them
    // decides whether the record is written.
    for (int16_t f = 1; f <= n; ++f) {
        int16_t index = f;
        const int16_t code = udf_.RunFunction(index);
        if (code == 0) {
            changeStatus = "unchanged";
        } else if (code >= 1000 && code <= 1999) {
            mod_.events().TrackEvent(absRefId, code);
        } else if (code >= 2000 && code <= 2999) {
            const std::string description = engine ? engine->getTrackEventDescription(code) : std::string();
            changeStatus = description.empty() ? "Unchanged" : description;
            if (engine)
                engine->TrackEvent(absRefId, code, udf_.FunctionMessage());
        } else if (code >= 3000 && code <= 3999) {
            if (engine)
                engine->TrackEvent(absRefId, code, udf_.FunctionMessage());
            if (name != "Dummy") {
                store.RemoveAbstract(absRefId);
                removed = true;
            }
            // Ends the run for Dummy too, whose abstract stays.
            break;
        } else if (code >= 4000 && code <= 4999) {
            changeStatus = "Changed";
            if (engine)
                engine->TrackEvent(absRefId, code, udf_.FunctionMessage());
        }
    }
    // An abstract changed by one function and removed by a later one still has the status Changed;
    // the flag keeps it from being written back.
    if (!removed && vb::UCase(changeStatus) == "CHANGED") {
        const std::string record = udf_.RecordText();
        inprocess::InProcessTables(*stores_.gInProcessDB).writeAbstract(inprocess::referenceNumberOf(record), record);
    }
}

} // namespace quarnel::intake
