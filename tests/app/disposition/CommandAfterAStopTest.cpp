// A command that stops part-way (a failing disk, a refused shared file, a
// lost server) leaves the program running; the registrar has the cause
// mended and goes on with whatever the windows then offer. Each such
// command, stopped, is followed by each command the windows may then offer:
// that command is refused with a box that names what finishes the work left,
// or it is done, with every abstract in exactly one place (in process, set
// aside, in the held store, in RejAbs.BUN, in a release file, or back in the
// raw folder with its aborted bundle) and nothing released that was neither
// marked nor clean. The program then starts again and the registrar releases
// what is left: no release is left that can never finish, each abstract has
// its events once, and each bundle's reports are written once.
//
// ctest runs a slice of the table that gives every row and every column a
// cell; QUARNEL_TABLE_CELLS=all runs every cell (scripts/sequences), and
// QUARNEL_TABLE_ROW / QUARNEL_TABLE_COLUMN pick the cells whose names
// contain them; QUARNEL_TABLE_TRACE=1 prints what each stopped command said.
#include "AbstractPlaces.h"
#include "AppSession.h"
#include "CommandFailures.h"
#include "CrashPoints.h"
#include "EditorDriver.h"
#include "NoteDamage.h"
#include "InProcessStore.h"
#include "ModSystem.h"
#include "NAACCRLayout.h"
#include "Registrations.h"
#include "ReleaseFile.h"
#include "ServerDatabase.h"
#include "WhatMayRun.h"
#include "SqlStatement.h"
#include "frmMainMDI.h"
#include "QuarnEngine.h"
#include "ReleaseProgress.h"
#include "clsUser.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {

using namespace quarnel::intake;
using namespace quarnel::intake::test;
namespace {

std::string envText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// What a refusal names as the way to finish the work it found unfinished
// (or that it has finished that work itself, and what to do now).
bool namesWhatFinishes(const std::string& text)
{
    for (const char* way : {"press Release", "Press Release", "Resume In-Process", "Hold All again", "Reject All again",
                            "Mark All again", "start Quarnel again", "Start Quarnel again", "next start",
                            "choose the command again"})
        if (text.find(way) != std::string::npos)
            return true;
    return false;
}

std::string reportName(char kind, int32_t bundleId)
{
    char name[16];
    std::snprintf(name, sizeof name, "%c%07d.TXT", kind, static_cast<int>(bundleId));
    return name;
}

// One cell of the table: an installation with the registrar TST (and OTH,
// for whom abstracts are held), the program as it runs, and what the cell
// has seen go wrong.
class Cell {
public:
    explicit Cell(DbProvider provider) : inst(provider)
    {
        HeadlessProgram h(inst);
        addUser(*h.s, "OTH", "Other Registrar");
    }

    EditorDriver& d() { return *d_; }
    shell::AppSession& s() { return d_->session(); }
    Connection& in() { return *s().gInProcessDB; }
    Connection& track() { return *s().gTrackDB; }

    // The program started (again): a fresh program on the installation and
    // the start's recovery.
    void start()
    {
        d_.reset();
        d_ = std::make_unique<EditorDriver>(inst);
        d_->answerer = [this](const MessageBoxRequest& b) { return answer(b); };
        d_->program().services().StartupFinished(s());
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        if (!closed)
            d_->activate();
    }

    // A bundle of erring and clean abstracts taken in through the window.
    std::vector<std::string> bundle()
    {
        const NAACCRLayout& l = d_->layout();
        return {demoRecord(l, 0, {{"Sex", "7"}}), demoRecord(l, 0, {{"BirthDate", "13011950"}}),
                demoRecord(l, 0, {{"PSite", "C999"}}), demoRecord(l, 0, {{"Lateral", "7"}}),
                demoRecord(l, 0, {{"MaritalStatus", "0"}}), demoRecord(l, 0),
                demoRecord(l, 0, {{"LastName", "NORDSTROM"}})};
    }
    void takeIn(const std::string& file)
    {
        d_->takeIn(bundle(), file);
        settle();
        observe();
    }

    // Of the abstract on screen: one held for OTH, one rejected, two marked.
    void setSomeAside()
    {
        d_->holdFor("OTH");
        d_->press("cmdHeldAbs(2)");
        d_->press("cmdHeldAbs(1)");
        d_->press("cmdHeldAbs(1)");
        settle();
        observe();
    }

    // The abstract on screen must have `event` exactly once at the end
    // (unless its bundle is aborted): it is set aside with that event next.
    void eventOnceOfShown(const std::string& event) { eventOnce_[d_->shownId()] = event; }

    void holdAllFor(const std::string& user)
    {
        press("cmdAllRecs(0)");
        chooseListItem(&d_->program().editor(), "lstUsers", user);
        press("CmdlstOk");
        settle();
    }

    // A button of the tab pressed; while `forcing`, pressed whether it is
    // offered or not (enabled for the test, as no registrar can).
    void press(const char* control)
    {
        if (forcing)
            if (auto* b = d_->control<QPushButton>(control))
                b->setEnabled(true);
        d_->press(control);
    }
    void holdFor(const std::string& user)
    {
        press("cmdHeldAbs(0)");
        chooseListItem(&d_->program().editor(), "lstUsers", user);
        press("CmdlstOk");
    }
    // The main window's tool button of a command: it answers with the
    // refusal of the command's menu entry, or runs it.
    void clickToolButton(const char* name)
    {
        QToolButton* b = d_->program().main().button(name);
        if (forcing)
            b->setEnabled(true);
        b->click();
        forgetModalWaits();
        settle();
    }

    // A File menu entry chosen: greyed, it cannot be (unless `forcing`).
    void chooseMenuEntry(const char* name)
    {
        QAction* a = d_->program().main().action(name);
        if (forcing)
            a->setEnabled(true);
        a->trigger();
        forgetModalWaits();
        settle();
    }

    // A take-in or a pull begins (its window opens) only once the bundle in
    // work has ended: no abstract of it in process or set aside, and no end
    // of a bundle or release noted as still to do.
    void expectBundleEnded(const std::string& command)
    {
        const fs::path notes = inProcessFolder(s().stores());
        std::string left;
        if (fs::exists(notePath(notes, NoteKind::BundleEnding)))
            left = "the end of the last bundle is unfinished (its note stands)";
        else if (fs::exists(notePath(notes, NoteKind::WholeDisposition)))
            left = "the release a Hold All or Reject All left is still to do";
        else if (const int32_t at = inProcessRows(in()) + setAsideRows(in()); at > 0)
            left = std::to_string(at) + " abstracts of the last bundle are in process or set aside";
        if (!left.empty())
            problem(command + " began while " + left);
    }

