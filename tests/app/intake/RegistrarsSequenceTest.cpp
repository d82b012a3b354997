// Seeded random sequences of two registrars' work, each step checked against
// a model of what the registrars' actions make of every abstract, written
// from what the commands are to do, not from the program's own road:
//
//  - where each abstract is: in process for a registrar, set aside in a
//    registrar's store (held for someone, or to be rejected) until the
//    release, in the shared held store for a registrar, in a release file,
//    or in RejAbs.BUN; exactly one place, always;
//  - whether it is marked for release, which the registrar's screen shows
//    (the RELEASED caption and the marked counter read the registrar's
//    stored failures) exactly when a release takes it in spite of errors;
//  - every stored failure still stored or accumulated once (nothing dropped
//    without being copied, nothing copied twice), those of abstracts at work
//    never taken by another registrar's end of a bundle;
//  - the edit reports offered at every end of a bundle but the release of
//    pulled-back abstracts.
//
// The registrars TST and OTH share one installation (an SQLite tracking
// file), or work on two workstations sharing a tracking database on the
// server. A step is one registrar's command; between steps the registrar at
// work changes. Now and then a step runs in a child process killed at a
// drawn database call; the next start (the same registrar logging in again)
// must then leave the command done or not done (the registrar then gives it
// again), never anything in between.
//
// On the server, TST may go on at OTH's workstation after a stop, with a
// store of his own there, and come back later: the stopped workstation's
// store is not looked at meanwhile, and the abstracts the stopped command
// was moving are unsettled until its next start. Whatever TST (or OTH) did
// elsewhere meanwhile, that start must leave each of them in one place: the
// place the command was to put it, or, for one that went through the held
// store, the store of the registrar who pulled it back; a command found not
// done is given again.
//
// QUARNEL_SEQUENCE_SEED picks the first seed, QUARNEL_SEQUENCE_STEPS the
// steps of a sequence and QUARNEL_SEQUENCE_SECONDS, when set, runs sequence
// after sequence for that long (scripts/sequences). A failure names the seed
// and the step; QUARNEL_SEQUENCE_TRACE=1 prints every step.
#include "AppSession.h"
#include "CommandFailures.h"
#include "CrashPoints.h"
#include "DemoBundles.h"
#include "IniFile.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "IntakeFixture.h"
#include "NAACCRLayout.h"
#include "QuarnelIni.h"
#include "ReferenceNumber.h"
#include "RunEditsScr.h"
#include "StoredFailures.h"
#include "clsUser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

constexpr size_t kRecordBytes = 6694;

int64_t envNumber(const char* name, int64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}

std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One abstract as the model has it.
struct Abstract {
    std::string place;       // "in process U", "set aside H U", "set aside R U", "held for U", "released", "rejected"
    std::string heldFor;     // set aside H: for whom
    bool marked = false;     // marked for release by the registrar whose store holds it
    bool erring = false;     // fails an edit (its record never changes here)
};

using Model = std::map<int32_t, Abstract>;

std::string inProcessOf(const std::string& user) { return "in process " + user; }

// A registrar at a workstation (installation); the store there is named by
// `label` in the model's places.
struct Registrar {
    std::string user;
    const shell::test::ShellInstallation* inst;
    std::string label;
};

// The program of the registrar at work, as it runs after a login: the
// session, its end of a bundle, and the editor's error list for the abstract
// on screen (the count of its failures still to fix).
class Program : public HeadlessEnd {
public:
    explicit Program(std::unique_ptr<HeadlessProgram> h) : HeadlessEnd(*h->s), h_(std::move(h)) {}
    shell::AppSession& s() { return *h_->s; }
    int32_t errorListCount() override
    {
        const int32_t id = inprocess::referenceNumberOrZero(s().gCurrentRecord);
        return inprocess::StoredFailures(*s().gEditDB, s().gUserId).unfixedOf(id);
    }

private:
    std::unique_ptr<HeadlessProgram> h_;
};

// One registrar's command, with what it works on chosen beforehand, so that
// it can be given again.
struct Command {
    enum Kind { TakeIn, Pull, Mark, MarkAll, Unmark, Hold, Reject, TakeBackHeld, TakeBackRejected, HoldAll, RejectAll,
                Release, Exit };
    explicit Command(Kind k, int32_t abstract = 0, std::string forWhom = {}, std::string bundleFile = {})
        : kind(k), id(abstract), other(std::move(forWhom)), file(std::move(bundleFile))
    {
    }
    Kind kind;
    int32_t id;          // Mark, Hold, Reject: the abstract
    std::string other;   // Hold, HoldAll: for whom
    std::string file;    // TakeIn: the bundle's file
    std::string name() const
    {
        static const char* const names[] = {"the take-in", "Select Held Abstracts", "Mark for Release", "Mark All",
                                            "Unmark", "Hold", "Reject", "Un-hold", "Un-reject", "Hold All",
                                            "Reject All", "Release", "release at exit"};
        return names[kind];
    }
    std::string text() const
    {
        std::string t = name();
        if (id)
            t += " " + std::to_string(id);
        if (!other.empty())
            t += " for " + other;
        return t;
    }
};

class Sequence {
public:
    Sequence(DbProvider provider, uint32_t seed, int steps, FailureTally& tally)
        : provider_(provider), rng_(seed), seed_(seed), steps_(steps), tally_(tally)
    {
    }

