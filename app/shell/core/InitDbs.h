#pragma once

#include "ComponentVersions.h"
#include "QuarnelIni.h"

#include <string>

namespace quarnel::shell {

struct ShellSession;

// The message shown when the configuration lacks a key.
inline constexpr const char* kIniEntriesMessage = "Error in Path Creation / Quarnel.ini Not having Proper Entries";

// Start-up's configuration step. session.gAppPath and session.gIniFile must
// be set. In order: reads the Mdbs and Docs keys of Quarnel.ini (the tracking
// connection opens as soon as its key is read), opens the control, code-values
// and edits databases (read and write, time-outs 30 s), makes the control
// connection the layout library's, reads CSCalculation and erroroption of the
// first edit configuration where those columns exist, and checks the staging
// and conversion libraries against the `versions` row.
//
// A missing key or an outdated library shows its box and ends the program
// (a FatalReport under a ScriptedMessageBox); the box names the key. A
// database that does not open (the error names the key that gives its file
// and what to write), one without the table later steps read (an empty file),
// or a `versions` table without a row raises its ComError to the caller,
// which ends start-up with that message.
void InitDbs(ShellSession& session, StagingLibrary& staging, ConversionLibrary& conversion);

// What the fatal report of a missing key adds: the key, its section and
// file, what it gives and what to write.
std::string missingIniKeyText(const std::string& iniFile, const IniKey& key);

// The connection string of the control, code-values and edits databases:
// the Jet provider's name and the quoted path.
std::string jetConnectionString(const std::string& databasePath);

} // namespace quarnel::shell
