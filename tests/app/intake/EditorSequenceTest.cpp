// Seeded random sequences of a registrar's actions on the editor, each step
// checked against a small model of what the stores must hold: the record of
// every abstract and where it stands (in process, held for a user or set
// aside for rejection until the release; once released, in the release
// file, in the shared held store for that user, or in the rejected-abstracts
// file). Where a release puts an abstract the model says from the marks,
// holds and rejections it saw, and from the error count of the abstract's
// latest run: a marked abstract, or one whose latest run found no error, is
// released; an erring one not marked stays in process. A value may change
// only the field the value panel named when it was accepted, and only to
// what was typed or chosen; every other action changes no record. After
// every step the panel edits the field the grid shows selected (none, for a
// field the display type hides), the header says RELEASED of a marked
// abstract, the counters equal the store, Resume is offered exactly while
// abstracts wait with none on screen, and no failure escaped.
//
// QUARNEL_SEQUENCE_SEED picks the first seed, QUARNEL_SEQUENCE_STEPS the
// steps of a sequence and QUARNEL_SEQUENCE_SECONDS, when set, runs sequence
// after sequence for that long (the long run of scripts/sequences). A
// failure names the seed and the step that shows it; QUARNEL_SEQUENCE_TRACE=1
// prints every step.
#include "AbstractPlaces.h"
#include "CommandFailures.h"
#include "EditorDriver.h"
#include "HeldAbstracts.h"
#include "IntakeJournal.h"
#include "RejectedAbstracts.h"

#include "AppSession.h"
#include "EditorSession.h"
#include "NAACCRLayout.h"
#include "Recordset.h"
#include "RecordFields.h"
#include "VbHelpers.h"
#include "VexFlexGrid.h"
#include "frmMainMDI.h"
#include "InProcessStore.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

namespace quarnel::intake::test {
namespace {

int64_t envNumber(const char* name, int64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}


struct Abstract {
    std::string record;
    Where where = Where::InProcess;
    std::string heldFor;
    int32_t errors = 0;    // messages of the latest run on the abstract
    bool stored = false;   // a run has found a failure: its failures are stored
    // Marked for release. The mark stands on the stored failures: an
    // abstract without any has nothing to carry it (and is released while it
    // passes its edits anyway).
    bool marked = false;
    int32_t bundle = 0;
    int holds = 0, rejects = 0;   // the single holds and the rejections it had, each an event
    bool aborted = false;         // its bundle aborted: back in the raw folder, nowhere else
    bool pending = false;         // taken in by a take-in not finished yet (its edits not run)
};

using Model = std::map<int32_t, Abstract>;

class Sequence {
public:
    Sequence(uint32_t seed, int steps, FailureTally& tally) : rng_(seed), seed_(seed), steps_(steps), tally_(tally)
    {
    }

    void run()
    {
        // Whatever window a step of this sequence still waits for when it
        // ends is not waited for in the next one.
        const struct ForgetWaits {
            ~ForgetWaits() { forgetModalWaits(); }
        } forgetWaits;
        shell::test::ShellInstallation inst;
        {
            HeadlessProgram h(inst);
            addUser(*h.s, "OTH", "Other Registrar");
        }
        inst_ = &inst;
        own_ = std::make_unique<EditorDriver>(inst);
        d_ = own_.get();
        d_->answerer = [this](const MessageBoxRequest& b) { return answer(b); };
        {
            SCOPED_TRACE("seed " + std::to_string(seed_) + ", the take-in");
            d_->takeIn(bundle());
        }
        takenIn();
        observe();
        if (!check("the take-in"))
            return;
        for (step_ = 1; step_ <= steps_; ++step_) {
            EditorDriver& d = *d_;
            const Model before = model_;
            const bool atWork = anyInProcess();
            const size_t boxesBefore = d.allBoxes.size();
            releaseAsked_ = false;
            releaseComes_.reset();
            releasedFirst_ = false;
            log_.str("");
            try {
                if (inProcess() == 0 && setAsideRows(*d.session().gInProcessDB) == 0) {
                    // The bundle is over: the registrar pulls back what is
                    // held for him, takes in the next bundle, or stops.
                    if (!nextWork())
                        break;
                } else {
                    act();
                }
                QApplication::processEvents();
            } catch (const FatalReport&) {
                // Its box is shown: the program ends.
            } catch (const std::exception& e) {
                // A click reaches the handler directly here: in the program
                // the failure would escape the window's handler.
                if (failure_) {
                    failure_->mend();
                    log_ << " [" << failure_->what() << "]";
                }
                ADD_FAILURE() << "seed " << seed_ << ", step " << step_ << " (" << log_.str()
                              << "): a failure escaped the command's handler: " << e.what();
                return;
            }
            bool ended = false;
            for (size_t i = boxesBefore; i < d_->allBoxes.size(); ++i)
                ended = ended || d_->allBoxes[i].fatal;
            const bool failed = commandOver(boxesBefore, ended);
            // A release comes when it is asked for, and when the bundle's
            // last abstract in process is set aside (the end of the bundle).
            const bool expected = releaseComes_.value_or(releaseAsked_ || (atWork && !anyInProcess()));
            if (!failed && !ended) {
                // A release's summary (its refusal has the title too).
                int summaries = 0;
                for (size_t i = boxesBefore; i < d_->allBoxes.size(); ++i)
                    summaries += d_->allBoxes[i].title == std::optional<std::string>("Quarnel Release") &&
                                 d_->allBoxes[i].text.find(" abstracts rebundled as ") != std::string::npos;
                if (summaries != (expected ? 1 : 0)) {
                    std::string boxes;
                    for (size_t i = boxesBefore; i < d_->allBoxes.size(); ++i)
                        boxes += "\n  box: " + d_->allBoxes[i].text;
                    ADD_FAILURE() << "seed " << seed_ << ", step " << step_ << " (" << log_.str() << "): "
                                  << summaries << " releases where the model expects " << (expected ? 1 : 0) << boxes;
                    return;
                }
            }
            // The end of the bundle is announced only once nothing waits.
            if (!ended)
                for (size_t i = boxesBefore; i < d_->allBoxes.size(); ++i)
                    if (d_->allBoxes[i].text == "All the Abstracts have been disposed of." &&
                        (inProcess() > 0 || setAsideRows(*d_->session().gInProcessDB) > 0)) {
                        ADD_FAILURE() << "seed " << seed_ << ", step " << step_ << " (" << log_.str()
                                      << "): the end of the bundle announced while " << inProcess()
                                      << " abstracts are in process and "
                                      << setAsideRows(*d_->session().gInProcessDB) << " set aside";
                        return;
                    }
            // A release the command's failure stopped leaves the abstracts
            // where the command put them.
            std::optional<Model> unreleased;
            if (expected && !releasedFirst_) {
                log_ << "; released";
                if (failed || ended)
                    unreleased = model_;
                released();
            }
            bool finishedRelease = false;
            if (ended) {
                // A fatal report ends the program: the registrar starts it again.
                log_ << "; the program ended, and starts again";
                finishedRelease = restart();
            }
            // A failed disposition whose edit results could not be put back
            // says that the next command (or the start) puts them back, and
            // a command that could not put them back first is refused saying
            // so: until one does, the two stores' marks may disagree.
            if (!ended)
                for (size_t i = boxesBefore; i < d_->allBoxes.size(); ++i)
                    if (const std::string& text = d_->allBoxes[i].text;
                        text.find("the next command, or the next start, puts them back first") != std::string::npos ||
                        text.find("the edit results of a disposition that did not finish are not yet back in step") !=
                            std::string::npos)
                        marksUnsettled_ = true;
            if (failed || ended)
                settle(before, unreleased ? &*unreleased : nullptr);
            // A command whose own failure struck while it finished what an
            // earlier one left on its way is refused saying so: those
            // abstracts are still on their way, for the command after it.
            if (failed && !ended)
                for (size_t i = boxesBefore; i < d_->allBoxes.size(); ++i)
                    if (d_->allBoxes[i].text.find("A command that stopped part-way left work unfinished:") !=
                        std::string::npos)
                        keepOnTheirWay();
            if (finishedRelease && !expected) {
                log_ << "; the start finished the release";
                // An abstract the failed command did not move was where it
                // had been when the program stopped, and the start's release
                // took it from there.
                for (auto& [id, a] : model_) {
                    const auto was = before.find(id);
                    const auto at = placesAtStop_.find(id);
                    if (was == before.end() || at == placesAtStop_.end())
                        continue;
                    const auto in = [&](Where w) {
                        return std::any_of(at->second.begin(), at->second.end(),
                                           [&](const Place& p) { return p.where == w; });
                    };
                    if (!in(a.where) && in(was->second.where))
                        a = was->second;
                }
                // With the abstracts marked before the command, and those the
                // store had releasable when the program stopped (a command
                // that ended the program once its mark was stored): those it
                // released have left the store, their marks with them.
                for (auto& [id, a] : model_)
                    if (const auto was = before.find(id);
                        a.where == Where::InProcess && was != before.end() && was->second.where == Where::InProcess)
                        a.marked = a.marked || was->second.marked || releasableAtStop_.count(id) > 0;
                released();
            }
            // An abort puts the bundle back in the raw folder: its abstracts
            // are nowhere else (one the start finishes too).
            if (abortOf_ && bundleRows(*d_->session().gTrackDB, *abortOf_) == 0)
                for (auto& [id, a] : model_)
                    if (a.bundle == *abortOf_)
                        a.aborted = true;
            abortOf_.reset();
            takenIn();
            observe();
            if (trace_) {
                std::fprintf(stderr, "seed %u step %d: %s\n", seed_, step_, log_.str().c_str());
                for (size_t i = ended ? 0 : boxesBefore; i < d_->allBoxes.size(); ++i)
                    std::fprintf(stderr, "  box: %s\n", d_->allBoxes[i].text.c_str());
            }
            if (!check(log_.str(), !ended))
                return;
        }
        finish();
        d_ = nullptr;
        own_.reset();
    }

private:
    // Whether this sequence has failed (others before it may have).
    bool failed() const
    {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failuresBefore_;
    }
    int pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }

