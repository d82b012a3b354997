#include "Startup.h"

#include "AppSession.h"
#include "Accounts.h"
#include "AsciiCase.h"
#include "AtomicWrite.h"
#include "ComError.h"
#include "ContextHelp.h"
#include "DbErrors.h"
#include "MessageBox.h"
#include "PrivateFolder.h"
#include "Recordset.h"
#include "InProcessRoot.h"
#include "InProcessStore.h"
#include "IniFile.h"
#include "InitDbs.h"
#include "Login.h"
#include "PasswordHash.h"
#include "QuarnelIni.h"
#include "ServerTransport.h"
#include "SetupCommand.h"
#include "SharedFileNames.h"
#include "ShellServices.h"
#include "StartupWindows.h"
#include "VbHelpers.h"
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

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <grp.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::shell {

void SetAppPath(SessionFolders& folders, const std::string& iniFile)
{
    folders.gAppPath = programFolderFor(iniFile);
}

void LoadNAACCRParameters(const SessionStores& stores, const SessionFolders& folders, EditSettings& settings)
{
    auto rs = Recordset::create();
    rs->open("SELECT * FROM NAACCRParameters WHERE \"current\" <> 0", stores.gControlDB, adOpenForwardOnly,
             adLockReadOnly, adCmdText);
    if (rs->eof())
        throw ComError(dberr::NoCurrentRecord, "Quarnel",
                       "the control database has no current NAACCRParameters row (no row with \"current\" set)");
    settings.gNAACCRVersion = rs->value("NAACCRVersion").concatText();
    settings.gNAACCRMetafile = folders.gAppPath + "/Edits/" + rs->value("NAACCRMetafile").concatText();
    settings.gNAACCRDataExchg = rs->value("NAACCRDATAEXCHG").concatText();
    settings.gNAACCRGlobalValues = rs->value("NAACCRGlobalValues").concatText();
    rs->close();
}

void LoadControlTable(SessionObjects& objects, EditSettings& settings, const InProcessState& inProcess)
{
    static const char* const kKeyFields[17] = {"LASTNAME", "FIRSTNAME",      "MIDDLENAME",    "BIRTHDATE",
                                               "SOCSEC",   "DXDATE",         "LATERAL",       "HISTTYPEICDO3",
                                               "BEHAVIORICDO3", "ABSTRACTOR", "REPHOSP",      "DXSTATE",
                                               "DXCOUNTY", "MEDRECNUM",      "PSITE",         "DTCASERPTRCVD",
                                               "DTCASERPTLOAD"};
    if (objects.gCurrentUser)
        objects.gCurrentUser->setStatus("Loading Control Table ..");
    VexDataSets sets;
    objects.gNAACCRLayout = sets.GetNAACCRLayout(-1, "ColumnStart");
    const NAACCRLayout& layout = *objects.gNAACCRLayout;
    for (size_t k = 0; k < settings.gKeyFields.size(); ++k)
        settings.gKeyFields[k] = {kKeyFields[k], 0, 0};
    settings.gSortFieldStart = 0;
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i) {
        const std::string name = layout.FieldName(i);
        for (KeyField& k : settings.gKeyFields)
            if (ascii::equalsNoCase(k.name, name)) {   // the control table spells names its own way
                k.start = layout.FieldStart(i);
                k.length = layout.FieldLength(i);
            }
        if (!inProcess.gSortField.empty() && ascii::equalsNoCase(name, inProcess.gSortField)) {
            settings.gSortFieldStart = layout.FieldStart(i);
            settings.gSortFieldLength = layout.FieldLength(i);
            settings.gSortFieldType = layout.FieldType(i);
        }
    }
    if (objects.gCurrentUser)
        objects.gCurrentUser->setStatus("Ready");
}

