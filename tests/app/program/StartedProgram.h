#pragma once

// The program started as a registrar starts it: its own modules and
// start-up on an installation's Quarnel.ini, a user logged in through the
// login window.

#include "EditorDriver.h"
#include "MessageBox.h"
#include "QuarnelModules.h"
#include "TempDir.h"
#include "frmMainMDI.h"

#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <string>

namespace quarnel::intake::test {

// The program's own modules, started on `ini` by the program's start-up,
// with `user` logged in through the login window.
struct StartedProgram {
    using QuarnelProgramOptions = shell::QuarnelProgram::Options;

    StartedProgram(const std::filesystem::path& ini, const std::string& user, const std::string& password)
        : modules(ini.string(), options())
    {
        onModal("frmAuthorize", [&](QWidget* w) {
            QTest::keyClicks(w->findChild<QLineEdit*>("txtUserId"), QString::fromStdString(user));
            QTest::keyClicks(w->findChild<QLineEdit*>("txtPassword"), QString::fromStdString(password));
            // A login refused in a fatal box ends the program: the window
            // closes, and the test reads the box instead of waiting.
            try {
                click(w, "cmdOk");
            } catch (const FatalReport&) {
                w->close();
            }
        });
        status = modules.Main();
    }
    ~StartedProgram()
    {
        if (shell::frmMainMDI* main = modules.program().mainWindow())
            main->close();
    }
    QuarnelProgramOptions options()
    {
        QuarnelProgramOptions o;
        o.splashMs = 0;
        o.lockFolder = QString::fromStdString((lock / "run").string());
        return o;
    }
    DrivenProgram driven() { return {modules.session(), modules.services(), *modules.program().mainWindow()}; }

    quarnel::test::TempDir lock;
    program::QuarnelModules modules;
    int status = 1;
};

} // namespace quarnel::intake::test