    // A bundle of erring and clean demo records, shuffled.
    std::vector<std::string> bundle()
    {
        const NAACCRLayout& l = d_->layout();
        std::vector<std::string> records{
            demoRecord(l, 0, {{"RegistryID", ""}, {"PatientIDNum", "AB012345"}}),
            demoRecord(l, 0, {{"Sex", "7"}, {"TextDxProcPE", "ABCDEFGHIJKLMNOPQRST"}}),
            demoRecord(l, 0, {{"BirthDate", "13011950"}, {"Race1", "55"}}),
            demoRecord(l, 0, {{"PSite", "C999"}, {"DxCounty", "999"}}),
            demoRecord(l, 0, {{"Lateral", "7"}, {"PhysFollowUp", "00000042"}}),
            demoRecord(l, 0),
            demoRecord(l, 0, {{"MaritalStatus", "0"}, {"LastName", "LINDQVIST-BERGSTROM"}}),
        };
        std::shuffle(records.begin(), records.end(), rng_);
        records.resize(static_cast<size_t>(3 + pick(5)));
        return records;
    }

    std::optional<MsgResult> answer(const MessageBoxRequest& b)
    {
        if (b.buttons == MsgButtons::YesNo && b.text.rfind("This abstract passes", 0) == 0) {
            // Asked on the abstract whose run has just found no error.
            if (const auto a = model_.find(d_->shownId()); a != model_.end())
                a->second.errors = 0;
            return chance(50) ? MsgResult::Yes : MsgResult::No;
        }
        if (b.text.rfind("Do you want to release this abstract", 0) == 0)
            return MsgResult::Yes;
        if (b.text.rfind("Do you want to release the bundle", 0) == 0)
            return MsgResult::Cancel;
        if (b.text == kReportOffer) {
            // A bundle's reports are written once, at its end: offered again
            // (an end finished after a failure), those written are shown.
            shell::AppSession& s = d_->session();
            const int32_t bundle = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
            char name[16];
            std::snprintf(name, sizeof name, "R%07d.TXT", static_cast<int>(bundle));
            std::error_code ec;
            const std::filesystem::path report = std::filesystem::path(s.gReportsDir) / name;
            if (std::filesystem::exists(report, ec) && !reportsWritten_.count(report))
                reportsWritten_[report] = std::filesystem::last_write_time(report, ec);
        }
        return std::nullopt;
    }

    int32_t inProcess() { return inProcessRows(*d_->session().gInProcessDB); }

    bool anyInProcess() const
    {
        return std::any_of(model_.begin(), model_.end(),
                           [](const auto& a) { return a.second.where == Where::InProcess && !a.second.aborted; });
    }

    // ---- failures

    // Some of the time, a failure armed for the command about to be given:
    // a database write that fails or finds the disk full, RejAbs.BUN or a
    // release file refused, at a drawn call of the command. Every command
    // also settles what an earlier failure left on its way.
    void command(const std::string& kind)
    {
        command_ = kind;
        unsettled_.clear();
        marksUnsettled_ = false;
        if (!chance(failPercent_))
            return;
        static const FailureKind kinds[] = {FailureKind::IoError, FailureKind::DiskFull,
                                            FailureKind::RejectedFileRefused, FailureKind::ReleaseFileRefused};
        const FailureKind k = kinds[pick(4)];
        const bool disk = k == FailureKind::IoError || k == FailureKind::DiskFull;
        unsigned files = 0;
        while (!files)
            files = (chance(50) ? quarnel::test::kInProcessFile : 0u) | (chance(50) ? quarnel::test::kEditsFile : 0u) |
                    (chance(50) ? quarnel::test::kTrackingFile : 0u);
        failure_ = std::make_unique<CommandFailure>(d_->session(), k, disk ? 1 + pick(30) : 1 + pick(300), chance(50),
                                                    files);
    }

