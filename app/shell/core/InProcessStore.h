#pragma once

#include <cstdint>
#include <string>

namespace quarnel {
class NAACCRLayout;
}

namespace quarnel::shell {

struct InProcessState;
struct SessionStores;

// The session's procedures on the user's in-process store (its abstracts,
// those set aside until the release, the status record), each one operation
// of the store's gate (inprocess::InProcessTables) on the user's in-process
// store, with the in-process state it reads and keeps (the record on screen,
// held mode, sort field, text editing option), its failure reported the
// program's way.
//
// Every operation but IsInProcessEmpty reports its failure through the
// error reporter as fatal; IsInProcessEmpty lets it reach the caller. With no
// AbsStatus row the readers give False, 0 or "" and the writers change
// nothing, except SaveAbstractsStatus, which fails.
class InProcessStore {
public:
    InProcessStore(SessionStores& stores, InProcessState& state) : stores_(stores), state_(state) {}

    bool IsInProcessEmpty();
    int32_t getNoOfInProcessAbstracts();
    std::string pullAbstract(int32_t absRefId);
    void RemoveAbstract(int32_t absRefId);
    void UpdateEditResult(int32_t absRefId, int16_t errorCount);
    // The count of a re-run on an abstract marked for release: the mark
    // holds (EditsError stays 0, the abstract stays releasable) and the count
    // waits in PrevEditsError for an undo of the mark to bring back.
    void UpdateMarkedEditResult(int32_t absRefId, int16_t errorCount);
    // Writes `value` into field `fieldIndex` of gCurrentRecord, cut or filled
    // with blanks to the field's length (an empty value becomes blanks,
    // handed back), and stores the record under its reference
    // number. A field index outside the layout
    // raises to the caller.
    void UpdateDataRecord(const NAACCRLayout& layout, int16_t fieldIndex, std::string& value);

    bool GetAbstractsStatus();
    void SaveAbstractsStatus(bool held);
    int32_t GetActiveBundleID();
    void SaveActiveBundleID(int32_t bundleId);
    bool GetReleasedStatus();
    void SaveReleasedStatus(bool released);
    int16_t GetTextEditingOption();
    void SetTextEditingOption();

private:
    SessionStores& stores_;
    InProcessState& state_;
};

} // namespace quarnel::shell