void InitBundleEngine(const SessionStores& stores, const SessionFolders& folders, const SessionObjects& objects,
                      BundleEngineSetup& engine)
{
    const clsUser& u = *objects.gCurrentUser;
    engine.setTrackDB(stores.gTrackDB);
    engine.setInProcessDB(stores.gInProcessDB);
    engine.setEditDB(stores.gEditDB);
    engine.setAccBunDir(u.AccBunDir());
    engine.setArchBunDir(u.ArchBunDir());
    engine.setInProcessDir(u.InProcessAbsDir());
    engine.setRawAbsDir(u.RawAbsDir());
    engine.setQuarnedAbsDir(folders.gQuarnedAbstractsDir);
    engine.setRejAbsDir(folders.gRejectedAbsDir);
    engine.setRejBunDir(folders.gRejectedBundleDir);
    engine.setUser(u.User());
    engine.setCrlf(true);
    engine.setRecordLayout(objects.gNAACCRLayout);
    engine.setInstallationFolder(folders.gAppPath);
}

QuarnelProgram::QuarnelProgram(AppSession& session, Options options) : s_(session), options_(std::move(options))
{
    if (!options_.showLogin)
        options_.showLogin = [](AppSession& s, const std::function<void(const std::string&)>& onLogin) {
            return ShowLogin(s.stores(), onLogin);
        };
}

QuarnelProgram::~QuarnelProgram() = default;

namespace {

namespace fs = std::filesystem;

// Whether this process may give a file it made the group `gid`.
bool mayGiveGroup(gid_t gid)
{
    if (::geteuid() == 0 || ::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, groups.data()) == count)
        return std::find(groups.begin(), groups.end(), gid) != groups.end();
    return false;
}

// The accounts outside the installation that may reach a path: those that
// are neither its owner nor of its group ("others"), and the accounts of a
// group other than the installation's that are not of the installation's
// group themselves (a group whose accounts are all the installation's, a
// registrar's own group say, lets no one else in). Root reads everything
// anyway and is no outsider.
class Outsiders {
public:
    explicit Outsiders(gid_t installation) : installation_(installation) {}

    // Who may pass into a folder (reach its entries): others, and the
    // groups whose accounts may.
    struct Reach {
        bool others = false;
        std::set<gid_t> groups;
        bool anyone() const { return others || !groups.empty(); }
    };
    static Reach everyone() { return Reach{true, {}}; }

    // Who passes into `folder`, given who passes into the folder holding it.
    // The accounts of the folder's own group pass the folders above it as
    // others do.
    Reach into(const struct stat& folder, const Reach& holder)
    {
        Reach r;
        r.others = holder.others && (folder.st_mode & S_IXOTH);
        for (const gid_t g : holder.groups)
            if (folder.st_mode & (folder.st_gid == g ? S_IXGRP : S_IXOTH))
                r.groups.insert(g);
        if (holder.others && (folder.st_mode & S_IXGRP) && foreign(folder.st_gid))
            r.groups.insert(folder.st_gid);
        return r;
    }

    // Who passes into the folder `folder` (an absolute path), every folder
    // on the way to it counted.
    Reach into(const fs::path& folder)
    {
        Reach reach = everyone();
        fs::path at;
        for (const fs::path& part : folder) {
            at /= part;
            struct stat st {};
            if (::stat(at.c_str(), &st) != 0)
                return {};
            reach = into(st, reach);
            if (!reach.anyone())
                break;
        }
        return reach;
    }

    // Whether outsiders may read or change `st` in a folder `holder`
    // passes into: "" when none may, "others" when every account may, else
    // the group through which its accounts may.
    std::optional<std::string> who(const struct stat& st, const Reach& holder)
    {
        constexpr mode_t kOthers = S_IROTH | S_IWOTH, kGroup = S_IRGRP | S_IWGRP;
        if (holder.others && (st.st_mode & kOthers))
            return std::string();
        std::set<gid_t> groups = holder.groups;
        if (holder.others && foreign(st.st_gid))
            groups.insert(st.st_gid);
        for (const gid_t g : groups)
            if (st.st_mode & (st.st_gid == g ? kGroup : kOthers))
                return groupName(g);
        return std::nullopt;
    }

private:
    bool foreign(gid_t gid)
    {
        if (gid == installation_)
            return false;
        if (const auto known = foreign_.find(gid); known != foreign_.end())
            return known->second;
        // The group's accounts, gathered first: a look-up of one account
        // inside the walk over all of them would disturb the walk.
        std::vector<std::string> members;
        if (const group* g = ::getgrgid(gid))
            for (char* const* m = g->gr_mem; m && *m; ++m)
                members.emplace_back(*m);
        std::vector<uid_t> accounts;
        ::setpwent();
        while (const passwd* p = ::getpwent())
            if (p->pw_uid != 0 &&
                (p->pw_gid == gid || std::find(members.begin(), members.end(), p->pw_name) != members.end()))
                accounts.push_back(p->pw_uid);
        ::endpwent();
        bool outside = false;
        for (const uid_t account : accounts)
            outside = outside || !accountInGroup(account, installation_);
        return foreign_[gid] = outside;
    }

