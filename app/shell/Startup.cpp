#include "Startup.h"

#include "AsciiCase.h"
#include "ComError.h"
#include "ContextHelp.h"
#include "DbErrors.h"
#include "MessageBox.h"
#include "PrivateFolder.h"
#include "Recordset.h"
#include "InProcessStore.h"
#include "IniFile.h"
#include "InitDbs.h"
#include "Login.h"
#include "PasswordHash.h"
#include "QuarnelIni.h"
#include "ShellServices.h"
#include "StartupWindows.h"
#include "VexDataSets.h"
#include "frmAuthorize.h"
#include "PlaceholderEditor.h"
#include "frmMainMDI.h"
#include "clsUser.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QScreen>
#include <QStandardPaths>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::shell {

void SetAppPath(AppSession& s)
{
    s.gAppPath = programFolderFor(s.gIniFile);
}

void LoadNAACCRParameters(AppSession& s)
{
    auto rs = Recordset::create();
    rs->open("SELECT * FROM NAACCRParameters WHERE \"current\" <> 0", s.gControlDB, adOpenForwardOnly,
             adLockReadOnly, adCmdText);
    if (rs->eof())
        throw ComError(dberr::NoCurrentRecord, "Quarnel",
                       "the control database has no current NAACCRParameters row (no row with \"current\" set)");
    s.gNAACCRVersion = rs->value("NAACCRVersion").concatText();
    s.gNAACCRMetafile = s.gAppPath + "/Edits/" + rs->value("NAACCRMetafile").concatText();
    s.gNAACCRDataExchg = rs->value("NAACCRDATAEXCHG").concatText();
    s.gNAACCRGlobalValues = rs->value("NAACCRGlobalValues").concatText();
    rs->close();
}

void LoadControlTable(AppSession& s)
{
    static const char* const kKeyFields[17] = {"LASTNAME", "FIRSTNAME",      "MIDDLENAME",    "BIRTHDATE",
                                               "SOCSEC",   "DXDATE",         "LATERAL",       "HISTTYPEICDO3",
                                               "BEHAVIORICDO3", "ABSTRACTOR", "REPHOSP",      "DXSTATE",
                                               "DXCOUNTY", "MEDRECNUM",      "PSITE",         "DTCASERPTRCVD",
                                               "DTCASERPTLOAD"};
    if (s.gCurrentUser)
        s.gCurrentUser->setStatus("Loading Control Table ..");
    VexDataSets sets;
    s.gNAACCRLayout = sets.GetNAACCRLayout(-1, "ColumnStart");
    const NAACCRLayout& layout = *s.gNAACCRLayout;
    for (size_t k = 0; k < s.gKeyFields.size(); ++k)
        s.gKeyFields[k] = {kKeyFields[k], 0, 0};
    s.gSortFieldStart = 0;
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i) {
        const std::string name = layout.FieldName(i);
        for (KeyField& k : s.gKeyFields)
            if (ascii::equalsNoCase(k.name, name)) {   // the control table spells names its own way
                k.start = layout.FieldStart(i);
                k.length = layout.FieldLength(i);
            }
        if (!s.gSortField.empty() && ascii::equalsNoCase(name, s.gSortField)) {
            s.gSortFieldStart = layout.FieldStart(i);
            s.gSortFieldLength = layout.FieldLength(i);
            s.gSortFieldType = layout.FieldType(i);
        }
    }
    if (s.gCurrentUser)
        s.gCurrentUser->setStatus("Ready");
}

void InitBundleEngine(AppSession& s, BundleEngineSetup& engine)
{
    const clsUser& u = *s.gCurrentUser;
    engine.setTrackDB(s.gTrackDB);
    engine.setInProcessDB(s.gInProcessDB);
    engine.setEditDB(s.gEditDB);
    engine.setAccBunDir(u.AccBunDir());
    engine.setArchBunDir(u.ArchBunDir());
    engine.setInProcessDir(u.InProcessAbsDir());
    engine.setRawAbsDir(u.RawAbsDir());
    engine.setQuarnedAbsDir(s.gQuarnedAbstractsDir);
    engine.setRejAbsDir(s.gRejectedAbsDir);
    engine.setRejBunDir(s.gRejectedBundleDir);
    engine.setUser(u.User());
    engine.setCrlf(true);
    engine.setRecordLayout(s.gNAACCRLayout);
    engine.setInstallationFolder(s.gAppPath);
}

QuarnelProgram::QuarnelProgram(AppSession& session, Options options) : s_(session), options_(std::move(options))
{
    if (!options_.showLogin)
        options_.showLogin = ShowLogin;
}