    void run()
    {
        shell::test::ShellInstallation first(provider_);
        std::unique_ptr<shell::test::ShellInstallation> second;
        {
            HeadlessProgram h(first);
            addUser(*h.s, "OTH", "Other Registrar");
            records_ = setup::demoBundleFileRecords('A');
        }
        registrars_ = {{"TST", &first, "TST"}, {"OTH", &first, "OTH"}};
        if (provider_ == DbProvider::PostgreSQL) {
            // A second workstation on the same tracking database: an
            // installation of its own for OTH.
            second = std::make_unique<shell::test::ShellInstallation>(DbProvider::SQLite);
            IniFile ini = IniFile::load(first.ini());
            const std::string tracking = ini.value(inikeys::TrackingDbConnectionString.section,
                                                   inikeys::TrackingDbConnectionString.key);
            IniFile other = IniFile::load(second->ini());
            other.setValue(inikeys::TrackingDbConnectionString.section, inikeys::TrackingDbConnectionString.key,
                           tracking);
            other.save(second->ini());
            registrars_[1].inst = second.get();
            // TST's seat at the second workstation, for when he goes on there.
            registrars_.push_back({"TST", second.get(), "TST at B"});
        }
        for (step_ = 1; step_ <= steps_ && !failed(); ++step_) {
            if (chance(25))
                at_ = at_ == 1 ? (moved_ ? 2 : 0) : 1;
            if (moved_ && at_ == 2 && chance(20)) {
                log_.str("");
                log_ << "TST comes back to his workstation";
                comeBack();
                if (trace_)
                    std::fprintf(stderr, "seed %u step %d: %s\n", seed_, step_, log_.str().c_str());
                check();
                continue;
            }
            // The registrar's program, started when he sits down: what its
            // start finishes is in the model before he chooses a command.
            program();
            const std::optional<Command> c = choose();
            if (!c)
                continue;
            log_.str("");
            log_ << registrar().label << ": " << c->text();
            if (chance(15))
                killedSomewhere(*c);
            else if (chance(failPercent_))
                failedSomewhere(*c);
            else
                give(*c);
            if (trace_)
                std::fprintf(stderr, "seed %u step %d: %s\n", seed_, step_, log_.str().c_str());
            check();
        }
        if (moved_ && !failed()) {
            log_.str("");
            log_ << "TST comes back to his workstation at the end";
            comeBack();
            check();
        }
        releaseAtTheEnd();
        program_.reset();
    }

private:
    // Whether this sequence has failed (others before it may have).
    bool failed() const
    {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failuresBefore_;
    }
    int pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    const Registrar& registrar() const { return registrars_[static_cast<size_t>(at_)]; }
    std::string where() const
    {
        std::ostringstream o;
        o << quarnel::test::providerName(provider_) << ", seed " << seed_ << ", step " << step_ << " (" << log_.str()
          << ")";
        return o.str();
    }

    // The registrar at work, logged in (the start's recovery run first).
    Program& program()
    {
        if (!program_ || programSeat_ != at_) {
            program_.reset();
            // A Hold All or Reject All that emptied the store but did not
            // reach its release is released by the start, as the command's
            // box says.
            const fs::path notes = registrar().inst->root() / "InProcess" / registrar().user;
            const bool wholeNoted = disposition::readWholeDispositionNote(notes).whole();
            auto h = std::make_unique<HeadlessProgram>(*registrar().inst, registrar().user);
            program_ = std::make_unique<Program>(std::move(h));
            programSeat_ = at_;
            // As the program's start: the store says whether it holds
            // pulled-back abstracts before the start finishes anything.
            program_->s().gHeldMode =
                shell::InProcessStore(program_->s().stores(), program_->s().inProcess()).GetAbstractsStatus();
            program_->recoverAtStart();
            onTheirWay_.erase(registrar().label);   // the start settles them
            if (wholeNoted && !disposition::readWholeDispositionNote(notes).whole() &&
                inProcessIds(*program_->s().gInProcessDB).empty() &&
                inprocess::InProcessTables(*program_->s().gInProcessDB).setAsideCount() == 0)
                released(model_, registrar().label);
            knowPending();
            // Resume In-Process: the store says again whether it holds
            // pulled-back abstracts (the start may have ended its bundle).
            program_->s().gHeldMode = shell::InProcessStore(program_->s().stores(), program_->s().inProcess()).GetAbstractsStatus();
        }
        return *program_;
    }

    std::vector<int32_t> ofPlace(const std::string& place) const
    {
        std::vector<int32_t> ids;
        for (const auto& [id, a] : model_)
            if (a.place == place)
                ids.push_back(id);
        return ids;
    }
    bool storeEmpty(const std::string& label) const
    {
        for (const auto& [id, a] : model_)
            if (a.place == inProcessOf(label) || a.place == "set aside H " + label || a.place == "set aside R " + label)
                return false;
        return true;
    }
    // Whether the place is in the store of a seat whose workstation has not
    // started since its registrar was stopped there.
    bool awaited(const std::string& place) const
    {
        if (!moved_)
            return false;
        const std::string& label = registrars_[0].label;
        return place == inProcessOf(label) || place == "set aside H " + label || place == "set aside R " + label;
    }

    // A command the registrar at work can give now.
    std::optional<Command> choose()
    {
        const std::string& u = registrar().user;
        const std::string& label = registrar().label;
        const std::string other = u == "TST" ? "OTH" : "TST";
        const std::vector<int32_t> inProcess = ofPlace(inProcessOf(label));
        if (storeEmpty(label)) {
            if (!ofPlace("held for " + u).empty() && chance(60))
                return Command{Command::Pull};
            return Command{Command::TakeIn, 0, {}, "S" + std::to_string(step_) + ".DAT"};
        }
        const int32_t any = inProcess.empty() ? 0 : inProcess[static_cast<size_t>(pick(static_cast<int>(inProcess.size())))];
        const std::string forWhom = chance(50) ? other : u;
        switch (pick(12)) {
        case 0:
        case 1: return any ? std::optional<Command>(Command{Command::Mark, any}) : std::nullopt;
        case 2: return any ? std::optional<Command>(Command{Command::MarkAll}) : std::nullopt;
        case 3: return Command{Command::Unmark};
        case 4: return any ? std::optional<Command>(Command{Command::Hold, any, forWhom}) : std::nullopt;
        case 5: return any ? std::optional<Command>(Command{Command::Reject, any}) : std::nullopt;
        case 6: return Command{Command::TakeBackHeld};
        case 7: return Command{Command::TakeBackRejected};
        case 8: return any && chance(40) ? std::optional<Command>(Command{Command::HoldAll, 0, forWhom}) : std::nullopt;
        case 9: return any && chance(30) ? std::optional<Command>(Command{Command::RejectAll}) : std::nullopt;
        case 10: return Command{Command::Release};
        default: return chance(30) ? std::optional<Command>(Command{Command::Exit}) : std::nullopt;
        }
    }