    gid_t installation_;
    std::map<gid_t, bool> foreign_;
};

// A path outsiders may read or change, and the group through which ("":
// every account).
struct Exposed {
    std::string path;
    std::string through;
};

void addExposed(std::vector<Exposed>& out, const std::string& path, const std::string& through)
{
    for (const Exposed& e : out)
        if (e.path == path)
            return;
    out.push_back({path, through});
}

// What outsiders may reach in `folder` and below, by that rule: the folder
// or a folder in it when they may list or change it, a file when they may
// read or change it. Only folders they may pass are looked into; links are
// not followed (what they lead to is looked at where it is, when it is a
// data folder itself).
void collectReachable(Outsiders& outsiders, const fs::path& folder, const struct stat& st,
                      const Outsiders::Reach& holder, std::vector<Exposed>& open)
{
    if (const auto through = outsiders.who(st, holder))
        addExposed(open, folder.string(), *through);
    const Outsiders::Reach inside = outsiders.into(st, holder);
    if (!inside.anyone())
        return;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, ec)) {
        struct stat es {};
        if (::lstat(entry.path().c_str(), &es) != 0 || S_ISLNK(es.st_mode))
            continue;
        if (S_ISDIR(es.st_mode))
            collectReachable(outsiders, entry.path(), es, inside, open);
        else if (const auto through = outsiders.who(es, inside))
            addExposed(open, entry.path().string(), *through);
    }
}

// The folders Quarnel.ini names for the program's data: the system's data
// folders and each user's own. A key that is missing is left out (the login
// reports it).
std::vector<fs::path> dataFolders(const ShellSession& s)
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

// The database files this computer holds: the control, code-values and
// edits databases and a tracking database kept in a file. (One on a server
// is no file of this computer: the server's own accounts and rules guard it.)
std::vector<std::string> databaseFiles(const ShellSession& s)
{
    std::vector<std::string> files = {s.gControlDbPath, s.gCatvalsDbPath, s.gEditDbPath};
    if (s.gTrackDB && s.gTrackDB->provider() == DbProvider::SQLite)
        files.push_back(s.gTrackDB->dataSource());
    return files;
}

// What outsiders may read or change of the installation: the installation
// folder, Quarnel.ini, the databases and the edits metafile with the folders
// that hold them (whoever may change a folder may put another file in a
// file's place), and everything in the data folders, each where it really
// is (a link to another disk followed), looked into once even when several
// keys name it or one lies inside another.
std::vector<Exposed> exposedData(const ShellSession& s, Outsiders& outsiders)
{
    std::vector<std::string> named = {s.gAppPath, s.gIniFile};
    for (const std::string& file : databaseFiles(s))
        named.push_back(file);
    named.push_back(s.gNAACCRMetafile);
    std::vector<std::string> withFolders = named;
    for (const std::string& file : named)
        if (file != s.gAppPath && !file.empty())
            withFolders.push_back(fs::path(file).parent_path().string());
    std::vector<Exposed> open;
    for (const std::string& path : withFolders) {
        std::error_code ec;
        const fs::path real = path.empty() ? fs::path() : fs::canonical(path, ec);
        struct stat st {};
        if (path.empty() || ec || ::stat(real.c_str(), &st) != 0)
            continue;
        if (const auto through = outsiders.who(st, outsiders.into(real.parent_path())))
            addExposed(open, path, *through);
    }

    std::set<fs::path> real;
    for (const fs::path& folder : dataFolders(s)) {
        std::error_code ec;
        const fs::path canonical = fs::canonical(folder, ec);
        if (!ec)
            real.insert(canonical);
    }
    const fs::path* walked = nullptr;
    for (const fs::path& folder : real) {
        if (walked) {
            const fs::path inside = folder.lexically_relative(*walked);
            if (!inside.empty() && *inside.begin() != "..")
                continue;   // walked with the folder that holds it
        }
        walked = &folder;
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            collectReachable(outsiders, folder, st, outsiders.into(folder.parent_path()), open);
    }
    return open;
}

