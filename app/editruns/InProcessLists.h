#pragma once

#include "EditRunSession.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quarnel::shell {
struct EditSettings;
struct InProcessState;
struct SessionStores;
}

namespace quarnel::editruns {

// The lists of in-process abstracts and the fetches the editor moves with:
// all abstracts and the erring ones (EditsError not 0), each in working
// order, the positions re-found from the AbsRefID the editor shows, the
// record at a position, and the counts the error pane shows.
//
// `recordNumber` gives the text of the editor's record-number box ("" before
// the first abstract, and when there is no editor). `endOfBundle` is called
// when a fetch from the all-list finds the store empty (the final release
// and the emptied editor); without it nothing further happens.
class InProcessLists {
public:
    InProcessLists(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::EditSettings& settings,
                   AbstractLists& lists);

    std::function<std::string()> recordNumber;
    std::function<void()> endOfBundle;

    // Rebuilds gErringIds; the erring position becomes that of the first
    // erring abstract at or after the one on screen in the all-list as it
    // stood before (callers rebuild the all-list afterwards). Returns n, or
    // 0 with an empty box. Failures are fatal.
    int32_t RecordErringAbstracts();
    // Rebuilds gAllIds; the all position is that of the abstract on screen
    // (1 with an empty box, unchanged when it is not listed).
    void RecordAllAbstracts();
    // The record at `position` of the erring list, clamped to its last entry
    // (written back); "" when no abstract errs or the row is gone. A record
    // found becomes gCurrentRecord.
    std::string getErringAbstract(int32_t& position);
    // The record at `position` of the all-list; with an empty list the
    // bundle is finished through endOfBundle and "" is returned. A position
    // outside 0 to n is a fatal failure.
    std::string getNormalAbstract(int32_t& position);
    // The abstract to show next: the erring one at the erring position, or
    // when none errs, the one at the all position (which finishes the bundle
    // when the store is empty).
    std::string erringOrNormalAbstract();
    // Recomputes SortFieldValue from the sort field for one abstract, or
    // for every abstract when `absRefId` is negative.
    void ComputeSortFieldValues(int32_t absRefId);
    // True when the abstract's first stored failure has the release mark.
    bool IsAbstractReleased(int32_t absRefId);
    // Stored failures not yet fixed of abstracts in process.
    int32_t ErringMsgRemaining();

private:
    std::string fetch(int32_t absRefId);
    int32_t shownAbsRefId(bool& empty) const;

    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    shell::EditSettings& settings_;
    AbstractLists& l_;
};

// The position of `id` in a list (1..n), 0 when absent.
int32_t positionOf(const std::vector<int32_t>& ids, int32_t id);

} // namespace quarnel::editruns