    // A bundle of a few demo abstracts, some erring, some clean, shuffled.
    std::string bundleText()
    {
        std::vector<std::string> records = records_;
        std::shuffle(records.begin(), records.end(), rng_);
        records.resize(static_cast<size_t>(2 + pick(4)));
        std::string text;
        for (const std::string& r : records)
            text += r + "\r\n";
        return text;
    }

    // ---- what the commands make of the abstracts

    // The release: set-aside abstracts go to the held store and RejAbs.BUN,
    // marked and passing ones into the release file; true when the store is
    // then empty (the end of the bundle).
    bool released(Model& m, const std::string& label)
    {
        for (auto& [id, a] : m) {
            if (a.place == "set aside H " + label)
                a = {"held for " + a.heldFor, {}, false, a.erring};
            else if (a.place == "set aside R " + label)
                a = {"rejected", {}, false, a.erring};
            else if (a.place == inProcessOf(label) && (a.marked || !a.erring))
                a = {"released", {}, false, a.erring};
        }
        return std::none_of(m.begin(), m.end(), [&](const auto& e) { return e.second.place == inProcessOf(label); });
    }

    // The model after the command; `ended` says whether it ends a bundle.
    Model done(const Command& c, bool& ended)
    {
        Model m = model_;
        const std::string& u = registrar().label;
        const std::string& user = registrar().user;
        ended = false;
        switch (c.kind) {
        case Command::TakeIn: break;   // the new abstracts are added when their numbers are known
        case Command::Pull:
            for (auto& [id, a] : m)
                if (a.place == "held for " + user && !unsettled_.count(id))
                    a = {inProcessOf(u), {}, false, a.erring};
            break;
        case Command::Mark: m[c.id].marked = true; break;
        case Command::MarkAll:
            for (auto& [id, a] : m)
                if (a.place == inProcessOf(u))
                    a.marked = true;
            break;
        case Command::Unmark:
            for (auto& [id, a] : m)
                if (a.place == inProcessOf(u))
                    a.marked = false;
            break;
        case Command::Hold: m[c.id] = {"set aside H " + u, c.other, false, m[c.id].erring}; break;
        case Command::Reject: m[c.id] = {"set aside R " + u, {}, false, m[c.id].erring}; break;
        case Command::TakeBackHeld:
        case Command::TakeBackRejected:
            for (auto& [id, a] : m)
                if (a.place == std::string("set aside ") + (c.kind == Command::TakeBackHeld ? "H " : "R ") + u)
                    a = {inProcessOf(u), {}, false, a.erring};
            break;
        case Command::HoldAll:
        case Command::RejectAll:
            for (auto& [id, a] : m)
                if (a.place == inProcessOf(u))
                    a = {c.kind == Command::HoldAll ? "held for " + c.other : std::string("rejected"), {}, false,
                         a.erring};
            ended = released(m, u);
            break;
        case Command::Release:
        case Command::Exit: ended = released(m, u); break;
        }
        return m;
    }

    // ---- the program given the command

