#pragma once

#include "modCollabStaging.h"

#include <cstdint>
#include <string>

namespace quarnel::staging {

// The in-process abstracts as the staging run walks them: each once, in the
// order the store gives them, storing each record back before moving on.
class InProcessAbstracts {
public:
    virtual ~InProcessAbstracts() = default;
    // Starts a walk over every abstract; returns how many there are.
    virtual int32_t BeginWalk() = 0;
    // Puts the next abstract's record text into `record`; false at the end.
    virtual bool NextAbstract(std::string& record) = 0;
    // Stores `record` as the text of the abstract NextAbstract gave last.
    virtual void StoreAbstract(const std::string& record) = 0;
    // Ends the walk: every abstract stored so far is kept, also when the walk
    // ends early on an error.
    virtual void EndWalk() = 0;
};

// The progress window frmCSCalculate ("Collaborative Staging", the label
// "Running Collaborative Staging Calculations" and the panel pnlStatus).
class StagingProgress {
public:
    virtual ~StagingProgress() = default;
    // Shows the window, not modal, with its label painted.
    virtual void Show() = 0;
    // Sets the panel's fill to `percent` (0 to 100).
    virtual void SetPercent(double percent) = 0;
    // Unloads the window.
    virtual void Unload() = 0;
};

// Derives staging for every in-process abstract: CalculateStaging (its
// message dropped) and WriteDerivedToRecord without the editor on each
// record, each record stored back whether it changed or not, with the
// progress window showing k / n of the way after the k-th of n abstracts.
// An empty store returns at once without showing the window. An error of
// the store, the layout or the staging library ends the run at the abstract
// where it happens and passes to the caller; the abstracts already stored
// keep their new text, and the window is unloaded on every exit.
void CalculateStagingAll(modCollabStaging& staging, InProcessAbstracts& store, StagingProgress& progress);

} // namespace quarnel::staging