    // The command over: its failure mended and counted; true when it struck.
    bool commandOver(size_t boxesBefore, bool ended)
    {
        if (!failure_)
            return false;
        failure_->mend();
        bool told = false;
        for (size_t i = boxesBefore; i < d_->allBoxes.size(); ++i)
            told = told || !ordinaryBox(d_->allBoxes[i]);
        tally_.add(command_, failure_->struck(), told, ended);
        log_ << " [" << failure_->what() << "]";
        const bool struck = failure_->struck();
        failure_.reset();
        if (struck)
            d_->acceptBoxesShown();
        return struck;
    }

    // The program started again on the installation, with the start's
    // recovery; true when the start finished a release that had not.
    bool restart()
    {
        marksUnsettled_ = false;   // the start puts the marks in step
        const bool releaseWaits = d_ && releaseStands();
        releasableAtStop_.clear();
        placesAtStop_.clear();
        if (d_) {
            placesAtStop_ = abstractPlaces(d_->session(), model_.begin()->second.record.size());
            auto rs = Recordset::create();
            rs->open("SELECT AbsRefID FROM tblProcessHeld WHERE EditsError = 0", d_->session().gInProcessDB,
                     adOpenForwardOnly, adLockReadOnly);
            for (; !rs->eof(); rs->moveNext())
                releasableAtStop_.insert(rs->value("AbsRefID").toInt32());
        }
        d_ = nullptr;
        own_.reset();
        own_ = std::make_unique<EditorDriver>(*inst_);
        d_ = own_.get();
        d_->answerer = [this](const MessageBoxRequest& b) { return answer(b); };
        d_->program().services().StartupFinished(d_->session());
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        d_->activate();
        return releaseWaits && !releaseStands();
    }

    bool releaseStands()
    {
        const NoteRead<BundleEnding> ending =
            readBundleEnding(disposition::inProcessFolder(d_->session().stores()));
        return ending.whole() && ending->stage == EndStage::Release;
    }

    // After a failure the abstracts the command moved are where it put them
    // or where they were; one on its way, in both, is left to the next
    // command (or the start) to settle: until one runs, it may be in both.
    // The marks follow the store (what a release takes).
    // After a command a failure struck: an abstract not where the model has
    // it is where the command left it before the release it would have been
    // followed by (`beforeRelease`), or where it was before the command.
    void settle(const Model& before, const Model* beforeRelease = nullptr)
    {
        const auto places = abstractPlaces(d_->session(), model_.begin()->second.record.size());
        for (auto& [id, a] : model_) {
            const auto found = places.find(id);
            if (found == places.end() || a.aborted)
                continue;
            const auto has = [&](Where w) {
                return std::any_of(found->second.begin(), found->second.end(), [&](const Place& p) { return p.where == w; });
            };
            const auto was = before.find(id);
            const Model::const_iterator kept = beforeRelease ? beforeRelease->find(id) : Model::const_iterator{};
            if (!has(a.where) && beforeRelease && kept != beforeRelease->end() && has(kept->second.where))
                a = kept->second;
            else if (!has(a.where) && was != before.end() && has(was->second.where))
                a = was->second;
            // On its way: in the place the model has it and in one it came from.
            const auto alsoIn = [&](Where from) { return found->second.size() == 2 && has(from) && has(a.where) && from != a.where; };
            if ((was != before.end() && alsoIn(was->second.where)) ||
                (beforeRelease && kept != beforeRelease->end() && alsoIn(kept->second.where)))
                unsettled_.insert(id);
        }
        // A mark stands on the stored failures (what the screen shows); while
        // they wait to be put back, the marks are as they were.
        Connection& edits = *d_->session().gEditDB;
        for (auto& [id, a] : model_)
            if (a.where == Where::InProcess && !a.aborted) {
                const auto was = before.find(id);
                a.marked = marksUnsettled_ && was != before.end() ? was->second.marked
                                                                  : failuresWithDisposition(edits, "Release", id) > 0;
            }
    }

    // The abstracts left on their way before the command that are still in
    // two places, their move or rejection still noted, stay unsettled.
    void keepOnTheirWay()
    {
        const std::filesystem::path notes = disposition::inProcessFolder(d_->session().stores());
        if (!disposition::readMoveNote(notes).whole() && !disposition::readRejectNote(notes).whole())
            return;
        const auto places = abstractPlaces(d_->session(), model_.begin()->second.record.size());
        for (int32_t id : lastUnsettled_)
            if (const auto found = places.find(id); found != places.end() && found->second.size() == 2)
                unsettled_.insert(id);
    }

    // A take-in not yet registered whole, or whose first edit run has not run.
    bool takeInUnfinished()
    {
        const std::filesystem::path notes = disposition::inProcessFolder(d_->session().stores());
        return !disposition::readIntakeNote(notes, disposition::notesInstallation(d_->session().objects())).absent() ||
               disposition::processingDue(notes);
    }

    // The abstracts a take-in brought join the model once its edits have
    // run (until then their count says nothing).
    void takenIn()
    {
        shell::AppSession& s = d_->session();
        const bool due = takeInUnfinished();
        const int32_t bundle = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
        auto rs = Recordset::create();
        rs->open("SELECT AbsRefID, Abstract, EditsError FROM tblProcessHeld", s.gInProcessDB, adOpenForwardOnly,
                 adLockReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const int32_t id = rs->value("AbsRefID").toInt32();
            const auto known = model_.find(id);
            if (known != model_.end() && !known->second.pending)
                continue;
            Abstract& a = model_[id];
            a.record = rs->value("Abstract").concatText();
            a.errors = rs->value("EditsError").toInt32();
            a.stored = a.errors > 0;
            a.bundle = bundle;
            a.pending = due;
        }
    }