    bool enabled(const std::string& control, bool mainMenu)
    {
        if (closed)
            return false;
        if (mainMenu)
            return d_->program().main().action(control)->isEnabled();
        auto* b = d_->control<QPushButton>(control.c_str());
        return b && b->isEnabled();
    }

    // What the stores say an abstract may be released for: a mark, or no
    // failure at its latest run.
    void observe()
    {
        if (closed)
            return;
        for (int32_t id : inProcessIds(in()))
            if (editsError(in(), id) == 0)
                releasable_.insert(id);
        for (int32_t id : registeredIds(track()))
            known_.insert(id);
        for (const auto& [id, places] : abstractPlaces(s()))
            known_.insert(id);
    }

    // Every abstract in one place, nothing released that was neither marked
    // nor clean; an aborted bundle's abstracts are back in the raw folder
    // and nowhere else.
    void expectOnePlace(const std::string& when, bool onScreenOnly = false)
    {
        observe();
        const auto places = abstractPlaces(s());
        for (int32_t id : onScreenOnly ? std::set<int32_t>{} : known_) {
            const auto found = places.find(id);
            const std::vector<Place> none;
            const std::vector<Place>& at = found == places.end() ? none : found->second;
            const bool back = putBack_.count(id) > 0;
            if (at.size() != (back ? 0u : 1u))
                problem(when + ": abstract " + std::to_string(id) + " is " + placesText(at) +
                        (back ? ", though its bundle was aborted and put back in the raw folder" : ""));
            for (const Place& p : at)
                if (p.where == Where::Released && !releasable_.count(id))
                    problem(when + ": abstract " + std::to_string(id) +
                            " is in a release file, though it was never marked nor clean");
        }
        // What the tab and the caption show marked is what a release takes.
        if (!onScreenOnly)
            for (int32_t id : inProcessIds(in()))
                if (failuresWithDisposition(*s().gEditDB, "Release", id) > 0 && editsError(in(), id) != 0)
                    problem(when + ": abstract " + std::to_string(id) +
                            " is shown marked for release, but the store has it erring: a release leaves it");
        for (const auto& [file, records] : rawFiles_)
            if (!fs::exists(file))
                problem(when + ": the aborted bundle's file " + file.string() + " is not back in the raw folder");
        // The abstract on screen is one at work.
        if (!closed && d_->abstractShown()) {
            const auto shown = places.find(d_->shownId());
            if (shown == places.end() || shown->second.size() != 1 || shown->second[0].where != Where::InProcess)
                problem(when + ": abstract " + std::to_string(d_->shownId()) + " is on screen, and " +
                        (shown == places.end() ? std::string("nowhere") : placesText(shown->second)));
        }
    }

    // The boxes shown since `from` that are not of a command's ordinary
    // road must name what finishes the work left.
    void expectRefusalsNameAWay(size_t from, const std::string& when)
    {
        for (size_t i = from; i < d_->allBoxes.size(); ++i) {
            const MessageBoxRequest& b = d_->allBoxes[i];
            if (!ordinaryBox(b) && !namesWhatFinishes(b.text))
                problem(when + ": a box that does not name what finishes the work: \"" + b.text + "\"");
        }
    }

    // An abort: the bundle in work, its abstracts and its file.
    void abort()
    {
        const int32_t bundle = shell::InProcessStore(s().stores(), s().inProcess()).GetActiveBundleID();
        // Its abstracts: those registered, and those in the store (a take-in
        // cut short has some in the store not yet registered).
        std::vector<int32_t> ids = inprocess::Registrations(track()).abstractsOf(bundle);
        for (int32_t id : inProcessIds(in()))
            ids.push_back(id);
        for (const auto& [id, status] : setAsideWithStatus(in()))
            ids.push_back(id);
        const std::optional<Variant> file = inprocess::Registrations(track()).fileNameOf(bundle);
        press("cmdAbort");
        settle();
        if (bundleRows(track(), bundle) != 0)
            return;   // refused
        putBack_.insert(ids.begin(), ids.end());
        if (file) {
            std::string name = file->concatText();
            name = name.substr(name.find_last_of("\\/") + 1);
            rawFiles_[fs::path(s().gCurrentUser->RawAbsDir()) / name] = ids.size();
        }
    }