// The installation's shared folders (of its group, which the group may
// write) whose new files do not get the installation's group: without the
// set-group-id bit a file gets the group of the account that makes it, the
// account's own group.
// Quarnel gives the files it writes there the group itself, unless this
// account is not in it; the journal of a change to a database is made by the
// database library, which gives it none.
std::vector<std::string> foldersLosingTheGroup(const ShellSession& s, gid_t installation)
{
    // An account whose own group is the installation's (an installation
    // that is one account's) makes nothing of another group.
    if (::getegid() == installation)
        return {};
    std::set<fs::path> databaseFolders;
    for (const std::string& file : databaseFiles(s)) {
        std::error_code ec;
        if (!file.empty())
            if (const fs::path real = fs::canonical(file, ec); !ec)
                databaseFolders.insert(real.parent_path());
    }
    std::vector<fs::path> folders = {s.gAppPath};
    folders.insert(folders.end(), databaseFolders.begin(), databaseFolders.end());
    for (const fs::path& f : dataFolders(s))
        folders.push_back(f);

    const bool member = mayGiveGroup(installation);
    std::set<fs::path> seen;
    std::vector<std::string> named;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path real = fs::canonical(folder, ec);
        struct stat st {};
        if (ec || !seen.insert(real).second || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_gid != installation || !(st.st_mode & S_IWGRP) || (st.st_mode & S_ISGID))
            continue;
        std::vector<std::string> why;
        if (databaseFolders.count(real))
            why.push_back("the journal of a change to a database there gets the group of the account that makes "
                          "the change, and one left by a program that stopped keeps the others out of the "
                          "database");
        if (!member)
            why.push_back("the account " + accountName(::geteuid()) + " is not in the group " +
                          groupName(installation) + ", so Quarnel writes no file there");
        if (why.empty())
            continue;
        std::string reason;
        for (const std::string& w : why)
            reason += (reason.empty() ? "" : "; ") + w;
        named.push_back(folder.string() + " (" + reason + ")");
    }
    return named;
}

// What is wrong with the folder of the users' in-process folders, as the
// login reads it (InProcessRoot.h: another account's, without the sticky
// bit, missing, outside the installation or a link), with the fix; "" when
// nothing is, or the key is missing (the login names that).
std::string inProcessRootFault(const ShellSession& s)
{
    using inikeys::InProcessAbstracts;
    const auto value = ReadQuarnelIni(s.gIniFile, InProcessAbstracts.section, InProcessAbstracts.key);
    if (!value)
        return {};
    std::optional<InProcessRoot> root;
    try {
        root.emplace(examineInProcessRoot(s.gAppPath, resolveIniPath(s.gAppPath, *value, InProcessAbstracts.rule)));
    } catch (const std::exception&) {
        return {};
    }
    if (root->installations())
        return {};
    const std::string fault = root->fault(inProcessRootKeyText(s.gIniFile, *value)) +
                              "\nEvery registrar's login is refused until it is the installation's. ";
    switch (root->state) {
    case InProcessRoot::State::Outside:
        return fault + "Set the key back to the installation's own folder (InProcessAbstracts=InProcess).";
    case InProcessRoot::State::NotAFolder:
        return fault + "Put the folder itself in the place of what stands there.";
    default:
        // The upgrade step works on the installation's own folder alone.
        if (!isInstallationsOwn(s.gAppPath, root->folder))
            return fault + "Set the key back to the installation's own folder (InProcessAbstracts=InProcess).";
        return fault + "Make it the installation's:\n    " + upgradeInstallationCommand(s.gAppPath) +
               "\n(which names instead what it finds of the registrars' folders elsewhere in the installation, "
               "when another account has put a folder of its own in its place, and, while the databases know of "
               "registrars' work that is not in it, where the folder moved away went, with its own command that "
               "puts it back).";
    }
}