    // With nothing in process: Select Held Abstracts when abstracts are held
    // for the registrar, Open New Bundle, or the end of the sequence.
    bool nextWork()
    {
        SCOPED_TRACE("seed " + std::to_string(seed_) + ", step " + std::to_string(step_));
        EditorDriver& d = *d_;
        shell::frmMainMDI& main = d.program().main();
        const std::string me = d.session().gUserId;
        const bool held = std::any_of(model_.begin(), model_.end(), [&](const auto& a) {
            return a.second.where == Where::HeldStore && a.second.heldFor == me && !a.second.aborted;
        });
        releaseComes_ = false;
        // A take-in left unfinished is finished by Select Held Abstracts in
        // place of the pull, as by Open New Bundle: the take-in is drawn.
        const bool takeInDue =
            disposition::readIntakeNote(disposition::inProcessFolder(d.session().stores()),
                                        disposition::notesInstallation(d.session().objects()))
                .whole();
        // The end of the last bundle under way (a release cut short, its
        // summary not yet seen, the release a Hold All or Reject All left) is
        // finished first, its release before the new work comes in.
        const auto endFirst = [&] {
            const std::filesystem::path notes = disposition::inProcessFolder(d.session().stores());
            const NoteRead<BundleEnding> ending = readBundleEnding(notes);
            if ((!ending.whole() || ending->stage > EndStage::Released) &&
                !disposition::readWholeDispositionNote(notes).whole())
                return;
            log_ << " (the end of the last bundle first)";
            releaseComes_ = true;
            releasedFirst_ = true;
            released();
        };
        if (held && !takeInDue && main.action("mnuHeldAbs")->isEnabled() && chance(60)) {
            log_ << "Select Held Abstracts";
            command("Select Held Abstracts");
            endFirst();
            for (auto& [id, a] : model_)
                if (a.where == Where::HeldStore && a.heldFor == me && !a.aborted) {
                    a.where = Where::InProcess;
                    a.heldFor.clear();
                    a.marked = false;
                }
            d.pullAllHeld();
            // Their stored failures left the edits database with the end of
            // the bundle that held them (an abstract in no store has none),
            // unless an accumulation cut short had not taken them yet. The
            // pull's run of the edits (or, after a pull the start finished,
            // Resume's) stores those of the erring ones; a mark stands on
            // the stored failures alone.
            Connection& edits = *d.session().gEditDB;
            for (auto& [id, a] : model_)
                if (a.where == Where::InProcess && !a.aborted)
                    a.stored = a.errors > 0 || storedFailures(edits, id) > 0;
            return true;
        }
        if (!main.action("mnuNewBundle")->isEnabled() || chance(25))
            return false;
        log_ << "Open New Bundle";
        command("the take-in");
        endFirst();
        d.takeIn(bundle(), "S" + std::to_string(step_) + ".DAT");
        return true;
    }

    // The end of a sequence: the program started again, the registrar
    // resumes, marks every abstract and releases the bundle. No release is
    // left that cannot finish, and each abstract has its events once.
    void finish()
    {
        if (failed())
            return;
        step_ = steps_ + 1;
        log_.str("");
        log_ << "the end: the program started again";
        const Model before = model_;
        if (restart())
            released();
        settle(before);
        unsettled_.clear();
        EditorDriver& d = *d_;
        bool resumed = false;
        if (d.program().main().action("mnuResumeInProcess")->isEnabled()) {
            log_ << ", Resume";
            d.resume();
            resumed = true;
        }
        takenIn();
        if (d.abstractShown() && d.control<QPushButton>("cmdAllRecs(1)")->isEnabled()) {
            log_ << ", Mark All";
            d.press("cmdAllRecs(1)");
            for (auto& [id, a] : model_)
                if (a.where == Where::InProcess && !a.aborted)
                    a.marked = a.marked || a.stored;
        }
        if (d.control<QPushButton>("Release")->isEnabled()) {
            log_ << ", Release";
            d.press("Release");
            released();
            resumed = true;
        }
        QApplication::processEvents();
        observe();
        if (trace_)
            std::fprintf(stderr, "seed %u: %s\n", seed_, log_.str().c_str());
        if (!check(log_.str(), resumed))
            return;
        if (std::filesystem::exists(disposition::inProcessFolder(d.session().stores()) / "Release.pending"))
            ADD_FAILURE() << "seed " << seed_ << ", " << log_.str() << ": a release stands that the next start and "
                          << "Release did not finish";
        for (const auto& [report, at] : reportsWritten_) {
            std::error_code ec;
            if (std::filesystem::last_write_time(report, ec) != at)
                ADD_FAILURE() << "seed " << seed_ << ", " << log_.str() << ": " << report << " was written again";
        }
        Connection& track = *d.session().gTrackDB;
        for (const auto& [id, a] : model_) {
            if (a.aborted)
                continue;
            const int32_t releases = eventsNamed(track, "Relase Abstract", id),
                          rejects = eventsNamed(track, "Reject Abstract", id),
                          holds = eventsNamed(track, "Hold Abstract", id);
            if (releases != (a.where == Where::Released ? 1 : 0) || rejects != a.rejects || holds != a.holds)
                ADD_FAILURE() << "seed " << seed_ << ", " << log_.str() << ": abstract " << id << ", "
                              << whereName(a.where) << ", has " << releases << " release, " << rejects << " reject and "
                              << holds << " hold events; the model says " << (a.where == Where::Released ? 1 : 0)
                              << ", " << a.rejects << " and " << a.holds;
        }
    }

    // What the editor shows of the abstract on screen after a step: its
    // latest run's error count (every show and every accepted value runs
    // the edits on it).
    void observe()
    {
        if (!d_->abstractShown())
            return;
        const auto a = model_.find(d_->shownId());
        if (a == model_.end())
            return;
        a->second.errors = d_->control<QComboBox>("cmbErrors")->count();
        a->second.stored = a->second.stored || a->second.errors > 0;
    }

    // A release: what was set aside leaves for the held store and the
    // rejected-abstracts file; of the abstracts in process the marked ones
    // and those whose latest run found no error go into the release file.
    void released()
    {
        for (auto& [id, a] : model_) {
            if (a.aborted)
                continue;
            if (a.where == Where::Held)
                a.where = Where::HeldStore;
            else if (a.where == Where::SetAside)
                a.where = Where::Rejected;
            else if (a.where == Where::InProcess && (a.marked || a.errors == 0))
                a.where = Where::Released;
        }
    }

    // Every abstract of the bundle as the stores and files hold it: the place
    // the model has it in when it is there, else the first found.
    struct Found {
        Where where;
        std::string record, heldFor;
        int copies = 1;
        std::string all;   // every place it is in
    };
    std::map<int32_t, Found> storeState()
    {
        std::map<int32_t, Found> state;
        for (const auto& [id, places] : abstractPlaces(d_->session(), model_.begin()->second.record.size())) {
            const auto modelled = model_.find(id);
            const Place* p = &places.front();
            for (const Place& q : places)
                if (modelled != model_.end() && q.where == modelled->second.where)
                    p = &q;
            state[id] = {p->where, p->record, p->heldFor, static_cast<int>(places.size()), placesText(places)};
        }
        return state;
    }