QuarnelProgram::~QuarnelProgram() = default;

namespace {

namespace fs = std::filesystem;

bool othersMayReadOrWrite(fs::perms p)
{
    return (p & (fs::perms::others_read | fs::perms::others_write)) != fs::perms::none;
}

// Whether an account that is neither the owner nor of the group may pass
// every folder on the way to `full` (an absolute path), up to the root.
bool othersCanPassTo(const fs::path& full)
{
    std::error_code ec;
    for (fs::path folder = full.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if ((fs::status(folder, ec).permissions() & fs::perms::others_exec) == fs::perms::none || ec)
            return false;
        if (folder == folder.root_path())
            break;
    }
    return true;
}

// Whether an account that is neither the owner nor of the group can read or
// change `path`: the path itself lets others read or write, and every folder
// on the way to it lets them pass. (A folder at 0711 with files at 0644
// keeps its listing but not its files.)
bool othersCanReach(const fs::path& path)
{
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec).lexically_normal();
    if (ec || !othersMayReadOrWrite(fs::status(full, ec).permissions()) || ec)
        return false;
    return othersCanPassTo(full);
}

// What another account can reach in `folder` and below, by the same rule,
// added to `open`: the folder or a folder in it when it may list or change
// it, a file when it may read or change it. Only folders it may pass are
// looked into; links are not followed (what they lead to is looked at where
// it is, when it is a data folder itself).
void collectReachable(const fs::path& folder, std::vector<fs::path>& open)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (ec || !fs::is_directory(st))
        return;
    if (othersMayReadOrWrite(st.permissions()))
        open.push_back(folder);
    if ((st.permissions() & fs::perms::others_exec) == fs::perms::none)
        return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, ec)) {
        const fs::file_status es = entry.symlink_status(ec);
        if (ec || fs::is_symlink(es))
            continue;
        if (fs::is_directory(es))
            collectReachable(entry.path(), open);
        else if (othersMayReadOrWrite(es.permissions()))
            open.push_back(entry.path());
    }
}

// The folders Quarnel.ini names for the program's data: the system's data
// folders and each user's own. A key that is missing is left out (the login
// reports it).
std::vector<fs::path> dataFolders(const AppSession& s)
{
    std::vector<fs::path> folders;
    using namespace inikeys;
    for (const IniKey& key : {InProcessAbstracts, QuarnedAbstracts, RawAbstracts, Reports, AcceptedBundleFolder,
                              RejectedBundleFolder, RejectedAbsFolder, ArchiveBundleFolder})
        if (const auto v = ReadQuarnelIni(s.gIniFile, key.section, key.key))
            folders.emplace_back(resolveIniPath(s.gAppPath, *v, key.rule));
    std::vector<std::string> sections;
    try {
        sections = IniFile::load(s.gIniFile).sectionNames();
    } catch (const std::exception&) {
        // The file could not be read again: the system's folders are all.
    }
    for (const std::string& user : sections)
        if (isUserId(user))
            for (const std::string_view key : {kUserInProcess, kUserRaw, kUserAccBun, kUserArchBun})
                if (const auto v = ReadQuarnelIni(s.gIniFile, user, key))
                    folders.emplace_back(resolveIniPath(s.gAppPath, *v, IniPathRule::Path));
    return folders;
}

// What other accounts can reach in the data folders: each folder where it
// really is (a link to another disk followed), looked into once even when
// several keys name it or one lies inside another.
std::vector<fs::path> reachableData(const AppSession& s)
{
    std::set<fs::path> real;
    for (const fs::path& folder : dataFolders(s)) {
        std::error_code ec;
        const fs::path canonical = fs::canonical(folder, ec);
        if (!ec)
            real.insert(canonical);
    }
    std::vector<fs::path> open;
    const fs::path* walked = nullptr;
    for (const fs::path& folder : real) {
        if (walked) {
            const fs::path inside = folder.lexically_relative(*walked);
            if (!inside.empty() && *inside.begin() != "..")
                continue;   // walked with the folder that holds it
        }
        walked = &folder;
        if (othersCanPassTo(folder))
            collectReachable(folder, open);
    }
    return open;
}

} // namespace