    void act(Program& p, const Command& c)
    {
        shell::AppSession& s = p.s();
        ModSystem& mod = p.mod();
        const auto show = [&](int32_t id) { s.gCurrentRecord = shell::InProcessStore(s.stores(), s.inProcess()).pullAbstract(id); };
        switch (c.kind) {
        case Command::TakeIn:
            std::ofstream(fs::path(s.gCurrentUser->RawAbsDir()) / c.file, std::ios::binary) << bundle_;
            // As the window's command: what an earlier command left is
            // finished first (an end of a bundle left at its reports).
            if (!mod.dispositions().allows(disposition::Command::TakeIn) || !p.end().finishLeftOver())
                break;
            takeIn(s, c.file);
            break;
        case Command::Pull: {
            if (!mod.dispositions().allows(disposition::Command::Pull) || !p.end().finishLeftOver())
                break;
            const std::vector<int32_t> ids = heldIdsFor(*s.gTrackDB, s.gUserId);
            mod.held().MoveAbstractsFromHeldToInProc(ids);
            // The edit run that starts the editing is the test's own here:
            // a failure armed for the command is over before it.
            if (commandOver_)
                commandOver_();
            pulledEdits(s);
            break;
        }
        case Command::Mark: show(c.id); mod.marks().ReleaseAbstract(); break;
        case Command::MarkAll: mod.marks().ReleaseAllAbstract(); break;
        case Command::Unmark: mod.marks().UndoReleaseAllAbstract(); break;
        case Command::Hold: show(c.id); mod.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, c.other); break;
        case Command::Reject: show(c.id); mod.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, ""); break;
        case Command::TakeBackHeld: mod.setAside().UnHoldAllAbstracts(inprocess::SetAsideStatus::Held); break;
        case Command::TakeBackRejected: mod.setAside().UnHoldAllAbstracts(inprocess::SetAsideStatus::Rejected); break;
        case Command::HoldAll:
            if (mod.held().HoldAllAbstracts(c.other))
                p.end().release(ReleaseRequest::HoldAll);
            break;
        case Command::RejectAll:
            if (mod.rejected().RejectAllAbstracts())
                p.end().release(ReleaseRequest::RejectAll);
            break;
        case Command::Release: p.end().release(ReleaseRequest::Release); break;
        case Command::Exit: p.end().release(ReleaseRequest::Exit); break;
        }
    }

    // The start of editing after a pull: the edits run over the store, and a
    // pulled abstract's count is kept only when it was held without errors.
    static void pulledEdits(shell::AppSession& s)
    {
        struct NoWindow : editruns::RunEditsProgress {
            int32_t percent = 0;
            void Show() override {}
            void SetEditSetName(const std::string&) override {}
            int32_t Percent() const override { return percent; }
            void SetPercent(int32_t v) override { percent = v; }
            void BringToFront() override {}
            void Unload() override {}
        } progress;
        editruns::EditRunSession run;
        editruns::EditRuns runs(s.stores(), s.inProcess(), s.editSettings(), s.objects(), run);
        runs.InitEditsEngine();
        editruns::RunEditsScr(runs, true, progress);
        s.gHeldMode = true;
    }

    // The new abstracts of a take-in join the model, erring as their first
    // run found them.
    // (Those of a take-in whose first edit run has not run yet say nothing
    // by their count: they are known once it has run.)
    void takenIn()
    {
        Connection& in = *program().s().gInProcessDB;
        const bool due = editsDue();
        for (int32_t id : inProcessIds(in))
            if (!model_.count(id)) {
                model_[id] = {inProcessOf(registrar().label), {}, false, editsError(in, id) != 0};
                if (due)
                    editsPending_.insert(id);
            }
        knowPending();
    }

    bool editsDue()
    {
        const fs::path notes = disposition::inProcessFolder(program().s().stores());
        return !disposition::readIntakeNote(notes, disposition::notesInstallation(program().s().objects())).absent() ||
               disposition::processingDue(notes);
    }

    // The abstracts of the registrar at work whose first edit run has run
    // since they were taken in: erring as it found them.
    void knowPending()
    {
        if (editsPending_.empty() || editsDue())
            return;
        Connection& in = *program().s().gInProcessDB;
        for (auto it = editsPending_.begin(); it != editsPending_.end();) {
            const auto a = model_.find(*it);
            if (a != model_.end() && a->second.place == inProcessOf(registrar().label) && inProcessRows(in, *it)) {
                a->second.erring = editsError(in, *it) != 0;
                it = editsPending_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void give(const Command& c)
    {
        onTheirWay_.erase(registrar().label);
        knowPending();
        if (c.kind == Command::TakeIn)
            bundle_ = bundleText();
        bool ended = false;
        const Model after = done(c, ended);
        const bool held = heldMode_[registrar().label];
        // An end of a bundle a failed command left (at its reports, its
        // release cut short, or the release of a Hold All or Reject All not
        // yet done) is finished by the next command that finishes it (a
        // take-in or a pull before their own work), with its offer.
        const std::filesystem::path notes = disposition::inProcessFolder(program().s().stores());
        const NoteRead<BundleEnding> left = readBundleEnding(notes);
        const bool endWaits = (left.whole() && !left->heldMode) ||
                              (disposition::readWholeDispositionNote(notes).whole() && !held);
        ScriptedMessageBox boxes;
        act(program(), c);
        if (trace_)
            for (const MessageBoxRequest& b : boxes.shown())
                std::fprintf(stderr, "  box: %s\n", b.text.c_str());
        if (c.kind == Command::TakeIn) {
            takenIn();
            heldMode_[registrar().label] = false;
            return;
        }
        model_ = after;
        if (c.kind == Command::Pull)
            heldMode_[registrar().label] = true;
        int offers = 0;
        for (const MessageBoxRequest& b : boxes.shown())
            offers += b.text == kReportOffer;
        const int expected = ended && !held ? 1 : 0;
        if (offers != expected && !(endWaits && offers == expected + 1)) {
            std::string said;
            for (const MessageBoxRequest& b : boxes.shown())
                said += "\n  box: " + b.text;
            ADD_FAILURE() << where() << ": the reports were offered " << offers << " times; the end of the bundle "
                          << (ended ? held ? "in held mode offers them none" : "offers them once" : "has not come")
                          << said;
        }
    }

    // The command given in a child killed at a drawn database call; the
    // registrar then logs in again and, when the command is not done, gives
    // it again.
    void killedSomewhere(const Command& c)
    {
        onTheirWay_.erase(registrar().label);
        knowPending();
        if (c.kind == Command::TakeIn)
            cutBundle_ = bundle_ = bundleText();
        const long n = 1 + pick(60);
        log_ << ", killed at call " << n;
        program_.reset();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            long calls = 0;
            setCrashPointHook([&](const CrashPoint& p) {
                if (p.connection && ++calls == n)
                    std::raise(SIGKILL);
            });
            try {
                ScriptedMessageBox boxes;
                act(program(), c);
            } catch (...) {
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        bool ended = false;
        Model after = done(c, ended);
        if (registrars_.size() > 2 && at_ == 0 && !moved_ && chance(40)) {
            // TST goes on at the other workstation; this one's start waits.
            log_ << ", TST goes on at the other workstation";
            moved_ = true;
            cut_ = c;
            before_ = model_;
            after_ = after;
            unsettled_.clear();
            for (const auto& [id, a] : after)
                if (!before_.count(id) || before_.at(id).place != a.place)
                    unsettled_.insert(id);
            at_ = 2;
            return;
        }
        ScriptedMessageBox boxes;
        const auto placesOf = [](const Model& m) {
            std::map<int32_t, std::string> places;
            for (const auto& [id, a] : m)
                places[id] = a.place;
            return places;
        };
        const std::map<int32_t, std::string> beforeTheStart = placesOf(model_);
        program();   // the next start
        // A start that released what a cut Hold All or Reject All left due
        // moved abstracts: the command given again starts from there.
        if (placesOf(model_) != beforeTheStart)
            after = done(c, ended);
        if (c.kind == Command::TakeIn) {
            // Completed or undone: an undone take-in leaves its file to be
            // taken in again.
            if (fs::exists(fs::path(program().s().gCurrentUser->RawAbsDir()) / c.file))
                act(program(), c);
            takenIn();
            heldMode_[registrar().label] = false;
            return;
        }
        if (!differs(after).empty()) {
            log_ << ", given again";
            act(program(), c);
        }
        model_ = after;
        if (c.kind == Command::Pull)
            heldMode_[registrar().label] = true;
    }

    // The command given with a failure armed at a drawn write or statement (a
    // failing or full disk under the registrar's databases or the tracking
    // file, RejAbs.BUN or a release file refused, on the server its
    // connection lost); the cause is then mended and the registrar goes on,
    // in the same program unless a fatal report ended it. Each abstract the
    // command moved is where the command puts it or where it was; one on its
    // way, in both, is left for the next command (or start) to settle.
    void failedSomewhere(const Command& c)
    {
        knowPending();
        if (c.kind == Command::TakeIn)
            bundle_ = bundleText();
        bool ended = false;
        const Model before = model_;
        const Model after = done(c, ended);
        std::vector<FailureKind> kinds = {FailureKind::IoError, FailureKind::DiskFull, FailureKind::RejectedFileRefused,
                                          FailureKind::ReleaseFileRefused};
        if (provider_ == DbProvider::PostgreSQL)
            kinds.push_back(FailureKind::ServerLost);
        const FailureKind kind = kinds[static_cast<size_t>(pick(static_cast<int>(kinds.size())))];
        const bool disk = kind == FailureKind::IoError || kind == FailureKind::DiskFull;
        unsigned files = 0;
        const unsigned tracking = provider_ == DbProvider::SQLite ? quarnel::test::kTrackingFile : 0u;
        while (!files)
            files = (chance(50) ? quarnel::test::kInProcessFile : 0u) | (chance(50) ? quarnel::test::kEditsFile : 0u) |
                    (chance(50) ? tracking : 0u);
        bool fatal = false, told = false, struck = false;
        {
            ScriptedMessageBox boxes;
            Program& p = program();
            CommandFailure failure(p.s(), kind, disk ? 1 + pick(40) : 1 + pick(300), chance(50), files);
            // The take-in's first edit run here is the test's own (the
            // program's processing after intake is the editor's): the disk
            // fails the take-in proper only.
            if (c.kind == Command::TakeIn && disk)
                setCrashPointHook([](const CrashPoint& point) {
                    if (point.name && std::string(point.name) == "intake-registered-abstracts")
                        quarnel::test::disarmFaults();
                });
            commandOver_ = [&failure] { failure.mend(); };
            try {
                act(p, c);
            } catch (const FatalReport&) {
                fatal = true;   // its box is shown: the program ends
                commandOver_ = {};
            } catch (const std::exception& e) {
                commandOver_ = {};
                failure.mend();
                ADD_FAILURE() << where() << " [" << failure.what() << "]: a failure escaped the command: " << e.what();
                return;
            }
            if (trace_)
                for (const MessageBoxRequest& b : boxes.shown())
                    std::fprintf(stderr, "  box: %s\n", b.text.c_str());
            commandOver_ = {};
            failure.mend();
            struck = failure.struck();
            for (const MessageBoxRequest& b : boxes.shown())
                told = told || !ordinaryBox(b);
            log_ << " [" << failure.what() << "]" << (fatal ? ", the program ends" : "");
        }
        tally_.add(c.name(), struck, told, fatal);
        if (fatal) {
            program_.reset();   // the registrar starts it again
            if (c.kind == Command::Pull)
                pulledEdits(program().s());   // Resume In-Process after the pull finished at the start
        }
        if (c.kind == Command::TakeIn) {
            // A take-in that did not finish says to start Quarnel again.
            if (!disposition::readIntakeNote(disposition::inProcessFolder(program().s().stores()),
                                              disposition::notesInstallation(program().s().objects()))
                     .absent()) {
                log_ << ", started again";
                program_.reset();
            }
            takenIn();
            heldMode_[registrar().label] = false;
            return;
        }
        // Each abstract where the command put it, or where it was.
        const auto now = placesNow();
        // Those on their way before stay so while the failure kept the
        // command's gate from settling them (they are still in both places).
        const std::set<int32_t> wereOnTheirWay = onTheirWay_[registrar().label];
        onTheirWay_.erase(registrar().label);
        model_ = after;
        for (auto& [id, a] : model_) {
            const auto found = now.find(id);
            const auto was = before.find(id);
            if (found == now.end() || was == before.end() || unsettled_.count(id))
                continue;
            const auto has = [&](const std::string& place) {
                return std::find(found->second.begin(), found->second.end(), place) != found->second.end();
            };
            if (!has(a.place) && has(was->second.place))
                a = was->second;
            if (found->second.size() == 2 && has(a.place) &&
                (wereOnTheirWay.count(id) || (has(was->second.place) && a.place != was->second.place)))
                onTheirWay_[registrar().label].insert(id);
        }
        // A mark stands on the stored failures (what the screen shows);
        // while a failed disposition's note says they wait to be put back
        // (the next command does so first), the marks are as they were.
        shell::AppSession& s = program().s();
        inprocess::StoredFailures failures(*s.gEditDB, s.gUserId);
        const bool marksWait = disposition::readDispositionNote(disposition::inProcessFolder(s.stores())).whole();
        for (auto& [id, a] : model_)
            if (a.place == inProcessOf(registrar().label)) {
                const auto was = before.find(id);
                a.marked = marksWait && was != before.end() ? was->second.marked : failures.markedForRelease(id);
            }
        if (c.kind == Command::Pull && std::any_of(model_.begin(), model_.end(), [&](const auto& e) {
                return e.second.place == inProcessOf(registrar().label);
            }))
            heldMode_[registrar().label] = true;
        // A release that did not finish says to press Release again (or to
        // start again): the registrar does so at once.
        const NoteRead<BundleEnding> ending = readBundleEnding(disposition::inProcessFolder(program().s().stores()));
        if (ending.whole() && ending->stage == EndStage::Release) {
            log_ << ", then Release again";
            give(Command{Command::Release});
        }
    }

    // The end of a sequence: each registrar starts the program at each of
    // his workstations and releases what is left; no release stands there
    // afterwards that can never finish.
    void releaseAtTheEnd()
    {
        if (failed())
            return;
        for (size_t seat = 0; seat < registrars_.size(); ++seat) {
            at_ = static_cast<int>(seat);
            program_.reset();
            ScriptedMessageBox boxes;
            Program& p = program();
            // Release, as the window offers it: with anything in the store.
            if (!inprocess::InProcessTables(*p.s().gInProcessDB).isEmpty() ||
                inprocess::InProcessTables(*p.s().gInProcessDB).setAsideCount() > 0)
                p.end().release(ReleaseRequest::Release);
            if (fs::exists(disposition::inProcessFolder(p.s().stores()) / "Release.pending")) {
                program_.reset();
                program();
                if (fs::exists(disposition::inProcessFolder(program().s().stores()) / "Release.pending")) {
                    std::string said = "\n  note: " + fileText(disposition::inProcessFolder(program().s().stores()) /
                                                                "Release.pending");
                    for (const MessageBoxRequest& b : boxes.shown())
                        said += "\n  box: " + b.text;
                    ADD_FAILURE() << quarnel::test::providerName(provider_) << ", seed " << seed_ << ", at the end, "
                                  << registrars_[seat].label << ": a release stands that Release and the next start "
                                  << "did not finish" << said;
                }
            }
            if (repeatedEvents(*program().s().gTrackDB, "Relase Abstract") != 0)
                ADD_FAILURE() << quarnel::test::providerName(provider_) << ", seed " << seed_
                              << ", at the end: an abstract has its release event twice";
        }
    }

    // TST back at his own workstation, whose start finishes what the stop
    // left: each abstract the command was moving ends in one place, the one
    // the command gives it or, for one that went through the held store, the
    // store of whoever pulled it back meanwhile. A command found not done is
    // given again.
    void comeBack()
    {
        moved_ = false;
        at_ = 0;
        ScriptedMessageBox boxes;
        program();   // the start
        const Command& c = cut_;
        if (c.kind == Command::TakeIn) {
            bundle_ = cutBundle_;
            if (fs::exists(fs::path(program().s().gCurrentUser->RawAbsDir()) / c.file))
                act(program(), c);
            takenIn();
            heldMode_[registrar().label] = false;
            return;
        }
        const auto observed = [&](int32_t id) {
            const auto now = placesNow();
            const auto found = now.find(id);
            return found == now.end() ? std::vector<std::string>{} : found->second;
        };
        bool notDone = false;
        for (int32_t id : unsettled_) {
            const std::string was = before_.count(id) ? before_.at(id).place : std::string();
            if (observed(id) == std::vector<std::string>{was})
                notDone = true;
        }
        if (notDone) {
            log_ << ", given again";
            act(program(), c);
            // Given again, the command works on the stores as they are now:
            // a pull takes every abstract held for the registrar now, those
            // a colleague held for him since the stop included.
            if (c.kind == Command::Pull) {
                bool ended = false;
                model_ = done(c, ended);
            }
        }
        // The stores of each registrar, by whoever pulls from the held store.
        const auto pulledBy = [&](const std::string& place, const std::string& is) {
            if (place.rfind("held for ", 0) != 0)
                return false;
            const std::string user = place.substr(9);
            for (const Registrar& r : registrars_)
                if (r.user == user && is == inProcessOf(r.label))
                    return true;
            return false;
        };
        for (int32_t id : unsettled_) {
            const std::vector<std::string> is = observed(id);
            const Abstract& a = after_.at(id);
            const std::string was = before_.count(id) ? before_.at(id).place : std::string();
            if (is.size() != 1) {
                std::string text;
                for (const std::string& p : is)
                    text += (text.empty() ? "" : " and ") + p;
                ADD_FAILURE() << where() << ": abstract " << id << " is " << (text.empty() ? "nowhere" : text)
                              << " once the stopped workstation has started";
                continue;
            }
            if (is.front() != a.place && !pulledBy(a.place, is.front()) && !pulledBy(was, is.front())) {
                ADD_FAILURE() << where() << ": abstract " << id << " is " << is.front() << "; the command puts it "
                              << a.place;
                continue;
            }
            if (is.front() == a.place)
                model_[id] = a;
            else
                model_[id] = {is.front(), {}, markedIn(is.front(), id), a.erring};
        }
        unsettled_.clear();
        if (c.kind == Command::Pull)
            heldMode_[registrar().label] = true;
    }


    // ---- the stores as they are

    // Whether the registrar whose store is `place` (in process there) has
    // the abstract marked, as that installation's edits database says: a
    // registrar may have marked it there since a stopped command left it
    // unsettled.
    bool markedIn(const std::string& place, int32_t id) const
    {
        for (const Registrar& r : registrars_)
            if (place == inProcessOf(r.label)) {
                auto edits = Connection::create();
                edits->setConnectionString(connectionStringFor((r.inst->root() / "Mdbs" / "QuarnEdits.mdb").string()));
                edits->open();
                return inprocess::StoredFailures(*edits, r.user).markedForRelease(id);
            }
        return false;
    }

    std::map<int32_t, std::vector<std::string>> placesNow()
    {
        std::map<int32_t, std::vector<std::string>> places;
        const auto records = [&](const fs::path& file, size_t slot, const char* place) {
            const std::string text = fileText(file);
            for (size_t at = 0; at + kRecordBytes <= text.size(); at += slot)
                places[inprocess::referenceNumberOrZero(text.substr(at, kRecordBytes))].push_back(place);
        };
        std::set<const shell::test::ShellInstallation*> seen;
        for (size_t seat = 0; seat < registrars_.size(); ++seat) {
            const Registrar& r = registrars_[seat];
            const fs::path store = r.inst->root() / "InProcess" / r.user / "Inproces.mdb";
            if (fs::exists(store) && !(moved_ && seat == 0)) {
                auto db = Connection::create();
                db->setConnectionString(connectionStringFor(store.string()));
                db->open();
                for (int32_t id : inProcessIds(*db))
                    places[id].push_back(inProcessOf(r.label));
                for (const auto& [id, status] : setAsideWithStatus(*db))
                    places[id].push_back("set aside " + status + " " + r.label);
            }
            if (!seen.insert(r.inst).second)
                continue;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(r.inst->root() / "Released", ec))
                records(e.path(), kRecordBytes + 2, "released");
            records(r.inst->root() / "RejectedAbstracts" / "RejAbs.BUN", kRecordBytes, "rejected");
        }
        for (const auto& [id, user] : heldWithUser(*program().s().gTrackDB))
            places[id].push_back("held for " + user);
        return places;
    }

    static std::map<int32_t, std::vector<std::string>> placesOf(const Model& m)
    {
        std::map<int32_t, std::vector<std::string>> places;
        for (const auto& [id, a] : m)
            places[id].push_back(a.place);
        return places;
    }

    // The first difference between the stores and `m` (the places of every
    // abstract, and what the registrar at work sees marked); "" when none.
    std::string differs(const Model& m)
    {
        std::ostringstream why;
        const auto now = placesNow();
        for (const auto& [id, where] : placesOf(m)) {
            if (unsettled_.count(id) || awaited(where.front()))
                continue;   // to be seen once the stopped workstation starts
            const auto found = now.find(id);
            const std::vector<std::string> is = found == now.end() ? std::vector<std::string>{} : found->second;
            if (onTheirWay(id) && is.size() == 2 &&
                std::find(is.begin(), is.end(), where.front()) != is.end())
                continue;   // left on its way by a failed command; the next command settles it
            if (is != where) {
                std::string text;
                for (const std::string& p : is)
                    text += (text.empty() ? "" : " and ") + p;
                const Abstract& a = m.at(id);
                why << "abstract " << id << " is " << (text.empty() ? "nowhere" : text) << "; the model has it "
                    << where.front() << (a.marked ? " (marked" : " (not marked") << (a.erring ? ", erring)" : ", passing)");
                if (is.size() == 1 && is.front() == inProcessOf(registrar().label))
                    why << "; the store counts " << editsError(*program().s().gInProcessDB, id) << " errors for it";
                return why.str();
            }
        }
        for (const auto& [id, is] : now)
            if (!m.count(id) && !moved_) {
                why << "abstract " << id << " is " << is.front() << ", but was never taken in";
                return why.str();
            }
        // What the registrar at work sees marked is what a release takes.
        shell::AppSession& s = program().s();
        inprocess::StoredFailures failures(*s.gEditDB, s.gUserId);
        // A failed disposition whose edit results could not be put back says
        // the next command puts them back first: until then they may differ.
        if (disposition::readDispositionNote(disposition::inProcessFolder(s.stores())).whole())
            return {};
        const std::vector<int32_t> ids = inProcessIds(*s.gInProcessDB);
        const std::set<int32_t> inStore(ids.begin(), ids.end());
        int32_t marked = 0;
        for (const auto& [id, a] : m) {
            if (onTheirWay(id) || unsettled_.count(id)) {
                // Left on its way, or moved by a stopped workstation's
                // command (and perhaps pulled back here since): as its
                // stored failures say, while it is in this store.
                marked += inStore.count(id) && failures.markedForRelease(id);
                continue;
            }
            if (a.place != inProcessOf(registrar().label))
                continue;
            const bool shown = failures.markedForRelease(id);
            const bool carries = a.marked && a.erring;   // a passing abstract has nothing to carry a mark
            marked += carries;
            if (shown != carries) {
                why << "abstract " << id << " is shown " << (shown ? "" : "not ") << "marked; the model has it "
                    << (a.marked ? "marked" : "not marked");
                return why.str();
            }
            // Its failures stay stored while it is at work, whoever else's
            // bundle ends meanwhile.
            if (a.erring && failures.dispositionsOf({id}).empty()) {
                why << "abstract " << id << " is in process erring with no stored failure";
                return why.str();
            }
        }
        const int32_t counter = failures.markedAbstracts(inStore);
        if (counter != marked) {
            why << "the marked counter says " << counter << ", the model " << marked;
            return why.str();
        }
        return {};
    }

    void check()
    {
        if (failed())
            return;
        if (const std::string why = differs(model_); !why.empty()) {
            ADD_FAILURE() << where() << ": " << why;
            return;
        }
        // The stopped workstation's accumulation may be cut between its
        // databases until it starts.
        if (moved_)
            return;
        shell::AppSession& s = program().s();
        // Every stored failure is stored still or accumulated once: the
        // rows ever stored on each workstation are those still stored plus
        // those accumulated.
        int64_t storedEver = 0, storedNow = 0, onTheirWay = 0;
        std::set<const shell::test::ShellInstallation*> seen;
        for (const Registrar& r : registrars_) {
            if (!seen.insert(r.inst).second)
                continue;
            auto edits = Connection::create();
            edits->setConnectionString(connectionStringFor((r.inst->root() / "Mdbs" / "QuarnEdits.mdb").string()));
            edits->open();
            storedEver += edits->scalar("SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
                                        "'ImportEditResult'), 0)")
                              .toInt32();
            storedNow += storedFailures(*edits);
            if (edits->tableName("tblAccumulateJournal"))
                onTheirWay += edits->scalar("SELECT COUNT(*) FROM tblAccumulateJournal").toInt32();
        }
        // A batch an accumulation that failed left noted may be copied and
        // still stored until the next accumulation (or start) finishes it.
        const int64_t accumulated = accumulatedRows(*s.gTrackDB);
        if (onTheirWay > 0 ? storedEver > storedNow + accumulated : storedEver != storedNow + accumulated)
            ADD_FAILURE() << where() << ": " << storedEver << " stored failures, " << storedNow << " still stored and "
                          << accumulated << " accumulated";
    }

    DbProvider provider_;
    std::mt19937 rng_;
    uint32_t seed_;
    int steps_;
    FailureTally& tally_;
    const int failuresBefore_ =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    // The percentage of commands given with a failure armed.
    int failPercent_ = static_cast<int>(envNumber("QUARNEL_SEQUENCE_FAILURES", 20));
    // Abstracts a failed command left on their way (in two places), by the
    // store they are in (a seat's label): the next command of the registrar
    // at that seat, or its next start, settles them; another registrar's
    // commands touch no other store.
    std::map<std::string, std::set<int32_t>> onTheirWay_;
    bool onTheirWay(int32_t id) const
    {
        return std::any_of(onTheirWay_.begin(), onTheirWay_.end(),
                           [&](const auto& seat) { return seat.second.count(id) > 0; });
    }
    // Mends the failure armed for the command once its own work is over.
    std::function<void()> commandOver_;
    // Taken in by a take-in whose first edit run has not run yet.
    std::set<int32_t> editsPending_;
    int step_ = 0;
    int at_ = 0;
    bool trace_ = envNumber("QUARNEL_SEQUENCE_TRACE", 0) != 0;
    std::vector<Registrar> registrars_;
    std::vector<std::string> records_;
    std::string bundle_;
    std::unique_ptr<Program> program_;
    int programSeat_ = -1;
    Model model_;
    // TST gone on at the other workstation after a stop: the command cut,
    // the model before and after it, and the abstracts it may have moved.
    bool moved_ = false;
    Command cut_{Command::Exit};
    Model before_, after_;
    std::set<int32_t> unsettled_;
    std::string cutBundle_;
    std::map<std::string, bool> heldMode_;
    std::ostringstream log_;
};

class RegistrarsSequence : public ::testing::TestWithParam<DbProvider> {};

TEST_P(RegistrarsSequence, TwoRegistrarsWorkKeepsEveryAbstractWhereTheModelSays)
{
    const auto first = static_cast<uint32_t>(envNumber("QUARNEL_SEQUENCE_SEED", 1));
    const int steps = static_cast<int>(envNumber("QUARNEL_SEQUENCE_STEPS", 40));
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
        for (int i = 0; i < 2; ++i, ++seed, ++sequences) {
            const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            Sequence(GetParam(), seed, steps, tally).run();
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before)
                failing += " " + std::to_string(seed);
            if (::testing::Test::HasFailure() && !keepGoing) {
                std::printf("%s", tally.text().c_str());
                return;
            }
        }
    } while (std::chrono::steady_clock::now() < end);
    std::printf("%d sequences, seeds %u to %u; failing:%s\n%s", sequences, first, seed - 1,
                failing.empty() ? " none" : failing.c_str(), tally.text().c_str());
}