    // `screen`: the window is checked too (a program just started, with
    // nothing resumed, shows no counts yet).
    bool check(const std::string& what, bool screen = true)
    {
        std::ostringstream where;
        where << "seed " << seed_ << ", step " << step_ << " (" << what << ")";
        if (screen && !d_->consistent(where.str()))
            return false;
        const auto fail = [&](int32_t id, const std::string& why) {
            ADD_FAILURE() << where.str() << ": abstract " << id << " " << why;
            return false;
        };
        const auto state = storeState();
        Connection& track = *d_->session().gTrackDB;
        for (const auto& [id, a] : model_) {
            const auto found = state.find(id);
            if (a.aborted) {
                if (found != state.end())
                    return fail(id, std::string("is ") + whereName(found->second.where) +
                                        ", though its bundle was aborted and put back in the raw folder");
                continue;
            }
            if (a.pending && found != state.end() && found->second.where == Where::InProcess && found->second.copies == 1)
                continue;   // its take-in is not finished
            // Each event at most once; a stopped command's may still be due.
            if (eventsNamed(track, "Relase Abstract", id) > 1 || eventsNamed(track, "Reject Abstract", id) > a.rejects ||
                eventsNamed(track, "Hold Abstract", id) > a.holds)
                return fail(id, "has " + std::to_string(eventsNamed(track, "Relase Abstract", id)) + " release, " +
                                    std::to_string(eventsNamed(track, "Reject Abstract", id)) + " reject and " +
                                    std::to_string(eventsNamed(track, "Hold Abstract", id)) + " hold events; " +
                                    std::to_string(a.rejects) + " rejections and " + std::to_string(a.holds) +
                                    " holds were made");
            if (found == state.end())
                return fail(id, std::string("is nowhere; the model has it ") + whereName(a.where));
            const Found& p = found->second;
            if (p.where != a.where)
                return fail(id, std::string("is ") + whereName(p.where) + "; the model has it " + whereName(a.where) +
                                    (a.marked ? " (marked" : " (not marked") + ", " + std::to_string(a.errors) +
                                    " errors at its latest run)");
            if (p.copies != 1 && !(p.copies == 2 && unsettled_.count(id)))
                return fail(id, "is " + p.all +
                                    (unsettled_.count(id) || !lastUnsettled_.count(id)
                                         ? std::string()
                                         : " (a failed command left it on its way; the next command did not settle it)"));
            std::string expected = a.record;
            if (a.where == Where::Released)
                expected[0] = 'A';   // the release file's record type
            if (p.record != expected)
                return fail(id, "differs from the model" + describeDifference(expected, p.record));
            if ((a.where == Where::Held || a.where == Where::HeldStore) && p.heldFor != a.heldFor)
                return fail(id, "is held for '" + p.heldFor + "'; the model says for " + a.heldFor);
        }
        for (const auto& [id, p] : state)
            if (!model_.count(id))
                return fail(id, std::string("is ") + whereName(p.where) + ", but the bundle has no such abstract");
        lastUnsettled_ = unsettled_;
        // The two stores agree on the marks: what the screen shows marked
        // is what a release takes, and an erring abstract it does not show
        // marked stays.
        Connection& in = *d_->session().gInProcessDB;
        Connection& edits = *d_->session().gEditDB;
        for (const auto& [id, a] : model_) {
            if (marksUnsettled_ || a.where != Where::InProcess || a.aborted || a.pending || !inProcessRows(in, id))
                continue;
            const bool shownMarked = failuresWithDisposition(edits, "Release", id) > 0;
            const int32_t count = editsError(in, id);
            if (shownMarked && count != 0)
                return fail(id, "is marked in its stored failures, but the store has it erring: a release leaves it");
            if (!shownMarked && count == 0 && a.errors > 0)
                return fail(id, "is not marked in its stored failures, yet the store has no error for it: a release "
                                "takes it");
        }
        // The header says RELEASED of a marked abstract, and only of one.
        if (d_->abstractShown()) {
            const int32_t id = d_->shownId();
            if (unsettled_.count(id))
                return fail(id, "is on screen while a failed command left it on its way to " +
                                    std::string(whereName(model_[id].where)));
            const bool says = d_->control<QLabel>("SSEdRsltHdr")->text().endsWith("RELEASED");
            if (model_.count(id) && says != model_[id].marked && !marksUnsettled_)
                return fail(id, std::string("is shown ") + (says ? "with" : "without") + " RELEASED in the header");
        }
        return true;
    }

    std::string describeDifference(const std::string& want, const std::string& got)
    {
        const NAACCRLayout& l = d_->layout();
        std::string out;
        for (int16_t f = 1; f <= l.FieldsCount(); ++f) {
            const auto at = static_cast<size_t>(l.FieldStart(f) - 1);
            const auto n = static_cast<size_t>(l.FieldLength(f));
            if (want.substr(at, n) != got.substr(at, n))
                out += "; " + l.FieldName(f) + " '" + want.substr(at, n) + "' became '" + got.substr(at, n) + "'";
        }
        return out;
    }

    // The value a typed text must leave in the field's columns when it is
    // accepted (for fields checked against a list: any listed code).
    std::optional<std::string> expectedCell(int16_t f, const std::string& typed)
    {
        const NAACCRLayout& l = d_->layout();
        const auto length = static_cast<size_t>(l.FieldLength(f));
        std::string v = vb::Trim(vb::UCase(typed));
        if (l.FieldJustification(f) == "D") {
            // Month and day of one or two digits between the slashes.
            std::vector<std::string> parts(1);
            for (char c : v) {
                if (c == '/')
                    parts.emplace_back();
                else
                    parts.back().push_back(c);
            }
            v.clear();
            for (size_t i = 0; i < parts.size(); ++i)
                v += (i < 2 && parts.size() == 3 && parts[i].size() == 1 ? "0" : "") + parts[i];
        } else if (l.FieldType(f).substr(0, 1) == "T") {
            return std::nullopt;
        } else {
            v = PadValue(v, l.FieldJustification(f), static_cast<int32_t>(length));
        }
        v.resize(length, ' ');
        return v;
    }

    // Texts worth typing into field f: a listed code, the stored value
    // shortened and lengthened, a date, digits, letters, nothing.
    std::string typedText(int16_t f)
    {
        const NAACCRLayout& l = d_->layout();
        const int32_t length = l.FieldLength(f);
        auto* list = d_->control<QListWidget>("ValidationList");
        const std::string shown = vb::Trim(l.fieldvalue(f));
        switch (pick(7)) {
        case 0:
            if (list->count() > 0) {
                const std::string entry = list->item(pick(list->count()))->text().toLatin1().toStdString();
                return vb::Trim(entry.substr(0, entry.find('\t')));
            }
            [[fallthrough]];
        case 1: return shown.empty() ? "1" : shown.substr(0, static_cast<size_t>(pick(static_cast<int>(shown.size())) + 1));
        case 2: return shown + "9";
        case 3: return l.FieldJustification(f) == "D" ? std::string(chance(50) ? "02291999" : "06152003") : "0";
        case 4: {
            std::string digits;
            for (int i = 0, n = 1 + pick(std::max(1, length)); i < n; ++i)
                digits += static_cast<char>('0' + pick(10));
            return digits;
        }
        case 5: return std::string(static_cast<size_t>(1 + pick(std::max(1, std::min(length, 12)))), 'Q');
        default: return "";
        }
    }