// A list for the box: the first entries, each on a line of its own (a
// folder full of reports would make the box longer than the screen).
std::string listed(const std::vector<std::string>& entries)
{
    constexpr size_t kNamed = 12;
    std::string list;
    for (size_t i = 0; i < entries.size() && i < kNamed; ++i)
        list += "\n" + entries[i];
    if (entries.size() > kNamed)
        list += "\n(and " + std::to_string(entries.size() - kNamed) + " more)";
    return list;
}

} // namespace

void WarnOfDataOutsideTheGroup(const ShellSession& s)
{
    struct stat installationFolder {};
    if (::stat(s.gAppPath.c_str(), &installationFolder) != 0)
        return;
    const gid_t installation = installationFolder.st_gid;
    Outsiders outsiders(installation);
    std::vector<std::string> everyone, throughGroup;
    for (const Exposed& e : exposedData(s, outsiders))
        (e.through.empty() ? everyone : throughGroup)
            .push_back(e.through.empty() ? e.path : e.path + " (group " + e.through + ")");
    const std::vector<std::string> losing = foldersLosingTheGroup(s, installation);

    std::string text;
    if (!everyone.empty())
        text += "Every account on this computer can read or change:" + listed(everyone);
    if (!throughGroup.empty())
        text += std::string(text.empty() ? "" : "\n") + "Accounts of a group other than the installation's (" +
                groupName(installation) + ") can read or change:" + listed(throughGroup);
    if (!text.empty())
        text += "\nThe registry's data should be readable by its owner and the installation's group only "
                "(chmod -R o-rwx on the installation folder, and on each data folder named in Quarnel.ini "
                "outside it; chgrp -R " + groupName(installation) + " on what belongs to another group).";
    if (!losing.empty())
        text += std::string(text.empty() ? "" : "\n\n") + "What Quarnel makes in these folders of the installation "
                "does not get the installation's group " + groupName(installation) + ", which its other users "
                "need to read and change it:" + listed(losing) + "\nGive each the set-group-id bit (chmod g+s), as "
                "quarnel-setup makes them.";
    if (const std::string root = inProcessRootFault(s); !root.empty())
        text += std::string(text.empty() ? "" : "\n\n") + root;
    if (!text.empty())
        showMessageBox(text, "Quarnel", MsgButtons::OK, MsgIcon::Exclamation);
}

void WarnOfUnencryptedServer(const ShellSession& s)
{
    const std::optional<ServerTransport> t = s.gTrackDB ? serverTransport(*s.gTrackDB) : std::nullopt;
    if (!t)
        return;
    for (const std::string& warning :
         serverConnectionWarnings(*t, s.gTrackDB->connectionString(), "TrackingDbConnectionString in " + s.gIniFile))
        showMessageBox(warning + " Quarnel goes on working meanwhile.", "Quarnel", MsgButtons::OK,
                       MsgIcon::Exclamation);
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
    InitDirs(s_.folders(), s_.gIniFile);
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
        SetAppPath(s_.folders(), s_.gIniFile);
        // The installation's users share its folders: what this program
        // writes there stays theirs, whoever's process wrote it.
        keepInstallationGroupOfWrittenFiles(s_.gAppPath);
        InitDbs(s_, s_.services->stagingLibrary(), s_.services->conversionLibrary());
        SetProgramHelpFile(s_.gHelpFile);
        LoadNAACCRParameters(s_.stores(), s_.folders(), s_.editSettings());
        WarnOfDataOutsideTheGroup(s_);
        WarnOfUnencryptedServer(s_);
        WarnOfSharedFilesWithSecondNames(s_);
        // 6. The login; Quit ends the program.
        if (!options_.showLogin(s_, [this](const std::string& id) { loggedIn(id); }))
            return 0;
        s_.gHeldMode = InProcessStore(s_.stores(), s_.inProcess()).GetAbstractsStatus();
        // 7 to 11.
        frmWait wait;
        wait.setMessage("Loading tables. Please wait ...");
        wait.show();
        wait.repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        LoadControlTable(s_.objects(), s_.editSettings(), s_.inProcess());
        s_.services->LayoutLoaded(s_);
        s_.services->PreloadLookupForms(s_);
        InitBundleEngine(s_.stores(), s_.folders(), s_.objects(), s_.services->bundleEngine(s_));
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
