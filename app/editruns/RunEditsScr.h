#pragma once

#include <cstdint>
#include <string>

namespace quarnel::editruns {

class EditRuns;

// The progress window of the edit run over the store, frmRunEdits
// ("KETREL Processing"): the panel pnlStatus with its percentage, and the
// edit set's name in lblEditsetName. Show also puts up the busy pointer,
// which Unload takes down again.
class RunEditsProgress {
public:
    virtual ~RunEditsProgress() = default;
    virtual void Show() = 0;
    virtual void SetEditSetName(const std::string& name) = 0;
    virtual int32_t Percent() const = 0;
    virtual void SetPercent(int32_t percent) = 0;
    virtual void BringToFront() = 0;
    virtual void Unload() = 0;
};

// Runs the active edit set over every in-process abstract in working order
// as a first run (failures stored), stores each count in EditsError (with
// `erringOnly`, a stored 0 stays 0), gives abstracts marked for release
// their 0 back and rebuilds the id lists. The main window's status reads
// "Running KETREL ..." from the start. A failure is fatal; counts and
// failures already stored stay stored.
//
// Writes are committed in groups of abstracts: each abstract's failures
// and count are one step that is either stored whole or not at all, and a
// run broken off can simply be run again (texts already stored are not
// stored twice).
void RunEditsScr(EditRuns& runs, bool erringOnly, RunEditsProgress& progress);

} // namespace quarnel::editruns
