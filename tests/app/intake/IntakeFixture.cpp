/*
 * Starts the program on a test installation, with its main window or without, takes bundles
 * through intake, edit runs, dispositions and their end, and reads back what that left in
 * databases, folders and reports. Both ways of starting follow one path: open the session, log in,
 * load the parameters and the control table, then set up the bundle engine. The state they share
 * is the AppSession, through which the helpers reach the databases, the folders and the abstract
 * in work. The end of a bundle runs in a circle: EndOfBundle is given HeadlessEnd as its host, and
 * HeadlessEnd tells it when the report offer has been answered.
 */
#include "IntakeFixture.h"

#include "AppSession.h"
#include "BundleIntake.h"
#include "CrashPoints.h"
#include "Dispositions.h"
#include "DemoBundles.h"
#include "FieldDescription.h"
#include "RecordConverter9To10.h"
#include "EditReports.h"
#include "EditRuns.h"
#include "RunEditsScr.h"
#include "InProcessStore.h"
#include "Login.h"
#include "ModSystem.h"
#include "PasswordHash.h"
#include "SqlStatement.h"
#include "Startup.h"
#include "frmMainMDI.h"
#include "clsUser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <zip.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>


namespace fs = std::filesystem;

namespace quarnel::intake::test {

ProgramForUser::ProgramForUser(const shell::test::ShellInstallation& inst, const std::string& userId)
{
    // Qt needs its application object before the first widget is made, so this comes ahead of
    // everything that leads to the main window.
    shell::test::ensureApplication();
    session_ = shell::test::openSession(inst, services_);
    shell::CompleteLogin(*session_, userId);
    // As the program's start reads it after the login: whether the store
    // holds abstracts pulled back from the held store.
    session_->gHeldMode = shell::InProcessStore(session_->stores(), session_->inProcess()).GetAbstractsStatus();
    shell::LoadNAACCRParameters(session_->stores(), session_->folders(), session_->editSettings());
    shell::LoadControlTable(session_->objects(), session_->editSettings(), session_->inProcess());
    services_.LayoutLoaded(*session_);
    editRuns_ = std::make_unique<editruns::EditorEditRuns>(*session_, services_);
    services_.attachEditRuns(*session_, *editRuns_);
    // The callback keeps a plain pointer to this object. That holds because the class can be
    // neither copied nor moved: it has unique_ptr members and declares its own destructor.
    services_.openReport = [this](const std::filesystem::path& p) { viewedReports.push_back(p); };
    services_.saveBundleDialog = [](const std::string& name, const std::filesystem::path& folder) {
        return std::optional<std::filesystem::path>(folder / name);
    };
    useEngine();
    main_ = std::make_unique<shell::frmMainMDI>(*session_);
    main_->resize(1200, 900);
    main_->show();
}

// Takes the parts down against the order they were built in. The window and the edit runs both
// work on the session, so they are gone before its connections close; left to the members' own
// destruction, they would go only after closeConnections had run.
ProgramForUser::~ProgramForUser()
{
    main_.reset();
    editRuns_.reset();
    if (session_)
        session_->closeConnections();
}

// Needed again when another program object in the same process has called InitBundleEngine since,
// because that call set the engine up on the other session's stores and folders.
void ProgramForUser::useEngine()
{
    shell::InitBundleEngine(session_->stores(), session_->folders(), session_->objects(),
                            services_.bundleEngine(*session_));
}

QWidget& ProgramForUser::editor() { return *main_->editorWindow(); }

fs::path ProgramForUser::rawFolder() const { return session_->gCurrentUser->RawAbsDir(); }


void runChildKilledAt(const std::function<void()>& work)
{
    // Text still buffered at the fork would exist in both processes and could be written twice, so
    // it is flushed first.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        work();
        // _exit leaves without exit handlers or static destructors, so the child does not go
        // through the test runner's own ending. The parent sees a normal exit and fails at the
        // WIFSIGNALED assertion.
        _exit(0);   // the checkpoint never came
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended without being killed, status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

// Call it inside the work given to runChildKilledAt, as the signal hits whichever process reaches
// the checkpoint. SIGKILL cannot be caught, so no destructor or handler tidies up, and the stores
// and folders stay as they were at that moment.
void dieAt(const std::string& stop)
{
    // The hook outlives this call, so it holds its own copy of the name. A checkpoint without a
    // name is passed over before the comparison, which goes by the text and not by the pointer.
    setCrashPointHook([stop](const CrashPoint& p) {
        if (p.name && stop == p.name)
            std::raise(SIGKILL);
    });
}

std::string boxesText(const ScriptedMessageBox& boxes)
{
    std::string text;
    for (const MessageBoxRequest& b : boxes.shown())
        text += "\n  box: " + b.text;
    return text;
}

void abortBundle(shell::AppSession& s, DispositionView& view)
{
    // Declared first, so that the ModSystem and EndOfBundle lent to the routines outlive them.
    HeadlessEnd end(s);
    Dispositions routines(s.stores(), s.inProcess(), end.mod(), end.end(), {}, {});
    DispositionCommands(s.stores(), s.folders(), s.inProcess(), s.objects(), routines, view).abort();
}

HeadlessProgram::HeadlessProgram(const shell::test::ShellInstallation& inst, const std::string& userId,
                                 const std::function<void(shell::AppSession&)>& beforeLogin)
{
    s = shell::test::openSession(inst, services);
    // Runs before the hook, so that whatever beforeLogin does to the tracking database comes after
    // the colleague has been added and is not disturbed by it.
    colleagueOf(*s);
    if (beforeLogin)
        beforeLogin(*s);
    shell::CompleteLogin(*s, userId);
    shell::LoadNAACCRParameters(s->stores(), s->folders(), s->editSettings());
    shell::LoadControlTable(s->objects(), s->editSettings(), s->inProcess());
    shell::InitBundleEngine(s->stores(), s->folders(), s->objects(), services.bundleEngine(*s));
}

std::unique_ptr<HeadlessProgram> HeadlessProgram::started(const shell::test::ShellInstallation& inst,
                                                          const std::string& userId)
{
    std::unique_ptr<FileLock> lock;
    // The lock can only be taken in this callback, between the opening of the databases and
    // CompleteLogin. The throw leaves the constructor before the login, so a locked store yields
    // no program at all. The captured local is used only while make_unique runs, and the lock
    // moves into the object afterwards.
    auto h = std::make_unique<HeadlessProgram>(inst, userId, [&](shell::AppSession& s) {
        shell::InitDirs(s.folders(), s.gIniFile);
        lock = shell::LockInProcessStore(s, userId);
        if (!lock)
            throw std::runtime_error("the in-process store of " + userId + " is locked by another copy");
    });
    h->storeLock = std::move(lock);
    return h;
}

// The body runs before the members are destroyed, so the connections close while storeLock is
// still held. The lock then goes first of the members, being declared last.
HeadlessProgram::~HeadlessProgram() { s->closeConnections(); }

BundleIntake intakeOn(shell::AppSession& s, BundleSelectionView& view, IntakeHooks hooks, BundleConversion* conversion)
{
    return BundleIntake(s.stores(), s.folders(), s.inProcess(), s.objects(), view, std::move(hooks), conversion);
}

void takeIn(shell::AppSession& s, const std::string& name, FirstEdits edits)
{
    FilledSelection view;
    view.folder = s.gCurrentUser->RawAbsDir();
    view.name = name;
    // With FirstEdits::Skip the hook stays empty and the take-in ends without an edit run.
    IntakeHooks hooks;
    if (edits == FirstEdits::Run)
        hooks.ProcessLoadedBundle = [&s] { runFirstEdits(s); };
    BundleIntake intake = intakeOn(s, view, hooks);
    intake.cmdOk_Click();
}

// The program it starts ends on return, after the numbers have been read, so its connections are
// closed when the caller starts a program of its own.
std::vector<int32_t> takeInBundle(const shell::test::ShellInstallation& inst, int count, FirstEdits edits)
{
    HeadlessProgram h(inst);
    {
        const std::vector<std::string> records = setup::demoBundleRecords('9');
        std::ofstream out(fs::path(h.s->gCurrentUser->RawAbsDir()) / "CMD.DAT", std::ios::binary);
        // The remainder starts the records over: with three demo records, a count of 5 writes
        // records 0, 1, 2, 0, 1. The block around the stream closes the file, so that all of it is
        // on disk before the take-in reads it.
        for (int i = 0; i < count; ++i)
            out << records[static_cast<size_t>(i) % records.size()] << "\r\n";
    }
    ScriptedMessageBox boxes;
    takeIn(*h.s, "CMD.DAT", edits);
    return inProcessIds(*h.s->gInProcessDB);
}

namespace {

// The edits over the whole store, without a progress window.
void runEditsOverStore(shell::AppSession& s, bool original, bool afterPull)
{
    // Percent gives back what SetPercent last stored, so a run that reads its progress and adds to
    // it still counts up with no window there.
    struct NoWindow : editruns::RunEditsProgress {
        int32_t percent = 0;
        void Show() override {}
        void SetEditSetName(const std::string&) override {}
        int32_t Percent() const override { return percent; }
        void SetPercent(int32_t p) override { percent = p; }
        void BringToFront() override {}
        void Unload() override {}
    } progress;
    // A fresh run state for each call, so nothing carries over from an earlier run. The
    // original-run flag is set after the engine is initialised and before the edits start.
    editruns::EditRunSession run;
    editruns::EditRuns runs(s.stores(), s.inProcess(), s.editSettings(), s.objects(), run);
    runs.InitEditsEngine();
    run.gOriginalRun = original;
    editruns::RunEditsScr(runs, afterPull, progress);
}

} // namespace

void runFirstEdits(shell::AppSession& s)
{
    runEditsOverStore(s, true, false);
    // Cleared only once the edits have run through: a run that throws or is killed leaves the mark
    // as it was, and the processing still counts as due.
    clearProcessingDue(inProcessFolder(s.stores()));
    shell::InProcessStore(s.stores(), s.inProcess()).SaveAbstractsStatus(false);
}

void runEditsAfterPull(shell::AppSession& s)
{
    runEditsOverStore(s, false, true);
    s.gHeldMode = true;
}

namespace {

// The report run's windows, none of them shown.
struct NoReportWindows : editruns::EditReportHost {
    std::vector<fs::path>& viewed;
    int percent = 0;
    explicit NoReportWindows(std::vector<fs::path>& v) : viewed(v) {}
    void showProgress(const std::string&, const std::string&) override {}
    void setProgress(int p) override { percent = p; }
    int progress() const override { return percent; }
    void closeProgress() override {}
    void setBusy(bool) override {}
    void openViewer(const fs::path& path) override { viewed.push_back(path); }
    std::string dateTimeText() override { return "01/15/202012:00:00 PM"; }
};

// The number of the active bundle is read at each call. Above 0, say 7, the reports get bundle 7
// and the path of its accepted copy; at 0 or below they get no bundle and an empty path. The host
// is passed by reference, so callers declare it before the reports.
editruns::EditReports reportsOf(shell::AppSession& s, editruns::EditReportHost& host)
{
    const int32_t id = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
    std::optional<int32_t> bundleId;
    if (id > 0)
        bundleId = id;
    const std::string name = id > 0 ? (fs::path(s.gAcceptedBundleDir) / acceptedCopyName(id)).string() : "";
    return editruns::EditReports(s.stores(), s.folders(), s.inProcess(), s.editSettings(), s.objects(),
                                 {bundleId, name, "Demo"}, host);
}

} // namespace

// The end is built on *mod_, so mod_ must stay declared before end_: members are initialised in
// that order and destroyed in the reverse. Both receive this object as host while end_ is still
// unset, so the host's methods are usable only after construction.
HeadlessEnd::HeadlessEnd(shell::AppSession& s)
    : s_(s), mod_(std::make_unique<ModSystem>(s.stores(), s.folders(), s.inProcess(), s.objects(), *this)),
      end_(std::make_unique<EndOfBundle>(s.stores(), s.folders(), s.inProcess(), s.objects(), *mod_, *this))
{
}

HeadlessEnd::~HeadlessEnd() = default;

void HeadlessEnd::recoverAtStart()
{
    RecoverAtStart(s_.stores(), s_.folders(), s_.inProcess(), s_.objects(), *end_,
                   takeInRecovery(s_.stores(), s_.folders(), s_.inProcess(), s_.objects(), [this] { runFirstEdits(s_); }));
}

// The answer to the offer leads back into the same EndOfBundle through reportsOffered. The
// callback is therefore set before the offer is made. The reports and their host live only for
// this call; the paths opened stay in viewedReports.
void HeadlessEnd::CheckForReportGen()
{
    NoReportWindows host(viewedReports);
    editruns::EditReports reports = reportsOf(s_, host);
    reports.setOfferAnswered([this] { end_->reportsOffered(); });
    reports.CheckForReportGen();
}

void HeadlessEnd::offerWrittenReports()
{
    NoReportWindows host(viewedReports);
    reportsOf(s_, host).offerWrittenReports();
}

void HeadlessEnd::AccumulateEditResults()
{
    NoReportWindows host(viewedReports);
    reportsOf(s_, host).AccumulateEditResults();
}

// Types the values as keystrokes instead of setting them, so that the fields' own input handling
// takes part. The date goes in as digits only, after the field is cleared, and the preset source
// is selected so that typing replaces it. The comments are added to whatever the field holds.
void fillBundleSelection(QWidget* window, const std::string& fileName)
{
    chooseListItem(window, "File1", fileName);
    auto* date = window->findChild<QLineEdit*>("mskDate");
    date->clear();
    QTest::keyClicks(date, "01152020");
    auto* source = window->findChild<QComboBox*>("cmbSource")->lineEdit();
    source->selectAll();
    QTest::keyClicks(source, "Demo Hospital");
    auto* comments = window->findChild<QLineEdit*>("txtComments");
    QTest::keyClicks(comments, "demo");
    click(window, "cmdOk");
}

// A click on a disabled button does nothing in Qt, so the state is asserted first; otherwise a
// test would go on as if the command had run. An ASSERT here returns from this helper only, and
// the caller continues.
void click(QWidget* parent, const char* name)
{
    auto* b = parent->findChild<QAbstractButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(b->isEnabled()) << name << " is disabled";
    b->click();
}

void chooseListItem(QWidget* parent, const char* listName, const std::string& text)
{
    auto* list = parent->findChild<QListWidget*>(listName);
    ASSERT_NE(list, nullptr) << listName;
    const auto found = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text << " is not listed in " << listName;
    // Making the item current scrolls it into view, so the rectangle taken next lies inside the
    // visible list. The click goes to the viewport, which receives a list's mouse events and whose
    // coordinates visualItemRect uses.
    list->setCurrentItem(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
}

// Unlike takeInBundle it does not start the records over: a count above the number of demo records
// throws from at().
std::string demoBundle(char version, int count, int delivery)
{
    // The column of the patient's first name in a record of the version.
    const setup::FieldSpec* firstName = setup::FieldDescription::version10().find("FirstName");
    size_t at = static_cast<size_t>(firstName->start - 1);
    // Columns count from 1 and string positions from 0. For a layout other than 'A', the copy row
    // whose version 10 range holds the field gives its old place. With a row of first 140 and from
    // 120, a field starting at 150 lies at 120 - 1 + 10 = 129, which is column 130.
    for (size_t i = 0; version != 'A' && i < morvet::column_map_size(); ++i) {
        const morvet::ColumnMapRow row = morvet::column_map_row(i);
        if (row.kind == morvet::ColumnMapRow::Copy && row.first <= firstName->start && firstName->start <= row.last)
            at = static_cast<size_t>(row.from - 1 + (firstName->start - row.first));
    }
    std::string text;
    const std::vector<std::string> records = setup::demoBundleRecords(version);
    for (int i = 0; i < count; ++i) {
        std::string record = records.at(static_cast<size_t>(i));
        if (delivery > 0) {
            std::string name = "MARTA" + std::to_string(delivery);
            // Padded or cut to the field's exact width, so the replacement keeps the record's
            // length and the columns after it stay in place.
            name.resize(static_cast<size_t>(firstName->length), ' ');
            record.replace(at, name.size(), name);
        }
        text += record + "\r\n";
    }
    return text;
}

void writeZip(const fs::path& zipPath, const std::vector<std::pair<std::string, std::string>>& members)
{
    int error = 0;
    // An archive already at the path is emptied first, so its old members do not mix with the new
    // ones.
    zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : members) {
        // The final 0 leaves the buffer with the caller, and libzip reads it only when zip_close
        // writes the archive. The members must therefore stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

namespace {

const std::string& colleaguesPasswordHash()
{
    // Hashed once per process, at first use, and shared by all users that addUser inserts.
    static const std::string hash = hashPassword("OTHER1");
    return hash;
}

} // namespace

// For a user already there only the name changes; the password stays as it was.
void addUser(shell::AppSession& s, const std::string& id, const std::string& name)
{
    // The colleague OTH is a user already (colleagueOf): named anew.
    s.gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES (?, ?, ?) "
                        "ON CONFLICT (userid) DO UPDATE SET username = excluded.username",
                        {Variant(id), Variant(name), Variant(colleaguesPasswordHash())});
}

void colleagueOf(shell::AppSession& s)
{
    // Best effort: a tracking database a test has made unreachable, or left
    // as an earlier version left it, is the test's to answer for.
    try {
        // A user OTH found here is left alone, so a name given earlier through addUser survives
        // the start of another HeadlessProgram.
        if (s.gTrackDB && s.gTrackDB->scalar("SELECT 1 FROM UserPassword WHERE userid = 'OTH'").isEmpty())
            addUser(s, "OTH", "Other, Otto");
    } catch (const std::exception&) {
    }
}

int32_t countRows(Connection& c, const std::string& sql, const std::vector<Variant>& params)
{
    return c.scalar(sql, params).toInt32();
}

// Adds up the files directly in the folder, without descending. A folder that cannot be opened,
// such as a missing one, counts as 0 bytes instead of throwing.
uintmax_t folderBytes(const fs::path& folder)
{
    std::error_code ec;
    uintmax_t bytes = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
        bytes += fs::file_size(it->path());
    return bytes;
}

// Counts entries of every kind, a subfolder as one, and gives 0 for a folder that cannot be
// opened.
size_t folderFiles(const fs::path& folder)
{
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

std::string storesOutcome(shell::AppSession& s)
{
    Connection& track = *s.gTrackDB;
    Connection& in = *s.gInProcessDB;
    std::ostringstream o;
    o << "bundles " << bundleRows(track) << "\n";
    o << "registered " << registeredRows(track) << "\n";
    o << "held store " << heldRows(track) << "\n";
    o << "in process " << inProcessRows(in) << "\n";
    o << "set aside " << setAsideRows(in) << "\n";
    // Grouped and ordered by code, so that the same contents give the same text: two events of
    // code 4 become the line "event 4 x2". Without the order, two equal outcomes could differ in
    // their lines.
    SqlStatement events(track, "SELECT process_event_code, COUNT(*) FROM Abstract_Processing_Event "
                               "GROUP BY process_event_code ORDER BY process_event_code");
    while (events.step())
        o << "event " << events.column(0).concatText() << " x" << events.column(1).toInt32() << "\n";
    o << "accepted copies " << folderFiles(s.gAcceptedBundleDir) << "\n";
    o << "archived copies " << folderFiles(s.gArchiveBundleDir) << "\n";
    o << "released bytes " << folderBytes(s.gQuarnedAbstractsDir) << "\n";
    o << "rejected bytes " << folderBytes(s.gRejectedAbsDir) << "\n";
    o << "reports " << folderFiles(s.gReportsDir) << "\n";
    o << "edit results " << storedFailures(*s.gEditDB) << "\n";
    SqlStatement accumulated(track, "SELECT bundleid, COUNT(*) FROM editresults_accumulate GROUP BY bundleid "
                                    "ORDER BY bundleid");
    while (accumulated.step())
        o << "accumulated under bundle " << accumulated.column(0).concatText() << " x"
          << accumulated.column(1).toInt32() << "\n";
    o << "intake note " << !readIntakeNote(inProcessFolder(s.stores()), notesInstallation(s.objects())).absent() << "\n";
    o << "edits due " << processingDue(inProcessFolder(s.stores())) << "\n";
    o << "end note " << !readBundleEnding(inProcessFolder(s.stores())).absent() << "\n";
    return o.str();
}

std::vector<fs::path> leftPartialFiles(const fs::path& root)
{
    std::vector<fs::path> left;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Names are judged by shape: ".CMD.DAT.tmp-1" is a temporary file, "CMD.DAT.part" and
        // "CMD.DAT.part.1" are partial copies. The lengths 11 and 12 are the prefixes "temp." and
        // "temp1." plus six characters, and such a name counts only for a folder. The walk also
        // goes into a folder it lists, so matching files inside are listed too.
        const std::string name = it->path().filename().string();
        const bool temporary = name.size() > 1 && name[0] == '.' && name.find(".tmp-") != std::string::npos;
        const bool partial = name.ends_with(".part") || name.find(".part.") != std::string::npos;
        // A take-in's folder for its converted copy or an extraction.
        const bool takeIn = ((name.size() == 11 && name.starts_with("temp.")) ||
                             (name.size() == 12 && name.starts_with("temp1."))) &&
                            it->is_directory(ec);
        if (temporary || partial || takeIn)
            left.push_back(it->path());
    }
    return left;
}

// Counts the results that stand under another bundle than their abstract's and expects none. A
// result whose abstract has no registration row compares with NULL in SQL and is not counted.
void expectAccumulatedUnderOwnBundles(shell::AppSession& s)
{
    EXPECT_EQ(countRows(*s.gTrackDB, "SELECT COUNT(*) FROM editresults_accumulate a WHERE bundleid <> "
                                     "(SELECT BundleId FROM Abstract_Registration r WHERE r.AbsRefID = a.absrefid)"),
              0);
}

void setAsideForRelease(shell::AppSession& s, const std::vector<int32_t>& ids)
{
    ASSERT_EQ(ids.size(), 3u);
    NoDispositionHost host;
    ModSystem mod(s.stores(), s.folders(), s.inProcess(), s.objects(), host);
    shell::InProcessStore store(s.stores(), s.inProcess());
    // The dispositions take no abstract number but act on gCurrentRecord, so each pull must come
    // directly before its call. For ids 11, 12, 13 the order is 11 held, 13 rejected, 12 marked,
    // which leaves 12 as the current record.
    s.gCurrentRecord = store.pullAbstract(ids[0]);
    mod.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
    s.gCurrentRecord = store.pullAbstract(ids[2]);
    mod.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, "");
    s.gCurrentRecord = store.pullAbstract(ids[1]);
    mod.marks().ReleaseAbstract();
}

// Reads from the first place the label occurs: "Total: 12" with the label "Total: " gives "12". A
// missing label gives a text that says so, which then shows in the failed comparison.
std::string reportValueAfter(const std::string& report, const std::string& label)
{
    const size_t at = report.find(label);
    if (at == std::string::npos)
        return "(no " + label + ")";
    const size_t from = at + label.size();
    // On a last line without a line end the search gives npos; the length is then larger than what
    // remains, and substr stops at the end of the text.
    return report.substr(from, report.find_first_of("\r\n", from) - from);
}

// The prefix is ten characters long and stoi stops after the digits, so "AbsRefID: 42 x" is stored
// whole under 42. getline removes only the line feed, so a carriage return stays in the value. Of
// two lines for one abstract the later is kept.
std::map<int32_t, std::string> reportEntries(const std::string& report)
{
    std::map<int32_t, std::string> out;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("AbsRefID: ", 0) == 0)
            out[std::stoi(line.substr(10))] = line;
    return out;
}

} // namespace quarnel::intake::test
