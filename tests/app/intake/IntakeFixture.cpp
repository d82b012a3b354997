#include "IntakeFixture.h"

#include "BundleIntake.h"
#include "DemoBundles.h"
#include "InProcessStore.h"
#include "Login.h"
#include "ModSystem.h"
#include "PasswordHash.h"
#include "SqlStatement.h"
#include "Startup.h"
#include "frmMainMDI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <zip.h>


namespace fs = std::filesystem;

namespace quarnel::intake::test {

ProgramForUser::ProgramForUser(const shell::test::ShellInstallation& inst, const std::string& userId)
{
    shell::test::ensureApplication();
    session_ = shell::test::openSession(inst, services_);
    shell::CompleteLogin(*session_, userId);
    shell::LoadNAACCRParameters(*session_);
    shell::LoadControlTable(*session_);
    services_.LayoutLoaded(*session_);
    editRuns_ = std::make_unique<editruns::EditorEditRuns>(*session_, services_);
    services_.attachEditRuns(*session_, *editRuns_);
    services_.openReport = [this](const std::filesystem::path& p) { viewedReports.push_back(p); };
    services_.saveBundleDialog = [](const std::string& name, const std::filesystem::path& folder) {
        return std::optional<std::filesystem::path>(folder / name);
    };
    useEngine();
    main_ = std::make_unique<shell::frmMainMDI>(*session_);
    main_->resize(1200, 900);
    main_->show();
}

ProgramForUser::~ProgramForUser()
{
    main_.reset();
    editRuns_.reset();
    if (session_)
        session_->closeConnections();
}

void ProgramForUser::useEngine() { shell::InitBundleEngine(*session_, services_.bundleEngine(*session_)); }

QWidget& ProgramForUser::editor() { return *main_->editorWindow(); }

fs::path ProgramForUser::rawFolder() const { return session_->gCurrentUser->RawAbsDir(); }


HeadlessProgram::HeadlessProgram(const shell::test::ShellInstallation& inst, const std::string& userId)
{
    s = shell::test::openSession(inst, services);
    shell::CompleteLogin(*s, userId);
    shell::LoadNAACCRParameters(*s);
    shell::LoadControlTable(*s);
    shell::InitBundleEngine(*s, services.bundleEngine(*s));
}

HeadlessProgram::~HeadlessProgram() { s->closeConnections(); }

void takeIn(shell::AppSession& s, const std::string& name)
{
    FilledSelection view;
    view.folder = s.gCurrentUser->RawAbsDir();
    view.name = name;
    BundleIntake intake(s, view, {});
    intake.cmdOk_Click();
}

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
    list->setCurrentItem(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
}

std::string demoBundle(char version, int count)
{
    std::string text;
    const std::vector<std::string> records = setup::demoBundleRecords(version);
    for (int i = 0; i < count; ++i)
        text += records.at(static_cast<size_t>(i)) + "\r\n";
    return text;
}

void writeZip(const fs::path& zipPath, const std::vector<std::pair<std::string, std::string>>& members)
{
    int error = 0;
    zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : members) {
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

void addUser(shell::AppSession& s, const std::string& id, const std::string& name)
{
    s.gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES (?, ?, ?)",
                        {Variant(id), Variant(name), Variant(hashPassword("OTHER1"))});
}

int32_t countRows(Connection& c, const std::string& sql, const std::vector<Variant>& params)
{
    return c.scalar(sql, params).toInt32();
}

std::vector<int32_t> inProcessIds(shell::AppSession& s)
{
    std::vector<int32_t> ids;
    SqlStatement st(*s.gInProcessDB, "SELECT AbsRefID FROM tblProcessHeld ORDER BY AbsRefID");
    while (st.step())
        ids.push_back(st.column(0).toInt32());
    return ids;
}

void setAsideForRelease(shell::AppSession& s, const std::vector<int32_t>& ids)
{
    ASSERT_EQ(ids.size(), 3u);
    NoDispositionHost host;
    ModSystem mod(s, host);
    shell::InProcessStore store(s);
    s.gCurrentRecord = store.pullAbstract(ids[0]);
    mod.TempHoldAbstract("H", "OTH");
    s.gCurrentRecord = store.pullAbstract(ids[2]);
    mod.TempHoldAbstract("R", "");
    s.gCurrentRecord = store.pullAbstract(ids[1]);
    mod.ReleaseAbstract();
}

} // namespace quarnel::intake::test