    void valueAccepted(int32_t id, int16_t f, const std::optional<std::string>& typed)
    {
        // Only the field the panel named may have changed, and only to the
        // value typed.
        const NAACCRLayout& l = d_->layout();
        const std::string now = d_->stored(id);
        std::string& was = model_[id].record;
        if (now.size() != was.size())
            return;   // check() reports the difference
        const auto at = static_cast<size_t>(l.FieldStart(f) - 1);
        const auto n = static_cast<size_t>(l.FieldLength(f));
        std::string outside = now;
        outside.replace(at, n, was, at, n);
        if (outside != was)
            return;   // a change elsewhere: check() names it
        const std::string cell = now.substr(at, n);
        if (cell != was.substr(at, n) && typed) {
            const auto expected = expectedCell(f, *typed);
            if (expected && cell != *expected) {
                log_ << " stored '" << cell << "' for typed '" << *typed << "'";
                return;   // check() reports the stored value against the model
            }
        }
        was = now;
    }

    // The user panel's list, a user chosen in it, Ok.
    // A user of the user panel's list (open).
    std::string pickUser()
    {
        auto* users = d_->control<QListWidget>("lstUsers");
        return users->count() > 0 ? users->item(pick(users->count()))->text().toLatin1().toStdString() : "TST";
    }

    // The user chosen in the panel, Ok. The model is told before: a command
    // whose failure ends the program goes no further than its click.
    void chooseUser(const std::string& user)
    {
        chooseListItem(&d_->program().editor(), "lstUsers", user);
        d_->press("CmdlstOk");
    }

