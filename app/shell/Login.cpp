#include "Login.h"

#include "Clock.h"
#include "IniFile.h"
#include "IniKeys.h"
#include "MessageBox.h"
#include "ShellErrors.h"
#include "ShellServices.h"
#include "ShellSession.h"
#include "UserStore.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace quarnel {

namespace {

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

} // namespace

std::chrono::milliseconds loginDelayAfter(int failures)
{
    if (failures <= 0)
        return std::chrono::milliseconds(0);
    const int shift = std::min(failures - 1, 5);
    return std::min(std::chrono::milliseconds(1000 << shift), std::chrono::milliseconds(30000));
}

LoginLogic::LoginLogic(std::shared_ptr<Connection> trackDB) : trackDB_(std::move(trackDB)) {}

std::vector<std::string> LoginLogic::userEntries() const
{
    std::vector<std::string> entries;
    for (const UserRow& r : ListUsers(*trackDB_, true)) {
        std::string e = trim(r.userid);
        if (e.size() < 15)
            e.resize(15, ' ');
        entries.push_back(e + trim(r.username));
    }
    return entries;
}

bool LoginLogic::CheckUserId(const std::string& typed, const std::vector<std::string>& entries) const
{
    const std::string id = trim(typed);
    if (id.size() < 3)
        return false;
    for (const std::string& e : entries)
        if (e.compare(0, 3, id) == 0 && id.size() == 3)
            return true;
    return false;
}

std::chrono::milliseconds LoginLogic::waitBeforeNextCheck() const
{
    const auto now = quarnel::clock().now();
    if (now >= nextCheck_)
        return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(nextCheck_ - now);
}

bool LoginLogic::attempt(const std::string& userId, const std::string& password)
{
    if (const auto wait = waitBeforeNextCheck(); wait.count() > 0)
        quarnel::clock().sleep(wait);
    if (CheckPassword(*trackDB_, trim(userId), password)) {
        failures_ = 0;
        return true;
    }
    ++failures_;
    nextCheck_ = quarnel::clock().now() + loginDelayAfter(failures_);
    showMessageBox(" Invalid Password, Access Denied ", "Password Check", MsgButtons::OK, MsgIcon::Stop);
    return false;
}

void InitDirs(ShellSession& s)
{
    auto key = [&](const char* name) {
        auto v = readIniKey(s.iniPath, "SystemDefaultDirs", name);
        if (!v)
            ReportShellError("SystemModule", "InitDirs", "Error in Path Creation / Quarnel.ini Not having Proper Entries",
                             true);
        return *v;
    };
    auto unlessDrive = [&](const std::string& v) { return v.find(':') != std::string::npos ? v : s.gAppPath + v; };
    s.gInProcessAbstractsDir = s.gAppPath + key("InProcessAbstracts ");
    s.gQuarnedAbstractsDir = key("QuarnedAbstracts ");
    s.gRawAbstractsDir = unlessDrive(key("RawAbstracts "));
    s.gReportsDir = unlessDrive(key("Reports "));
    s.gOptionsRawDir = s.gRawAbstractsDir;
    s.gAcceptedBundleDir = s.gAppPath + key("AcceptedBundleFolder ");
    s.gRejectedBundleDir = s.gAppPath + key("RejectedBundleFolder");
    s.gRejectedAbsDir = s.gAppPath + key("RejectedAbsFolder");
    s.gArchiveBundleDir = s.gAppPath + key("ArchiveBundleFolder");
    s.gDirsSet = true;
}

std::string inProcessFolder(const ShellSession& s, const std::string& userId)
{
    return s.gInProcessAbstractsDir + "/" + userId;
}

void CreateUser(ShellSession& s, const std::string& userId)
{
    clsUser::Context context;
    context.inProcessDB = [&s] { return s.gInProcessDB; };
    context.editDB = [&s] { return s.gEditDB; };
    context.fieldGridVisible = [&s] { return s.fieldGridVisible && s.fieldGridVisible(); };
    context.showStatus = [&s](const std::string& text) {
        if (s.showStatus)
            s.showStatus(text);
    };
    s.gCurrentUser = std::make_unique<clsUser>(std::move(context));
    clsUser& u = *s.gCurrentUser;
    u.setUser(userId);

    const std::string folder = inProcessFolder(s, userId);
    struct UserKey {
        const char* name;
        std::string defaultValue;
        void (clsUser::*set)(const std::string&);
    };
    const UserKey keys[] = {{"InProcess", folder, &clsUser::setInProcessAbsDir},
                            {"Raw", s.gRawAbstractsDir, &clsUser::setRawAbsDir},
                            {"AccBun", s.gAcceptedBundleDir, &clsUser::setAccBunDir},
                            {"ArchBun", s.gArchiveBundleDir, &clsUser::setArchBunDir}};
    for (const UserKey& k : keys) {
        if (auto v = readIniKey(s.iniPath, userId, k.name)) {
            (u.*k.set)(*v);
            continue;
        }
        if (!WritePrivateProfileString(userId, std::string_view(k.name), std::string_view(k.defaultValue), s.iniPath))
            ReportShellError("SystemModule", "CreateUser", "Error in putting " + userId + "entries in Quarnel.ini",
                             true);
        (u.*k.set)(k.defaultValue);
        if (std::string(k.name) == "InProcess") {
            fs::create_directories(folder);
            const fs::path db = fs::path(folder) / kInProcessDbName;
            // A first login never replaces a database that holds unfinished work.
            if (!fs::exists(db)) {
                const fs::path part = db.string() + ".part";
                fs::copy_file(fs::path(s.gAppPath) / "Mdbs" / kInProcessDbName, part,
                              fs::copy_options::overwrite_existing);
                fs::rename(part, db);
            }
        }
    }
    u.setRejAbsDir(s.gRejectedBundleDir);
    s.gInProcessDB = s.gVexConnection.Connect(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + "/" + kInProcessDbName, 3, 30, 30);
    u.setStatus("Default directories are set.");
}

void CompleteLogin(ShellSession& s, const std::string& userId)
{
    InitDirs(s);
    CreateUser(s, trim(userId));
    s.gTextEditMode = s.services->GetTextEditingOption(s);
}

} // namespace quarnel