// Seeds whose sequences showed a fault, each run again on every test run
// (with the steps and failures of the long run's defaults).
TEST_P(RegistrarsSequence, TheSeedsThatShowedFaultsNowKeepEveryAbstractWhereTheModelSays)
{
    const struct {
        uint32_t seed;
        DbProvider provider;
        const char* showed;
    } seeds[] = {
        {671136464, DbProvider::SQLite,
         "Hold All cut by a full edits database after its abstracts had left: the marked counter counted them"},
        {671136526, DbProvider::SQLite, "the same of a Reject All cut by an I/O error"},
        {671136410, DbProvider::PostgreSQL, "the same of a Reject All cut by a full disk"},
        {671136363, DbProvider::SQLite,
         "a Reject All stopped by a lasting full disk left an abstract on its way, which the other registrar's "
         "command does not settle"},
        {671136511, DbProvider::SQLite, "the same"},
        {671136418, DbProvider::PostgreSQL, "the same"},
        {987654426, DbProvider::SQLite,
         "a cut Hold All's release that the registrar's next start did, which the model did not expect"},
        {987654348, DbProvider::PostgreSQL,
         "abstracts a stopped pull was moving, pulled back and marked at the other workstation meanwhile: the model "
         "had them unmarked"},
        {12399, DbProvider::SQLite,
         "the same of abstracts pulled back, the start run before the store said so (the program says so first)"},
        {880133, DbProvider::PostgreSQL,
         "an abstract a cut Reject All left on its way, which the next command's gate could not settle while a new "
         "full disk lasted: the model took it for settled"},
        {777108, DbProvider::SQLite,
         "a command killed and given again after a cut Hold All: the start released what it left due, which the "
         "model then forgot"},
    };
    quarnel::test::installFaultVfs();
    FailureTally tally;
    for (const auto& s : seeds)
        if (s.provider == GetParam()) {
            SCOPED_TRACE(s.showed);
            Sequence(GetParam(), s.seed, 40, tally).run();
        }
}

INSTANTIATE_TEST_SUITE_P(Tracking, RegistrarsSequence, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return quarnel::test::providerName(info.param);
                         });

} // namespace
} // namespace quarnel::intake::test
