#pragma once

#include <filesystem>
#include <string>

// The program's own file calls outside the databases, for the crash tests:
// the calls that change a file or a folder (a write, a flush, a rename, a
// removal, a truncation, a copy) of the files under one folder (an
// installation), the SQLite databases, journals and logs left out (FaultVfs
// counts those). The C library's functions are replaced in the test program
// (FileCalls.c): once armed they count each such call and can kill the
// process (SIGKILL) just before the n-th reaches the system, as a stop
// injected at that system call does. Nothing is counted until armed.
namespace quarnel::test {

// Counts the calls on files under `root` from 0; at call `killAt` (1-based;
// 0: never) the process is killed.
void armFileCalls(const std::filesystem::path& root, long killAt = 0);
void disarmFileCalls();
// Calls counted since armed.
long fileCalls();
// The last counted call, as "rename .Quarnel.ini.tmp-... -> Quarnel.ini".
std::string lastFileCall();

} // namespace quarnel::test