    void act()
    {
        EditorDriver& d = *d_;
        // With no abstract on screen (after a partial release) the
        // registrar resumes the abstracts left in process, or releases again.
        if (!d.abstractShown()) {
            const bool release = d.control<QPushButton>("Release")->isEnabled();
            if (release && (inProcess() == 0 || chance(20))) {
                log_ << "Release with none on screen";
                command("Release");
                askRelease();
                d.press("Release");
            } else if (inProcess() > 0) {
                log_ << "Resume with none on screen";
                command("Resume In-Process");
                // The release a Hold All or Reject All that stopped part-way
                // left due comes once Resume, settling the abstracts it left
                // on their way, finds none to open.
                if (!anyInProcess() &&
                    disposition::readWholeDispositionNote(disposition::inProcessFolder(d.session().stores())).whole()) {
                    log_ << " (the release left due)";
                    releaseComes_ = true;
                }
                d.resume();
            } else {
                log_ << "nothing offered";
            }
            return;
        }
        const int32_t id = d.shownId();
        const auto f = static_cast<int16_t>(d.editor().gCurrentField);
        const NAACCRLayout& l = d.layout();
        auto enabled = [&](const char* name) { return d.control<QPushButton>(name)->isEnabled(); };
        switch (pick(20)) {
        case 0:
        case 1: {
            const int rows = d.grid().Rows() - 1;
            if (rows < 1)
                break;
            const int row = 1 + pick(rows);
            log_ << "click on row " << row;
            d.clickRow(row);
            break;
        }
        case 2: {
            auto* fields = d.control<QListWidget>("lstFields");
            if (fields->count() == 0)
                break;
            const int entry = pick(fields->count());
            log_ << "click on involved field " << entry;
            d.clickInvolvedField(entry);
            break;
        }
        case 3: {
            auto* errors = d.control<QComboBox>("cmbErrors");
            if (errors->count() == 0)
                break;
            const int entry = pick(errors->count());
            log_ << "error " << entry << " chosen";
            d.chooseError(entry);
            break;
        }
        case 4: {
            const int section = pick(d.control<QComboBox>("cmbSection")->count());
            log_ << "section " << section;
            d.chooseSection(section);
            break;
        }
        case 5:
        case 6:
        case 7: {
            const std::string text = typedText(f);
            log_ << "'" << text << "' typed into " << l.FieldName(f) << " and Enter";
            // The box holds what its length allows.
            const int max = d.valueBox().maxLength();
            d.typeAndEnter(text);
            valueAccepted(id, f, text.substr(0, static_cast<size_t>(std::max(0, max))));
            break;
        }
        case 8: {
            const bool erase = chance(50);
            log_ << (erase ? "Erase" : "Cancel") << " on " << l.FieldName(f);
            d.typeOnly("77");
            d.press(erase ? "cmdFldErase" : "cmdFldCancel");
            break;
        }
        case 9: {
            auto* list = d.control<QListWidget>("ValidationList");
            if (list->count() == 0)
                break;
            const int entry = pick(list->count());
            log_ << "double click on pick entry " << entry << " of " << l.FieldName(f);
            QListWidgetItem* item = list->item(entry);
            list->setCurrentItem(item);
            emit list->itemClicked(item);
            emit list->itemDoubleClicked(item);
            valueAccepted(id, f, std::nullopt);
            break;
        }
        case 10: {
            const bool tables = chance(50);
            const bool choose = chance(50);
            log_ << (tables ? "Tables" : "F4") << " on " << l.FieldName(f) << (choose ? ", a row chosen" : ", closed");
            const bool doctor = vb::UCase(l.FieldPromptingValue(f)).find("DOCTORQUERY") != std::string::npos;
            // Closed without a choice, the doctor search hands back the
            // box's own text, which is then accepted as with Enter.
            const std::string box = d.valueBox().text().toLatin1().toStdString();
            if (doctor && !tables)
                onModal("frmDocSearch", [](QWidget* w) { click(w, "cmdCancel"); });
            if (tables)
                d.press("cmdTables");
            else
                QTest::keyClick(&d.valueBox(), Qt::Key_F4);
            // A search that did not open leaves no wait to catch a later one.
            forgetModalWaits();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* list = top->isVisible() ? top->findChild<QTableWidget*>("grdList") : nullptr;
                if (!list)
                    continue;
                if (choose && list->rowCount() > 0) {
                    const int row = pick(list->rowCount());
                    emit list->cellClicked(row, 1);
                    emit list->cellDoubleClicked(row, 1);
                } else {
                    top->close();
                }
            }
            valueAccepted(id, f, doctor && !tables ? std::optional<std::string>(box) : std::nullopt);
            break;
        }
        case 11: {
            const int which = pick(3);
            if (which < 2) {
                const char* name = which == 0 ? "cmdFwd" : "cmdBkd";
                if (!enabled(name))
                    break;
                log_ << name;
                d.press(name);
            } else {
                auto it = model_.begin();
                std::advance(it, pick(static_cast<int>(model_.size())));
                log_ << "AbsRefID " << it->first << " typed";
                auto* box = d.control<QLineEdit>("txtRecordNum");
                d.activate();
                box->setFocus();
                box->selectAll();
                QTest::keyClicks(box, QString::number(it->first));
                QTest::keyClick(box, Qt::Key_Return);
            }
            break;
        }
        case 12: {
            const char* buttons[] = {"cmdHeldAbs(0)", "cmdHeldAbs(1)", "cmdHeldAbs(2)", "Command3",
                                     "Command4",      "Command5",      "cmdAllRecs(1)"};
            const char* name = buttons[pick(7)];
            if (!enabled(name))
                break;
            log_ << name << " on " << id;
            const std::string command(name);
            static const std::map<std::string, std::string> kinds = {
                {"cmdHeldAbs(0)", "Hold"},   {"cmdHeldAbs(1)", "Mark for Release"}, {"cmdHeldAbs(2)", "Reject"},
                {"Command3", "Un-hold"},     {"Command4", "Un-reject"},             {"Command5", "Unmark"},
                {"cmdAllRecs(1)", "Mark All"}};
            this->command(kinds.at(command));
            Abstract& shown = model_[id];
            if (command == "cmdHeldAbs(0)") {
                d.press(name);
                shown.heldFor = pickUser();
                log_ << " for " << shown.heldFor;
                shown.where = Where::Held;
                shown.marked = false;
                ++shown.holds;
                chooseUser(shown.heldFor);
            } else {
                if (command == "cmdHeldAbs(1)")
                    shown.marked = shown.marked || shown.stored;
                if (command == "cmdHeldAbs(2)") {
                    shown.where = Where::SetAside;
                    shown.marked = false;
                    ++shown.rejects;
                }
                for (auto& [other, a] : model_) {
                    if ((command == "Command3" && a.where == Where::Held) ||
                        (command == "Command4" && a.where == Where::SetAside)) {
                        a.where = Where::InProcess;
                        a.heldFor.clear();
                    }
                    if (command == "Command5")
                        a.marked = false;
                    if (command == "cmdAllRecs(1)" && a.where == Where::InProcess)
                        a.marked = a.marked || a.stored;
                }
                d.press(name);
            }
            break;
        }
        case 13: {
            auto* types = d.control<QComboBox>("cmbDisplay");
            const int at = pick(types->count());
            log_ << "display type " << types->itemText(at).toStdString();
            d.chooseDisplayType(types->itemText(at).toStdString());
            break;
        }
        case 16:
        case 17: {
            if (!enabled("Release"))
                break;
            log_ << "Release";
            command("Release");
            askRelease();
            d.press("Release");
            break;
        }
        case 18: {
            // A display type under which the selected field has no row.
            auto* types = d.control<QComboBox>("cmbDisplay");
            std::vector<std::string> names;
            for (int i = 0; i < types->count(); ++i)
                if (i != types->currentIndex())
                    names.push_back(types->itemText(i).toStdString());
            std::shuffle(names.begin(), names.end(), rng_);
            log_ << "display types, to hide " << l.FieldName(f) << ":";
            for (const std::string& name : names) {
                log_ << " " << name;
                d.chooseDisplayType(name);
                if (l.FieldRow(f) == -1)
                    break;
            }
            break;
        }
        case 19: {
            // Rarely, every abstract in process at once: held for a user or
            // rejected, and the bundle released; or the bundle aborted.
            if (!chance(25))
                break;
            if (chance(30)) {
                if (!enabled("cmdAbort"))
                    break;
                shell::AppSession& s = d.session();
                const int32_t bundle = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
                log_ << "Abort Bundle " << bundle;
                command("Abort Bundle");
                releaseComes_ = false;
                abortOf_ = bundle;
                d.press("cmdAbort");
                break;
            }
            if (chance(50)) {
                if (!enabled("cmdAllRecs(0)"))
                    break;
                command("Hold All");
                d.press("cmdAllRecs(0)");
                const std::string user = pickUser();
                log_ << "Hold All for " << user;
                releaseAsked_ = true;
                for (auto& [other, a] : model_)
                    if (a.where == Where::InProcess && !a.aborted) {
                        a.where = Where::Held;
                        a.heldFor = user;
                        a.marked = false;
                    }
                chooseUser(user);
            } else {
                if (!enabled("cmdAllRecs(2)"))
                    break;
                log_ << "Reject All";
                command("Reject All");
                releaseAsked_ = true;
                for (auto& [other, a] : model_)
                    if (a.where == Where::InProcess && !a.aborted) {
                        a.where = Where::Rejected;
                        a.marked = false;
                        ++a.rejects;
                    }
                d.press("cmdAllRecs(2)");
            }
            break;
        }
        case 14: {
            const bool down = chance(50);
            log_ << (down ? "Down" : "Up") << " in " << l.FieldName(f);
            d.arrow(down);
            break;
        }
        default: {
            // The text view: a text field's text replaced, then the focus leaves.
            d.control<QTabWidget>("tabAbstrEdits")->setCurrentIndex(4);
            auto* lists = d.control<QTabWidget>("tabMainText");
            const int tab = pick(3);
            lists->setCurrentIndex(tab);
            auto* list = qobject_cast<QListWidget*>(lists->widget(tab));
            if (!list || list->count() == 0)
                break;
            QListWidgetItem* item = list->item(pick(list->count()));
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
            const auto text = static_cast<int16_t>(l.IndexByNAACCRItemNo(static_cast<int16_t>(item->data(Qt::UserRole).toInt())));
            const std::string typed = chance(50) ? "XYZ" : "TEXT OF THE REGISTRAR";
            log_ << "text view: '" << typed << "' into " << l.FieldName(text);
            auto* box = d.control<QWidget>("txtAllText");
            d.activate();
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, QString::fromStdString(typed));
            d.valueBox().setFocus();
            QApplication::processEvents();
            d.control<QTabWidget>("tabAbstrEdits")->setCurrentIndex(1);
            if (text >= 1 && !l.FieldProtected(text))
                textWritten(id, text, typed);
            break;
        }
        }
        QApplication::processEvents();
    }

    // Release is asked for: it is refused while a take-in's abstracts wait
    // for their first edit run (or its registration), which Resume runs.
    void askRelease()
    {
        releaseAsked_ = true;
        if (takeInUnfinished()) {
            log_ << " (refused: a take-in is not finished)";
            releaseComes_ = false;
        }
    }

    // The text view writes its field whole: the typed text in place of the
    // old one, or after it where only appending is allowed.
    void textWritten(int32_t id, int16_t f, const std::string& typed)
    {
        const NAACCRLayout& l = d_->layout();
        const auto at = static_cast<size_t>(l.FieldStart(f) - 1);
        const auto n = static_cast<size_t>(l.FieldLength(f));
        std::string& was = model_[id].record;
        const std::string now = d_->stored(id);
        for (std::string text : {typed, vb::Trim(was.substr(at, n)) + typed}) {
            text.resize(n, ' ');
            std::string want = was;
            want.replace(at, n, text);
            if (now == want) {
                was = now;
                return;
            }
        }
    }

    std::mt19937 rng_;
    uint32_t seed_;
    int steps_;
    FailureTally& tally_;
    const int failuresBefore_ =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    int step_ = 0;
    const shell::test::ShellInstallation* inst_ = nullptr;
    std::unique_ptr<EditorDriver> own_;
    EditorDriver* d_ = nullptr;
    // The percentage of commands given with a failure armed.
    int failPercent_ = static_cast<int>(envNumber("QUARNEL_SEQUENCE_FAILURES", 20));
    std::unique_ptr<CommandFailure> failure_;
    std::string command_;
    // Abstracts a failed command left on their way (in two places) that no
    // command has settled since; and those of the step before.
    std::set<int32_t> unsettled_, lastUnsettled_;
    // The abstracts the store had releasable (no error count) when the
    // program last stopped.
    std::set<int32_t> releasableAtStop_;
    // Where the stores had each abstract then.
    std::map<int32_t, std::vector<Place>> placesAtStop_;
    bool marksUnsettled_ = false;
    // Whether the step's command releases, when the rule below does not say.
    std::optional<bool> releaseComes_;
    // The reports seen written when they were offered again, and when.
    std::map<std::filesystem::path, std::filesystem::file_time_type> reportsWritten_;
    // The bundle the step's Abort Bundle aborts.
    std::optional<int32_t> abortOf_;
    bool trace_ = envNumber("QUARNEL_SEQUENCE_TRACE", 0) != 0;
    bool releaseAsked_ = false;   // the step asked for a release
    bool releasedFirst_ = false;  // ... which the model has made before the step's own work
    Model model_;
    std::ostringstream log_;
};