void WarnIfOthersCanRead(AppSession& s)
{
    std::vector<std::string> data = {s.gAppPath, s.gControlDbPath, s.gCatvalsDbPath, s.gEditDbPath};
    // A tracking database on a server is no file of this computer: the
    // server's own accounts and rules guard it.
    if (s.gTrackDB && s.gTrackDB->provider() == DbProvider::SQLite)
        data.push_back(s.gTrackDB->dataSource());
    std::vector<std::string> open;
    for (const std::string& path : data)
        if (!path.empty() && othersCanReach(path))
            open.push_back(path);
    for (const fs::path& path : reachableData(s))
        if (std::find(open.begin(), open.end(), path.string()) == open.end())
            open.push_back(path.string());
    if (open.empty())
        return;
    // A folder full of reports would make the box longer than the screen.
    constexpr size_t kNamed = 12;
    std::string list;
    for (size_t i = 0; i < open.size() && i < kNamed; ++i)
        list += "\n" + open[i];
    if (open.size() > kNamed)
        list += "\n(and " + std::to_string(open.size() - kNamed) + " more)";
    showMessageBox("Every account on this computer can read or change:" + list +
                       "\nThe registry's data should be readable by its owner and group only "
                       "(chmod -R o-rwx on the installation folder, and on each data folder named in Quarnel.ini "
                       "outside it).",
                   "Quarnel", MsgButtons::OK, MsgIcon::Exclamation);
}

QString QuarnelProgram::lockPath() const
{
    // Never a shared name in the temporary folder, where another account
    // could take it first and keep this user from starting.
    const std::filesystem::path folder =
        options_.lockFolder.isEmpty() ? privateRunFolder() : ensurePrivateFolder(options_.lockFolder.toStdString());
    return QString::fromStdString((folder / "quarnel.lock").string());
}

frmMainMDI& QuarnelProgram::ensureMainWindow()
{
    if (!main_)
        main_ = std::make_unique<frmMainMDI>(s_);
    return *main_;
}

void QuarnelProgram::loggedIn(const std::string& userId)
{
    // The first status text of the user loads the main window.
    s_.showStatus = [this](const std::string& text) { ensureMainWindow().setStatusText(text); };
    // One copy per user and installation: the lock of step 1 is the login
    // session's, while the user's in-process store may be reached from
    // another session or workstation too; it is guarded by a lock of its own
    // from before it is opened until the program ends.
    InitDirs(s_);
    storeLock_ = LockInProcessStore(s_, userId);
    if (!storeLock_)
        fatalReport(kAlreadyRunning, std::string("Quarnel"), MsgIcon::Stop);
    CompleteLogin(s_, userId);
    frmMainMDI& main = ensureMainWindow();
    if (const QScreen* screen = main.screen())
        main.setGeometry(screen->availableGeometry());   // also where no window manager maximises
    main.showMaximized();
}

int QuarnelProgram::Main()
{
    try {
        // 1. One running copy per user.
        lock_ = std::make_unique<QLockFile>(lockPath());
        lock_->setStaleLockTime(0);
        if (!lock_->tryLock(0)) {
            showMessageBox(kAlreadyRunning, "Quarnel", MsgButtons::OK, MsgIcon::Stop);
            return 1;
        }
        // 2. The splash, for its fixed time, with no event processed meanwhile.
        {
            frmBeta splash;
            splash.show();
            splash.repaint();
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.splashMs));
            splash.close();
        }
        // 3 to 5.
        SetAppPath(s_);
        InitDbs(s_, s_.services->stagingLibrary(), s_.services->conversionLibrary());
        WarnIfOthersCanRead(s_);
        SetProgramHelpFile(s_.gHelpFile);
        LoadNAACCRParameters(s_);
        // 6. The login; Quit ends the program.
        if (!options_.showLogin(s_, [this](const std::string& id) { loggedIn(id); }))
            return 0;
        s_.gHeldMode = InProcessStore(s_).GetAbstractsStatus();
        // 7 to 11.
        frmWait wait;
        wait.setMessage("Loading tables. Please wait ...");
        wait.show();
        wait.repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        LoadControlTable(s_);
        s_.services->LayoutLoaded(s_);
        s_.services->PreloadLookupForms(s_);
        InitBundleEngine(s_, s_.services->bundleEngine(s_));
        wait.close();
        s_.services->StartupFinished(s_);
        return -1;
    } catch (const FatalReport&) {
        throw;
    } catch (const ComError& e) {
        showMessageBox("Quarnel could not start: " + e.description(), "Quarnel", MsgButtons::OK, MsgIcon::Stop);
    } catch (const std::exception& e) {
        showMessageBox(std::string("Quarnel could not start: ") + e.what(), "Quarnel", MsgButtons::OK,
                       MsgIcon::Stop);
    }
    return 1;
}

} // namespace quarnel::shell