    // The end of the cell: the program started again, the registrar resumes,
    // marks what is left and releases it. Nothing then waits that can never
    // finish; each abstract is in one place with its events once; each
    // bundle's reports were written once.
    void finish()
    {
        closed = false;
        start();
        const size_t from = d_->allBoxes.size();
        if (enabled("mnuResumeInProcess", true))
            d_->resume();
        if (enabled("cmdAllRecs(1)", false))
            d_->press("cmdAllRecs(1)");
        observe();
        if (enabled("Release", false))
            d_->press("Release");
        settle();
        expectRefusalsNameAWay(from, "at the end");
        if (fs::exists(inProcessFolder(s().stores()) / "Release.pending")) {
            start();
            if (fs::exists(inProcessFolder(s().stores()) / "Release.pending"))
                problem("at the end: a release stands that the next release and the next start did not finish");
        }
        expectOnePlace("at the end");
        const auto places = abstractPlaces(s());
        for (int32_t id : known_) {
            const auto found = places.find(id);
            bool released = false, rejected = false;
            if (found != places.end())
                for (const Place& p : found->second) {
                    released = released || p.where == Where::Released;
                    rejected = rejected || p.where == Where::Rejected;
                }
            const auto events = [&](const char* name) { return eventsNamed(track(), name, id); };
            if (events("Relase Abstract") != (released ? 1 : 0))
                problem("at the end: abstract " + std::to_string(id) + " has " +
                        std::to_string(events("Relase Abstract")) + " release events" +
                        (released ? ", and is in a release file" : ""));
            if (events("Reject Abstract") > 1 || (rejected && events("Reject Abstract") != 1))
                problem("at the end: abstract " + std::to_string(id) + " has " +
                        std::to_string(events("Reject Abstract")) + " reject events" +
                        (rejected ? ", and is in RejAbs.BUN" : ""));
            if (events("Hold Abstract") > 1)
                problem("at the end: abstract " + std::to_string(id) + " has " +
                        std::to_string(events("Hold Abstract")) + " hold events");
        }
        for (const auto& [id, event] : eventOnce_)
            if (!putBack_.count(id) && eventsNamed(track(), event, id) != 1)
                problem("at the end: abstract " + std::to_string(id) + " has " +
                        std::to_string(eventsNamed(track(), event, id)) + " events \"" + event + "\"");
        for (int32_t bundle : offered_)
            if (!fs::exists(fs::path(s().gReportsDir) / reportName('R', bundle)))
                problem("at the end: the reports of bundle " + std::to_string(bundle) + " were offered, never written");
        for (const auto& [bundle, at] : writtenAt_) {
            std::error_code ec;
            if (fs::last_write_time(fs::path(s().gReportsDir) / reportName('R', bundle), ec) != at)
                problem("at the end: the reports of bundle " + std::to_string(bundle) + " were written again");
        }
        for (int32_t bundle : reportsDue_)
            if (!fs::exists(fs::path(s().gReportsDir) / reportName('R', bundle)))
                problem("at the end: the end of bundle " + std::to_string(bundle) + " never wrote its reports");
        // Every bundle taken in whose abstracts are no longer at work has
        // ended, and its end wrote both reports.
        std::set<int32_t> atWork;
        for (int32_t id : inProcessIds(in()))
            atWork.insert(id);
        for (const auto& [id, status] : setAsideWithStatus(in()))
            atWork.insert(id);
        SqlStatement bundles(track(), "SELECT DISTINCT BundleId FROM Bundle_Registration");
        while (bundles.step()) {
            const int32_t bundle = bundles.column(0).toInt32();
            const std::vector<int32_t> ids = inprocess::Registrations(track()).abstractsOf(bundle);
            if (ids.empty() || std::any_of(ids.begin(), ids.end(), [&](int32_t id) { return atWork.count(id) > 0; }))
                continue;
            for (char kind : {'R', 'S'})
                if (!fs::exists(fs::path(s().gReportsDir) / reportName(kind, bundle)))
                    problem("at the end: bundle " + std::to_string(bundle) + " has ended, and its report " +
                            reportName(kind, bundle) + " was never written");
        }
    }

    void problem(const std::string& text)
    {
        if (std::find(problems.begin(), problems.end(), text) == problems.end())
            problems.push_back(text);
    }

    shell::test::ShellInstallation inst;
    std::vector<std::string> problems;
    bool closed = false;   // the main window closed (Exit)
    // The windows were set while the held store, out of reach, could not
    // say where a batch on its way stood: they offer by the counts as read.
    bool setWhileHeldStoreAway = false;
    bool forcing = false;  // commands given whether they are offered or not
    // Runs when the report offer shows (a failure armed there).
    std::function<void()> atOffer;
    // The bundles whose end must write the reports (one cut before they were).
    std::set<int32_t> reportsDue_;

private:
    std::optional<MsgResult> answer(const MessageBoxRequest& b)
    {
        if (b.text.rfind("Do you want to release this abstract", 0) == 0)
            return MsgResult::Yes;
        if (b.text == kReportOffer) {
            const int32_t bundle = shell::InProcessStore(s().stores(), s().inProcess()).GetActiveBundleID();
            // Offered again, the reports written before are shown, never
            // written again.
            const fs::path report = fs::path(s().gReportsDir) / reportName('R', bundle);
            std::error_code ec;
            if (fs::exists(report, ec) && !writtenAt_.count(bundle))
                writtenAt_[bundle] = fs::last_write_time(report, ec);
            offered_.insert(bundle);
            if (atOffer)
                atOffer();
        }
        return std::nullopt;
    }