TEST(EditorSequence, RandomSequencesOfARegistrarsActionsKeepTheStoresAsTheModelSays)
{
    const auto first = static_cast<uint32_t>(envNumber("QUARNEL_SEQUENCE_SEED", 1));
    const int steps = static_cast<int>(envNumber("QUARNEL_SEQUENCE_STEPS", 60));
    const int64_t seconds = envNumber("QUARNEL_SEQUENCE_SECONDS", 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // QUARNEL_SEQUENCE_KEEP_GOING=1: a failing sequence does not end the run
    // (each stops at its first failure); the failing seeds are listed.
    const bool keepGoing = envNumber("QUARNEL_SEQUENCE_KEEP_GOING", 0) != 0;
    uint32_t seed = first;
    int sequences = 0;
    std::string failing;
    quarnel::test::installFaultVfs();
    FailureTally tally;
    do {
        for (int i = 0; i < 4; ++i, ++seed, ++sequences) {
            const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            Sequence(seed, steps, tally).run();
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before)
                failing += " " + std::to_string(seed);
            if (::testing::Test::HasFailure() && !keepGoing) {
                std::printf("%s", tally.text().c_str());
                return;
            }
        }
    } while (std::chrono::steady_clock::now() < end);
    RecordProperty("sequences", sequences);
    std::printf("%d sequences, seeds %u to %u; failing:%s\n%s", sequences, first, seed - 1,
                failing.empty() ? " none" : failing.c_str(), tally.text().c_str());
}

// Seeds whose sequences showed a fault, each run again on every test run
// (with the steps and failures of the long run's defaults).
TEST(EditorSequence, TheSeedsThatShowedFaultsNowKeepTheStoresAsTheModelSays)
{
    const struct {
        uint32_t seed;
        const char* showed;
    } seeds[] = {
        {671136372, "a Hold whose event the tracking file refused: the abstract held, its event never written"},
        {671136518, "a Reject whose event the tracking file refused: the abstract rejected, its event never written"},
        {671136582, "the same, the release then at the end of the sequence"},
        {671136583, "the same, after a Reject, Un-reject and Reject again"},
        {671136588, "Select Held Abstracts after the store had emptied: no abstract shown, In Process left at 0"},
        {671136594, "a Release refused while a take-in's edits had not run, which the model took for a release; "
                    "then the first edit run, its last commit refused by a full disk, left erring abstracts "
                    "releasable without a word"},
        {987654490, "a Resume that settled a cut Hold All's abstracts on their way and released the bundle left "
                    "due, which the model did not expect"},
        {671136420, "a take-in cut at its registration by the in-process store, then Select Held Abstracts pulled "
                    "beside it and the release was refused for the take-in"},
        {31371, "a Release refused by a link in place of its release file: the tab greyed Abort while the file "
                "could not be read, and kept it greyed once the link was gone"},
        {55645, "a Release refused by a lasting link in place of its release file, after some of its abstracts "
                "had been released: Abort could not be told from the file although their events showed them gone"},
        {777128, "a Release meeting a lasting full disk: the tab set while the stores could not be read"},
        {880136, "a Release cut by an I/O error, finished by the start after the next command ended the program: "
                 "the model read the marks of the abstracts it released after they had left"},
        {424242045, "a Release cut after its moment by a full disk, then Open New Bundle: the new bundle was taken "
                    "in over the cut bundle's end; its end (summary, reports) now comes first"},
        {1618034101, "a Reject All cut by an I/O error after its first abstract, whose record type the registrar "
                     "had changed, had left the store: the rejection, finished by walking RejAbs.BUN by the record "
                     "types, never found it, and its reject event was lost"},
        {1618034045, "the last abstract rejected while the tracking file failed: the release, refused for the "
                     "reject event that waited, was followed by \"All the Abstracts have been disposed of.\", and "
                     "the model took the release for done"},
        {299792547, "the last abstract rejected, its release cut by the store's commit once the abstract was in "
                    "RejAbs.BUN: the box said it would go out at the next Release, and the model did not take it "
                    "for on its way"},
        {299792682, "a pull that ended the program on a full edits database, then a start: the test's start did "
                    "not read the store's held mode as the program's start does, so the tab offered Abort Bundle "
                    "for pulled-back abstracts"},
        {31415046, "a Mark for Release that ended the program once its mark was stored (the edits run on the "
                   "next abstract failing), with a cut release the start then finished: the model took the "
                   "abstract for unmarked"},
        {16180162, "a Resume whose run of the edits stopped on a full disk after Mark All: the run had written "
                   "the marked abstracts' counts before clearing them again, so the start's release took none of "
                   "them while their edit results said marked"},
        {11235323, "a Mark for Release whose edit results could not be put back, then Unmark: its gate put them "
                   "back, but the editor's header still said RELEASED"},
        {62831028, "a Hold that ended the program before the abstract was held, with a cut release the start "
                   "then finished: the model had the abstract held, not released by the start"},
        {86420004, "a Hold All cut between its two stores, then a Resume whose own failure struck while it "
                   "finished the batch: refused saying so, it left the batch on its way, which the model took for "
                   "a command that had not settled it"},
        {577215847, "a Hold All for the registrar's own user, the pull back, then Mark All: the model kept the "
                    "stored failures the abstracts had before the hold, which left the edits database with the "
                    "bundle's end, and took a passing abstract without any for marked"},
        {2718200102, "a pull cut by a full tracking file, which ended the program, finished by the start: the "
                     "model read the pulled abstracts' stored failures before Resume's run of the edits had stored "
                     "them, and took an erring abstract Mark All marked for one without any"},
    };
    quarnel::test::installFaultVfs();
    FailureTally tally;
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.showed);
        Sequence(s.seed, 60, tally).run();
    }
}

} // namespace
} // namespace quarnel::intake::test

