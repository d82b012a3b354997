#include "QuarnelModules.h"

#include "AppSession.h"

namespace quarnel::program {

namespace {

// The session with its configuration file and its services, before the
// edit runs are made on it.
shell::AppSession& joined(shell::AppSession& s, const std::string& iniFile, intake::IntakeServices& services)
{
    s.gIniFile = iniFile;
    s.services = &services;
    return s;
}

// The services with the edit runs joined, before the edits configuration
// commands are added to them.
intake::IntakeServices& withEditRuns(intake::IntakeServices& services, shell::AppSession& s,
                                     editruns::EditorEditRuns& runs)
{
    services.attachEditRuns(s, runs);
    return services;
}

} // namespace

QuarnelModules::QuarnelModules(const std::string& iniFile, shell::QuarnelProgram::Options options)
    : session_(std::make_unique<shell::AppSession>()),
      editRuns_(joined(*session_, iniFile, services_), services_),
      editConfig_(withEditRuns(services_, *session_, editRuns_), editRuns_),
      program_(*session_, std::move(options))
{
}

QuarnelModules::~QuarnelModules() = default;

} // namespace quarnel::program
