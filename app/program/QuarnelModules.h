#pragma once

#include "EditConfigCommands.h"
#include "EditorEditRuns.h"
#include "IntakeServices.h"
#include "Startup.h"

#include <memory>
#include <string>

namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::program {

// The program's modules joined as the program runs them: the session, the
// services with intake, the edit runs and the edits configuration joined to
// them, and start-up. The program's entry makes one; tests that start the
// program as a registrar starts it make one too, so that they run every
// step the program runs.
//
// Ownership: the members are made in the order declared and go in the
// reverse order, so the session outlives everything that refers to it.
class QuarnelModules {
public:
    explicit QuarnelModules(const std::string& iniFile, shell::QuarnelProgram::Options options = {});
    QuarnelModules(const QuarnelModules&) = delete;
    QuarnelModules& operator=(const QuarnelModules&) = delete;
    ~QuarnelModules();

    // Start-up: -1 when the main window is up and the event loop should
    // run; otherwise the exit status.
    int Main() { return program_.Main(); }

    shell::AppSession& session() { return *session_; }
    intake::IntakeServices& services() { return services_; }
    shell::QuarnelProgram& program() { return program_; }

private:
    std::unique_ptr<shell::AppSession> session_;
    intake::IntakeServices services_;
    editruns::EditorEditRuns editRuns_;
    editruns::EditConfigCommands editConfig_;
    shell::QuarnelProgram program_;
};

} // namespace quarnel::program