    std::unique_ptr<EditorDriver> d_;
    std::set<int32_t> known_, releasable_, putBack_, offered_;
    std::map<int32_t, std::string> eventOnce_;
    std::map<fs::path, size_t> rawFiles_;
    // When each bundle's reports were seen written at a later offer.
    std::map<int32_t, fs::file_time_type> writtenAt_;
};

// ---------------------------------------------------------------- the commands stopped

// Arms a database fault at the first pass of the named point (and the
// calls after it) for as long as it lives.
class FaultAtPoint {
public:
    FaultAtPoint(const char* point, quarnel::test::FaultPlan plan, int pass = 1)
    {
        auto seen = std::make_shared<int>(0);
        setCrashPointHook([point, plan, pass, seen](const CrashPoint& p) {
            if (p.name && std::string(p.name) == point && ++*seen == pass)
                quarnel::test::armFaults(plan);
        });
    }
    ~FaultAtPoint()
    {
        quarnel::test::disarmFaults();
        setCrashPointHook({});
    }
};

quarnel::test::FaultPlan failingDisk(unsigned files, quarnel::test::Fault fault = quarnel::test::Fault::IoError)
{
    return {files, quarnel::test::kWrite | quarnel::test::kSync, 1, fault, true};
}

// The in-process store's disk failing once a release has passed its moment
// (every released abstract out of the store, the release file written):
// armed when the release starts logging its events, so that the store's
// next write (the work list ended) fails with an I/O error. The program's
// own progress window is told the steps as ever.
class FailingAfterTheMoment : public ReleaseProgress {
public:
    explicit FailingAfterTheMoment(shell::AppSession& s) : engine_(*s.gBundleEngine), window_(engine_.releaseProgress())
    {
        engine_.setReleaseProgress(this);
    }
    ~FailingAfterTheMoment() override
    {
        engine_.setReleaseProgress(window_);
        quarnel::test::disarmFaults();
    }
    void step(const std::string& what, int64_t done, int64_t total) override
    {
        if (what == "Logging the release events")
            quarnel::test::armFaults({quarnel::test::kInProcessFile, quarnel::test::kWrite | quarnel::test::kSync, 1,
                                      quarnel::test::Fault::IoError, true});
        if (window_)
            window_->step(what, done, total);
    }
    void finish() override
    {
        if (window_)
            window_->finish();
    }

private:
    QuarnEngine& engine_;
    ReleaseProgress* window_;
};

struct Stopped {
    const char* name;
    DbProvider provider;
    // The command, stopped part-way, and the cause mended.
    std::function<void(Cell&)> run;
};

void takenInWithSomeAside(Cell& c)
{
    c.start();
    c.takeIn("B.DAT");
    c.setSomeAside();
}

// The end of a bundle cut by a server stop as its reports are offered; with
// `releaseWhileAway`, the tab's Release is pressed before the server is
// back: its box names what did not happen (the bundle is released, its end
// waits), and nothing it does leaves the connection unusable once the
// server is back.
void endCutByAServerStop(Cell& c, bool releaseWhileAway)
{
    takenInWithSomeAside(c);
    c.d().press("cmdAllRecs(1)");
    c.settle();
    c.observe();
    const int32_t bundle = shell::InProcessStore(c.s().stores(), c.s().inProcess()).GetActiveBundleID();
    c.reportsDue_.insert(bundle);
    quarnel::test::ServerAway server(c.track());
    c.atOffer = [&server] { server.leave(); };
    c.d().press("Release");
    c.settle();
    c.atOffer = {};
    if (releaseWhileAway) {
        c.d().acceptBoxesShown();
        const size_t from = c.d().allBoxes.size();
        c.d().press("Release");
        c.settle();
        std::string said;
        for (size_t i = from; i < c.d().allBoxes.size(); ++i)
            if (!ordinaryBox(c.d().allBoxes[i]))
                said += c.d().allBoxes[i].text;
        if (said.rfind("The tracking database cannot be reached, so the end of the bundle was not finished: the "
                       "bundle is released, and its edit reports and the accumulation of its edit results wait; "
                       "nothing was changed.",
                       0) != 0)
            c.problem("Release with the server away said: \"" + said + "\"");
    }
    server.back();
}

// Hold All cut by a server stop at the named point of its batch: its own
// box says where the abstracts stand and what finishes the hold, and the
// program goes on.
void holdAllCutByAServerStop(Cell& c, const char* point)
{
    takenInWithSomeAside(c);
    quarnel::test::ServerAway server(c.track());
    bool away = false;
    setCrashPointHook([&](const CrashPoint& p) {
        if (!away && p.name && std::string(p.name) == point) {
            away = true;
            server.leave();
        }
    });
    const size_t from = c.d().allBoxes.size();
    try {
        c.holdAllFor("OTH");
    } catch (...) {
        setCrashPointHook({});
        throw;
    }
    setCrashPointHook({});
    if (!away)
        c.problem(std::string("the server was never stopped at ") + point);
    c.setWhileHeldStoreAway = true;
    std::vector<std::string> told;
    for (size_t i = from; i < c.d().allBoxes.size(); ++i)
        if (!ordinaryBox(c.d().allBoxes[i]))
            told.push_back(c.d().allBoxes[i].text);
    if (told.size() != 1 || told[0].find("Function: (HoldAllAbstracts)") == std::string::npos ||
        !namesWhatFinishes(told[0]) || told[0].find("nothing was in progress") != std::string::npos)
        for (const std::string& t : told.empty() ? std::vector<std::string>{"(no box)"} : told)
            c.problem("Hold All cut by a server stop said: \"" + t + "\"");
    server.back();
}

const Stopped kStopped[] = {
    {"the release, stopped before its moment (its release file refused)", DbProvider::SQLite,
     [](Cell& c) {
         takenInWithSomeAside(c);
         CommandFailure refused(c.s(), FailureKind::ReleaseFileRefused, 1);
         c.d().press("Release");
         c.settle();
     }},
    {"the release, stopped after its moment (the store refusing a later batch)", DbProvider::SQLite,
     [](Cell& c) {
         takenInWithSomeAside(c);
         c.s().gBundleEngine->setRemoveEvery(1);
         // The first abstract leaves the store with the release's moment;
         // the store then refuses the others, as a full disk does.
         c.in().execute("CREATE TABLE cut (n INTEGER)");
         c.in().execute("INSERT INTO cut VALUES (0)");
         c.in().execute("CREATE TRIGGER refuse BEFORE DELETE ON tblProcessHeld BEGIN UPDATE cut SET n = n + 1; "
                        "SELECT RAISE(ABORT, 'database or disk is full') WHERE (SELECT n FROM cut) > 1; END");
         c.d().press("Release");
         c.settle();
         c.in().execute("DROP TRIGGER refuse");
         c.in().execute("DROP TABLE cut");
     }},
    {"the release, stopped after its moment with every abstract out of the store (the store's disk failing)",
     DbProvider::SQLite,
     [](Cell& c) {
         takenInWithSomeAside(c);
         c.d().press("cmdAllRecs(1)");
         c.settle();
         c.observe();
         FailingAfterTheMoment failing(c.s());
         c.d().press("Release");
         c.settle();
     }},
    {"Hold All, stopped once the held store has the abstracts (the store's disk failing)", DbProvider::SQLite,
     [](Cell& c) {
         takenInWithSomeAside(c);
         FaultAtPoint fault("hold-all-held", failingDisk(quarnel::test::kInProcessFile));
         c.holdAllFor("OTH");
     }},
    {"Reject All, stopped after its first abstract (RejAbs.BUN refused)", DbProvider::SQLite,
     [](Cell& c) {
         takenInWithSomeAside(c);
         std::optional<LinkedSharedFile> link;
         bool linked = false;
         setCrashPointHook([&](const CrashPoint& p) {
             if (p.name && std::string(p.name) == "reject-all-removed" && !linked) {
                 linked = true;
                 link.emplace(rejectedAbstractsFile(c.s()));
             }
         });
         c.d().press("cmdAllRecs(2)");
         c.settle();
         setCrashPointHook({});
         if (link)
             link->mend();
     }},
    {"Hold, its event refused (the tracking file's disk failing)", DbProvider::SQLite,
     [](Cell& c) {
         takenInWithSomeAside(c);
         c.eventOnceOfShown("Hold Abstract");
         FaultAtPoint fault("disposition-edits-committed", failingDisk(quarnel::test::kTrackingFile));
         c.d().holdFor("OTH");
         c.settle();
     }},
    {"Reject, its event refused (the tracking file's disk failing)", DbProvider::SQLite,
     [](Cell& c) {
         takenInWithSomeAside(c);
         c.eventOnceOfShown("Reject Abstract");
         FaultAtPoint fault("disposition-edits-committed", failingDisk(quarnel::test::kTrackingFile));
         c.d().press("cmdHeldAbs(2)");
         c.settle();
     }},
    {"Mark All, stopped at its third batch (the disk full)", DbProvider::SQLite,
     [](Cell& c) {
         takenInWithSomeAside(c);
         c.d().program().services().modSystem().marks().setMarkEvery(1);
         FaultAtPoint fault("disposition-edits-committed",
                            failingDisk(quarnel::test::kInProcessFile | quarnel::test::kEditsFile,
                                        quarnel::test::Fault::DiskFull),
                            3);
         c.d().press("cmdAllRecs(1)");
         c.settle();
     }},
    {"the pull, stopped before its claim (the tracking file's disk failing)", DbProvider::SQLite,
     [](Cell& c) {
         c.start();
         c.takeIn("B.DAT");
         c.holdAllFor("TST");
         c.observe();
         {
             FaultAtPoint fault("pull-copied", failingDisk(quarnel::test::kTrackingFile));
             c.d().pullAllHeld();
             c.settle();
         }
         // A pull that fails ends the program; the registrar starts it again.
         c.observe();
         c.start();
     }},
    {"the take-in, stopped at its registration (the tracking file's disk failing)", DbProvider::SQLite,
     [](Cell& c) {
         c.start();
         FaultAtPoint fault("register-journaled", failingDisk(quarnel::test::kTrackingFile));
         c.takeIn("B.DAT");
     }},
    {"the end of a bundle, stopped at its reports (the tracking file's disk failing)", DbProvider::SQLite,
     [](Cell& c) {
         takenInWithSomeAside(c);
         c.d().press("cmdAllRecs(1)");
         c.settle();
         c.observe();
         c.atOffer = [] { quarnel::test::armFaults(failingDisk(quarnel::test::kTrackingFile)); };
         c.d().press("Release");
         c.settle();
         c.atOffer = {};
         quarnel::test::disarmFaults();
     }},
    {"the end of a bundle, stopped at its reports (the server away)", DbProvider::PostgreSQL,
     [](Cell& c) { endCutByAServerStop(c, false); }},
    {"the end of a bundle, stopped at its reports (the server away), then Release while it stays away",
     DbProvider::PostgreSQL, [](Cell& c) { endCutByAServerStop(c, true); }},
    {"Hold All, stopped before the held store has its batch (the server away)", DbProvider::PostgreSQL,
     [](Cell& c) { holdAllCutByAServerStop(c, "hold-all-noted"); }},
    {"Hold All, stopped once the held store has its batch (the server away)", DbProvider::PostgreSQL,
     [](Cell& c) { holdAllCutByAServerStop(c, "hold-all-held"); }},
};

// ---------------------------------------------------------------- the commands then given

// Select Held Abstracts chosen by `choose`: every row pulled back.
void selectHeldAbstracts(Cell& c, const std::function<void()>& choose)
{
    onModal("frmPullHeldAbstracts", [&c](QWidget* w) {
        c.expectBundleEnded("Select Held Abstracts");
        w->findChild<QTableWidget*>("MSFlexGrid1")->selectAll();
        try {
            w->findChild<QPushButton*>("cmdOk")->click();
        } catch (const FatalReport&) {
        }
    });
    choose();
}

// Open New Bundle chosen by `choose`: the bundle NEXT.DAT taken in.
void openNewBundle(Cell& c, const std::function<void()>& choose)
{
    {
        std::ofstream out(fs::path(c.s().gCurrentUser->RawAbsDir()) / "NEXT.DAT", std::ios::binary);
        for (const std::string& r : c.bundle())
            out << r << "\r\n";
    }
    onModal("frmBundSel", [&c](QWidget* w) {
        c.expectBundleEnded("Open New Bundle");
        fillBundleSelection(w, "NEXT.DAT");
    });
    choose();
    c.observe();
}

struct Next {
    const char* name;
    const char* control;   // the button, or the main window's menu entry
    bool mainMenu;
    std::function<void(Cell&)> give;
};


const Next kNext[] = {
    {"Hold", "cmdHeldAbs(0)", false, [](Cell& c) { c.holdFor("OTH"); }},
    {"Reject", "cmdHeldAbs(2)", false, [](Cell& c) { c.press("cmdHeldAbs(2)"); }},
    {"Mark for Release", "cmdHeldAbs(1)", false, [](Cell& c) { c.press("cmdHeldAbs(1)"); }},
    {"Un-hold", "Command3", false, [](Cell& c) { c.press("Command3"); }},
    {"Un-reject", "Command4", false, [](Cell& c) { c.press("Command4"); }},
    {"Unmark", "Command5", false, [](Cell& c) { c.press("Command5"); }},
    {"Hold All", "cmdAllRecs(0)", false, [](Cell& c) { c.holdAllFor("OTH"); }},
    {"Reject All", "cmdAllRecs(2)", false, [](Cell& c) { c.press("cmdAllRecs(2)"); }},
    {"Mark All", "cmdAllRecs(1)", false, [](Cell& c) { c.press("cmdAllRecs(1)"); }},
    {"Release", "Release", false, [](Cell& c) { c.press("Release"); }},
    {"Abort Bundle", "cmdAbort", false, [](Cell& c) { c.abort(); }},
    // The menus' commands through their tool buttons, which answer with
    // the refusal where the menu entry is greyed, and through the File
    // menu's entries, which have no refusal of their own: given while greyed,
    // the gate before the command refuses it.
    {"Resume In-Process", "mnuResumeInProcess", true, [](Cell& c) { c.clickToolButton("cmdResumeInPro"); }},
    {"Resume In-Process (File menu)", "mnuResumeInProcess", true,
     [](Cell& c) { c.chooseMenuEntry("mnuResumeInProcess"); }},
    {"Select Held Abstracts", "mnuHeldAbs", true,
     [](Cell& c) { selectHeldAbstracts(c, [&c] { c.clickToolButton("cmdOpenHeldAbs"); }); }},
    {"Select Held Abstracts (File menu)", "mnuHeldAbs", true,
     [](Cell& c) { selectHeldAbstracts(c, [&c] { c.chooseMenuEntry("mnuHeldAbs"); }); }},
    {"Open New Bundle", "mnuNewBundle", true,
     [](Cell& c) { openNewBundle(c, [&c] { c.clickToolButton("cmdNewBund"); }); }},
    {"Open New Bundle (File menu)", "mnuNewBundle", true,
     [](Cell& c) { openNewBundle(c, [&c] { c.chooseMenuEntry("mnuNewBundle"); }); }},
    {"Exit", "mnuExit", true,
     [](Cell& c) {
         c.d().program().main().close();
         c.closed = true;
     }},
};

// ctest's slice: each row with the columns that fall on it, so that every
// row and every column has a cell.
bool inSlice(size_t row, size_t column)
{
    const size_t rows = std::size(kStopped);
    return column % rows == row;
}

bool picked(size_t row, size_t column)
{
    const std::string rowWanted = envText("QUARNEL_TABLE_ROW"), columnWanted = envText("QUARNEL_TABLE_COLUMN");
    if (!rowWanted.empty() || !columnWanted.empty())
        return std::string(kStopped[row].name).find(rowWanted) != std::string::npos &&
               std::string(kNext[column].name).find(columnWanted) != std::string::npos;
    return envText("QUARNEL_TABLE_CELLS") == "all" || inSlice(row, column);
}

// ---------------------------------------------------------------- what the windows offer runs

// The first box since `from` that is not of a command's ordinary road: the
// refusal (or failure) the command met.
std::optional<std::string> refusedBy(Cell& c, size_t from)
{
    for (size_t i = from; i < c.d().allBoxes.size(); ++i)
        if (!ordinaryBox(c.d().allBoxes[i]))
            return c.d().allBoxes[i].text;
    return std::nullopt;
}

// A command the windows do not offer, given all the same: it is refused
// with a box, or it changes nothing (it had nothing to act on). One that
// runs was held back by the windows for no cause.
void giveAsNotOffered(Cell& c, const Next& next)
{
    if (next.control == std::string("mnuExit"))
        return;
    const std::string before = registrarsWorld(c.s());
    const size_t from = c.d().allBoxes.size();
    c.forcing = true;
    next.give(c);
    c.forcing = false;
    c.settle();
    if (c.closed || refusedBy(c, from))
        return;
    // The main window's own refusals (a greyed entry given all the same:
    // its gate has finished what a stopped command left first).
    for (size_t i = from; i < c.d().allBoxes.size(); ++i)
        for (const WindowRefusal& r : {kNewBundleRefused, kResumeRefused, kHeldRefused})
            if (c.d().allBoxes[i].text == r.text && c.d().allBoxes[i].title == std::optional<std::string>(r.title))
                return;
    if (registrarsWorld(c.s()) != before)
        c.problem(std::string(next.name) + " was not offered, yet it ran when given");
}

// A box that sends the registrar straight to a command of the tab ("Hold
// All again", not by way of Resume In-Process) stands over a tab that
// offers it.
void expectTheWayTheBoxNamesOffered(Cell& c, const std::string& stopped)
{
    for (const MessageBoxRequest& b : c.d().allBoxes) {
        if (ordinaryBox(b) || b.text.find("Resume In-Process") != std::string::npos)
            continue;
        for (const auto& [way, control] : {std::pair{"Hold All again", "cmdAllRecs(0)"},
                                           std::pair{"Reject All again", "cmdAllRecs(2)"},
                                           std::pair{"Mark All again", "cmdAllRecs(1)"}})
            if (b.text.find(way) != std::string::npos && !c.enabled(control, false))
                c.problem(stopped + " says \"" + way + "\" while the tab greys it: \"" + b.text + "\"");
    }
}

// The command of a control of the windows (none for Exit).
std::optional<Command> commandOfControl(const std::string& control)
{
    static const std::map<std::string, Command> commands = {
        {"cmdHeldAbs(0)", Command::Hold},       {"cmdHeldAbs(1)", Command::MarkForRelease},
        {"cmdHeldAbs(2)", Command::Reject},     {"cmdAllRecs(0)", Command::HoldAll},
        {"cmdAllRecs(1)", Command::MarkAll},    {"cmdAllRecs(2)", Command::RejectAll},
        {"Command3", Command::UnHold},          {"Command4", Command::UnReject},
        {"Command5", Command::Unmark},          {"Release", Command::Release},
        {"cmdAbort", Command::Abort},           {"mnuResumeInProcess", Command::Resume},
        {"mnuNewBundle", Command::TakeIn},      {"mnuHeldAbs", Command::Pull}};
    const auto found = commands.find(control);
    return found == commands.end() ? std::nullopt : std::optional<Command>(found->second);
}

// One cell: the command stopped, then the next command as the windows offer
// it (Resume first, when only Resume offers it), then the end.
std::string runCell(const Stopped& stopped, const Next& next)
{
    Cell c(stopped.provider);
    stopped.run(c);
    expectTheWayTheBoxNamesOffered(c, stopped.name);
    // What the stopped command said, once a row (QUARNEL_TABLE_TRACE=1).
    static std::set<std::string> told;
    if (envText("QUARNEL_TABLE_TRACE") == "1" && told.insert(stopped.name).second)
        for (const MessageBoxRequest& b : c.d().allBoxes)
            if (!ordinaryBox(b))
                std::fprintf(stderr, "%s says: %s\n", stopped.name, b.text.c_str());
    c.d().acceptBoxesShown();
    c.observe();
    std::string outcome;
    if (!c.enabled(next.control, next.mainMenu) && c.enabled("mnuResumeInProcess", true)) {
        c.d().resume();
        c.settle();
        outcome = "Resume, then ";
    }
    if (!c.enabled(next.control, next.mainMenu)) {
        // Nothing has run since the stop: what is on screen must be at work.
        outcome += "not offered";
        c.expectOnePlace("with " + std::string(next.name) + " not offered", true);
        if (!c.closed)
            giveAsNotOffered(c, next);
    } else {
        // Offered by windows that could not tell then (CommandAnswer::offered),
        // the command may be refused by the stores as they now stand.
        bool couldNotTellThen = false;
        if (const std::optional<Command> command = commandOfControl(next.control); command && c.setWhileHeldStoreAway)
            couldNotTellThen =
                !whatMayRun(c.s().stores(), c.s().inProcess(), c.s().objects(), *command, c.d().abstractShown())
                     .offered();
        const size_t from = c.d().allBoxes.size();
        next.give(c);
        c.settle();
        const std::optional<std::string> refusal = refusedBy(c, from);
        outcome += refusal ? "refused" : "done";
        // What the windows offer runs.
        if (refusal && next.control != std::string("mnuExit") && !couldNotTellThen)
            c.problem(std::string(next.name) + " was offered, then refused: \"" + *refusal + "\"");
        // Such a refusal says only why the command does not run now.
        if (!(refusal && couldNotTellThen))
            c.expectRefusalsNameAWay(from, std::string("after ") + next.name);
        if (!c.closed) {
            c.expectOnePlace(std::string("after ") + next.name);
            c.d().consistent(std::string("after ") + next.name);
        }
    }
    c.finish();
    std::ostringstream o;
    o << outcome;
    for (const std::string& p : c.problems)
        o << "\n    " << p;
    if (!c.problems.empty())
        ADD_FAILURE() << stopped.name << ", then " << next.name << ": " << o.str();
    return c.problems.empty() ? outcome : "FAILS (" + outcome + ")";
}

TEST(CommandAfterAStop, IsRefusedNamingWhatFinishesTheWorkOrDoneWithEveryAbstractInOnePlace)
{
    quarnel::test::installFaultVfs();
    std::ostringstream table;
    for (size_t row = 0; row < std::size(kStopped); ++row)
        for (size_t column = 0; column < std::size(kNext); ++column) {
            if (!picked(row, column))
                continue;
            SCOPED_TRACE(std::string(kStopped[row].name) + ", then " + kNext[column].name);
            std::string outcome;
            try {
                outcome = runCell(kStopped[row], kNext[column]);
            } catch (const std::exception& e) {
                ADD_FAILURE() << kStopped[row].name << ", then " << kNext[column].name << ": " << e.what();
                outcome = std::string("FAILS (") + e.what() + ")";
            }
            const std::string line = std::string(kStopped[row].name) + " | " + kNext[column].name + " | " + outcome + "\n";
            table << line;
            std::fprintf(stderr, "%s", line.c_str());
        }
    std::printf("The table:\n%s", table.str().c_str());
}

// ---------------------------------------------------------------- the commands after a server stop

// A command cut by a server stop, the server then back: each command the
// windows offer runs (none meets a connection the stop left closed), or,
// offered by windows that could not tell then, is refused by the stores as
// they now stand, the windows set again; the cut command's own box said
// what it left and what finishes it.
TEST(CommandAfterAServerStop, EachCommandOfferedRunsOnceTheServerIsBack)
{
    const struct {
        const char* stopped;
        std::vector<std::string> next;
    } cases[] = {
        {"then Release while it stays away",
         {"Release", "Resume In-Process", "Select Held Abstracts", "Open New Bundle (File menu)"}},
        {"Hold All, stopped before the held store has its batch",
         {"Resume In-Process", "Hold All", "Release", "Unmark", "Abort Bundle"}},
        {"Hold All, stopped once the held store has its batch",
         {"Resume In-Process", "Hold All", "Release", "Unmark", "Abort Bundle"}},
    };
    for (const auto& c : cases) {
        const auto row = std::find_if(std::begin(kStopped), std::end(kStopped), [&](const Stopped& s) {
            return std::string(s.name).find(c.stopped) != std::string::npos;
        });
        ASSERT_NE(row, std::end(kStopped)) << c.stopped;
        for (const std::string& name : c.next) {
            const auto next =
                std::find_if(std::begin(kNext), std::end(kNext), [&](const Next& n) { return name == n.name; });
            ASSERT_NE(next, std::end(kNext)) << name;
            SCOPED_TRACE(std::string(row->name) + ", then " + name);
            try {
                runCell(*row, *next);
            } catch (const std::exception& e) {
                ADD_FAILURE() << row->name << ", then " << name << ": " << e.what();
            }
        }
    }
}

// ---------------------------------------------------------------- a bundle taken in after a cut release

// The text of a report file ("" when there is none).
std::string reportText(Cell& c, char kind, int32_t bundle)
{
    const fs::path report = fs::path(c.s().gReportsDir) / reportName(kind, bundle);
    return fs::exists(report) ? quarnel::test::readFile(report) : std::string();
}

// The abstracts in process with original failures, and how many failures.
std::pair<std::set<int32_t>, int32_t> originalErrorsOf(Cell& c)
{
    std::set<int32_t> ids;
    SqlStatement erring(*c.s().gEditDB, "SELECT DISTINCT AbsRefID FROM ImportEditResult WHERE OriginalError <> 0");
    while (erring.step())
        ids.insert(erring.column(0).toInt32());
    return {ids, originalFailures(*c.s().gEditDB)};
}

// A release cut after its moment (every abstract of the bundle out of the
// store and in its release file, the store's disk failing), the cause
// mended, then File > Open New Bundle, Mark All and Release: the end of
// the cut bundle is finished before the new bundle is taken in (its summary
// and its reports, once), and each bundle's release file and reports hold
// that bundle's abstracts alone.
TEST(OpenNewBundle, EndsTheBundleWhoseReleaseWasCutAfterItsMomentBeforeTakingInAnother)
{
    quarnel::test::installFaultVfs();
    Cell c(DbProvider::SQLite);
    c.start();
    c.takeIn("B.DAT");
    const std::vector<int32_t> first = inProcessIds(c.in());
    const auto [firstErring, firstOriginal] = originalErrorsOf(c);
    ASSERT_EQ(first.size(), 7u);
    ASSERT_GT(firstOriginal, 0);
    c.d().press("cmdAllRecs(1)");
    c.settle();
    {
        FailingAfterTheMoment failing(c.s());
        c.d().press("Release");
        c.settle();
    }
    const fs::path notes = inProcessFolder(c.s().stores());
    const fs::path releaseFolder(c.s().gBundleEngine->QuarnedAbsDir());
    const int32_t lengthA = c.s().gNAACCRLayout->RecordLength(vexRecordTypeA);
    ASSERT_EQ(inProcessRows(c.in()), 0);
    ASSERT_EQ(release::abstractsIn(releaseFolder / "P0000001.BUN", lengthA, true),
              std::set<int32_t>(first.begin(), first.end()));
    ASSERT_TRUE(fs::exists(notePath(notes, NoteKind::BundleEnding))) << "the end of the bundle is not done";
    ASSERT_TRUE(reportText(c, 'R', 1).empty());

    // The tab offers Release alone; the menus offer what finishes the end.
    EXPECT_TRUE(c.enabled("Release", false));
    for (const char* refused : {"cmdHeldAbs(0)", "cmdAllRecs(1)", "Command5", "cmdAbort"})
        EXPECT_FALSE(c.enabled(refused, false)) << refused;
    for (const char* offered : {"mnuNewBundle", "mnuHeldAbs", "mnuResumeInProcess"})
        EXPECT_TRUE(c.enabled(offered, true)) << offered;

    // File > Open New Bundle: the cut bundle ends first.
    const NAACCRLayout& l = c.d().layout();
    {
        std::ofstream out(fs::path(c.s().gCurrentUser->RawAbsDir()) / "NEXT.DAT", std::ios::binary);
        for (const std::string& r : {demoRecord(l, 1, {{"Sex", "7"}}), demoRecord(l, 1), demoRecord(l, 2)})
            out << r << "\r\n";
    }
    bool endedFirst = false;
    onModal("frmBundSel", [&](QWidget* w) {
        endedFirst = !reportText(c, 'R', 1).empty() && !reportText(c, 'S', 1).empty() &&
                     !fs::exists(notePath(notes, NoteKind::BundleEnding));
        fillBundleSelection(w, "NEXT.DAT");
    });
    const size_t from = c.d().allBoxes.size();
    c.chooseMenuEntry("mnuNewBundle");
    EXPECT_TRUE(endedFirst) << "the reports of bundle 1 were not written before bundle 2 was taken in";
    const auto summaries = [&](size_t since) {
        std::vector<std::string> texts;
        for (size_t i = since; i < c.d().allBoxes.size(); ++i)
            if (c.d().allBoxes[i].title == std::optional<std::string>("Quarnel Release"))
                texts.push_back(c.d().allBoxes[i].text);
        return texts;
    };
    EXPECT_EQ(summaries(from), std::vector<std::string>{"7 abstracts rebundled as \r" +
                                                        (releaseFolder / "P0000001.BUN").string() +
                                                        "\r0 abstracts remain in-process."});
    const std::vector<int32_t> second = inProcessIds(c.in());
    const auto [secondErring, secondOriginal] = originalErrorsOf(c);
    ASSERT_EQ(second.size(), 3u);
    ASSERT_EQ(shell::InProcessStore(c.s().stores(), c.s().inProcess()).GetActiveBundleID(), 2);

    // Bundle 2 released.
    c.d().press("cmdAllRecs(1)");
    c.settle();
    const size_t released = c.d().allBoxes.size();
    c.d().press("Release");
    c.settle();
    EXPECT_EQ(summaries(released), std::vector<std::string>{"3 abstracts rebundled as \r" +
                                                            (releaseFolder / "P0000002.BUN").string() +
                                                            "\r0 abstracts remain in-process."});
    EXPECT_EQ(release::abstractsIn(releaseFolder / "P0000001.BUN", lengthA, true),
              std::set<int32_t>(first.begin(), first.end()));
    EXPECT_EQ(release::abstractsIn(releaseFolder / "P0000002.BUN", lengthA, true),
              std::set<int32_t>(second.begin(), second.end()));

    // Each bundle's reports: its own count, its own original errors, its own
    // erring abstracts.
    const struct {
        int32_t bundle;
        size_t abstracts;
        std::set<int32_t> erring;
        int32_t original;
    } bundles[] = {{1, first.size(), firstErring, firstOriginal}, {2, second.size(), secondErring, secondOriginal}};
    for (const auto& b : bundles) {
        SCOPED_TRACE("bundle " + std::to_string(b.bundle));
        for (char kind : {'R', 'S'}) {
            const std::string report = reportText(c, kind, b.bundle);
            EXPECT_EQ(reportValueAfter(report, "Total abstracts in the bundle: "), std::to_string(b.abstracts)) << kind;
            EXPECT_EQ(reportValueAfter(report, "Error Messages from Original File      = "),
                      " " + std::to_string(b.original) + " ")
                << kind;
        }
        std::set<int32_t> listed;
        for (const auto& [id, line] : reportEntries(reportText(c, 'R', b.bundle)))
            listed.insert(id);
        EXPECT_EQ(listed, b.erring);
    }
    for (int32_t id : first)
        EXPECT_EQ(eventsNamed(c.track(), "Relase Abstract", id), 1) << id;
    EXPECT_FALSE(fs::exists(notePath(notes, NoteKind::BundleEnding)));
    EXPECT_TRUE(c.problems.empty());
}

// ---------------------------------------------------------------- a damaged note standing

// With a note of any kind damaged, the start names it and the registrar
// goes on with what the windows offer: each command offered runs, and each
// one not offered is refused (or has nothing to act on) when given all the
// same. The commands are given one after another on the same bundle, each
// judged by what the windows offer at its moment.
TEST(CommandAfterAStop, WithADamagedNoteTheWindowsOfferWhatRuns)
{
    for (NoteKind kind : kNoteKinds) {
        SCOPED_TRACE(noteFileName(kind));
        Cell c(DbProvider::SQLite);
        c.start();
        c.takeIn("B.DAT");
        c.setSomeAside();
        const fs::path note = notePath(inProcessFolder(c.s().stores()), kind);
        quarnel::test::writeFile(note, "zz\n");
        c.start();
        c.d().acceptBoxesShown();
        if (c.enabled("mnuResumeInProcess", true))
            c.d().resume();
        for (const Next& next : kNext) {
            if (next.control == std::string("mnuExit"))
                continue;
            SCOPED_TRACE(next.name);
            if (!c.enabled(next.control, next.mainMenu)) {
                giveAsNotOffered(c, next);
                continue;
            }
            const size_t from = c.d().allBoxes.size();
            next.give(c);
            c.settle();
            if (const std::optional<std::string> refusal = refusedBy(c, from))
                c.problem(std::string(next.name) + " was offered, then refused: \"" + *refusal + "\"");
        }
        EXPECT_EQ(quarnel::test::readFile(note), "zz\n") << "the damaged note stays as it was";
        for (const std::string& p : c.problems)
            ADD_FAILURE() << noteFileName(kind) << " damaged: " << p;
    }
}

} // namespace
} // namespace quarnel::disposition::test



