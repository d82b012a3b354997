#include "ShellTestSupport.h"

#include "Connection.h"
#include "IniFile.h"
#include "InitDbs.h"
#include "Installation.h"
#include "Login.h"
#include "PasswordHash.h"
#include "QuarnelIni.h"

#include <QApplication>
#include <QColor>
#include <QImage>

#include <sqlite3.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace quarnel::shell::test {

using quarnel::test::readFile;
using quarnel::test::sourceDir;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "quarnel-test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

void ShellInstallation::exec(const fs::path& db, const std::string& sql) const
{
    auto c = Connection::create();
    c->open("Provider=Quarnel.SQLite;Data Source=" + db.string(), "", "");
    char* err = nullptr;
    if (sqlite3_exec(c->handle(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(db.string() + ": " + msg);
    }
    c->close();
}

namespace {

bool hasTable(const fs::path& db, const std::string& table)
{
    auto c = Connection::create();
    c->open("Provider=Quarnel.SQLite;Data Source=" + db.string(), "", "");
    const bool has = c->tableName(table).has_value();
    c->close();
    return has;
}

std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char ch : s)
        out += ch == '\'' ? std::string("''") : std::string(1, ch);
    return out + "'";
}

// What an installation needs beyond the databases, added where the tool did
// not write it already.
void completeInstallation(const ShellInstallation& inst)
{
    const fs::path root = inst.root();
    if (!hasTable(inst.trackingDb(), "UserPassword"))
        inst.exec(inst.trackingDb(), readFile(sourceDir() / "setup" / "tracking-schema.sql") +
                                         readFile(sourceDir() / "setup" / "tracking-seed.sql"));
    inst.exec(inst.trackingDb(), "DELETE FROM UserPassword; DELETE FROM AdminPass;"
                                 "INSERT INTO UserPassword (userid, username, userpassword) VALUES ('TST', "
                                 "'Tester, Tina', " + quoted(hashPassword("TEST1")) + ");"
                                 "INSERT INTO AdminPass (AdminPass) VALUES (" + quoted(hashPassword("SECRET")) + ");");

    const fs::path tmpl = root / "Mdbs" / kInProcessDbName;
    if (!fs::exists(tmpl)) {
        sqlite3* db = nullptr;
        sqlite3_open(tmpl.c_str(), &db);
        sqlite3_close(db);
        inst.exec(tmpl, readFile(sourceDir() / "setup" / "inprocess-schema.sql"));
    }

    IniFile ini = IniFile::load(inst.ini());
    const std::pair<const char*, const char*> docs[] = {{"Bitmaps", "/Bitmaps"}, {"Help", "/Help/Quarnel.html"}};
    for (auto [key, value] : docs)
        if (!ini.find("Docs", key))
            ini.setValue("Docs", key, value);
    const std::pair<const char*, std::string> dirs[] = {
        {"InProcessAbstracts ", "/InProcess"},        {"QuarnedAbstracts ", (root / "Released").string()},
        {"RawAbstracts ", "/Raw"},                    {"Reports ", "/Reports"},
        {"AcceptedBundleFolder ", "/Accepted"},       {"RejectedBundleFolder", "/RejectedBundles"},
        {"RejectedAbsFolder", "/RejectedAbstracts"}, {"ArchiveBundleFolder", "/Archive"}};
    for (const auto& [key, value] : dirs)
        if (!ini.find("SystemDefaultDirs", key))
            ini.setValue("SystemDefaultDirs", key, value);
    ini.save(inst.ini());

    const fs::path bitmaps = root / "Bitmaps";
    fs::create_directories(bitmaps);
    for (const char* name : {"new", "Open", "Group", "explorer", "editsconfig"})
        for (const char* suffix : {"", "1"}) {
            const fs::path file = bitmaps / (std::string(name) + suffix + ".bmp");
            if (fs::exists(file))
                continue;
            QImage img(24, 24, QImage::Format_RGB32);
            img.fill(*suffix ? QColor(160, 160, 160) : QColor(40, 90, 160));
            img.save(QString::fromStdString(file.string()), "BMP");
        }
}

} // namespace

ShellInstallation::ShellInstallation() : root_(dir_.path() / "inst")
{
    setup::createInstallation(root_);
    completeInstallation(*this);
}

std::unique_ptr<AppSession> openSession(const ShellInstallation& inst, ShellServices& services)
{
    auto s = std::make_unique<AppSession>();
    s->services = &services;
    s->gIniFile = inst.ini().string();
    s->gAppPath = programFolderFor(inst.ini());
    InitDbs(*s, services.stagingLibrary(), services.conversionLibrary());
    return s;
}

std::unique_ptr<AppSession> loggedInSession(const ShellInstallation& inst, ShellServices& services,
                                            const std::string& user)
{
    auto s = openSession(inst, services);
    CompleteLogin(*s, user);
    return s;
}

} // namespace quarnel::shell::test
