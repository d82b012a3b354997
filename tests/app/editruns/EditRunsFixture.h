#pragma once

#include "AppSession.h"
#include "EditRuns.h"
#include "EditorEditRuns.h"
#include "EditorServices.h"
#include "frmMain.h"
#include "MessageBox.h"
#include "ShellTestSupport.h"
#include "StoreRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::editruns::test {

// The tests' reads of the stores (StoreRows.h).
using namespace quarnel::test;

// A logged-in session on a fresh installation with the record layout and
// the NAACCR parameters loaded, and the edit runs set up on the demo edits;
// its tracking database an SQLite file unless the test names the server.
class EditRunsTest : public ::testing::Test {
protected:
    explicit EditRunsTest(DbProvider tracking = DbProvider::SQLite) : inst(tracking) {}
    void SetUp() override;
    void TearDown() override;

    // A demo record (by its label) with the AbsRefID stamped in and fields
    // replaced by name.
    std::string demoAbstract(const std::string& label, int32_t absRefId,
                             const std::map<std::string, std::string>& fields = {}) const;
    // The three demo abstracts most tests use: 101 clean, 102 with one
    // failure, 103 with two.
    std::vector<std::pair<int32_t, std::string>> threeAbstracts() const;
    // Puts abstracts into tblProcessHeld (EditsError 0, empty sort value).
    void putInProcess(const std::vector<std::pair<int32_t, std::string>>& abstracts);

    shell::test::ShellInstallation inst;
    shell::test::FakeServices services;
    std::unique_ptr<shell::AppSession> s;
    ScriptedMessageBox boxes;
    EditRunSession run;
    std::unique_ptr<EditRuns> runs;
};

// The same with the editing window in the program's shell, the edit runs
// joined to it, the three demo abstracts in process and editing started
// (the first erring abstract, 102, on screen).
class EditorWindowTest : public EditRunsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    template <typename W>
    W* control(const char* name) const
    {
        W* w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString shownId() const;

    // gCSCalculation as the start-up read it; a fixture sets it before SetUp.
    int16_t csCalculation = 0;
    editor::EditorServices editorServices;
    std::unique_ptr<EditorEditRuns> join;
    std::unique_ptr<editor::frmMain> window;
};

// A field replaced in a record.
std::string withField(const NAACCRLayout& layout, std::string record, const std::string& field,
                      const std::string& value);

} // namespace quarnel::editruns::test
