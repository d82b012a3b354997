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
// injected at that system call does. Nothing is counted until armed. They
// can also fail every call of one kind on one path, as a failing disk does.
namespace quarnel::test {

// Counts the calls on files under `root` from 0; at call `killAt` (1-based;
// 0: never) the process is killed.
void armFileCalls(const std::filesystem::path& root, long killAt = 0);
void disarmFileCalls();
// Calls counted since armed.
long fileCalls();
// The last counted call, as "rename .Quarnel.ini.tmp-... -> Quarnel.ini".
std::string lastFileCall();

// Fails every call `what` ("fsync", "rename", "write", ... as lastFileCall
// names them; "rename to": a rename onto `path`, whatever its source; several
// with a comma between them, "unlink,rename to") on
// `path` (a folder or file; for a call on an open file, its real path) with
// `error`, until stopFailingFileCalls. "rename noreplace": a rename from
// `path` that is to replace nothing (RENAME_NOREPLACE), as a file system
// that cannot rename so refuses it (EINVAL); other renames go on. A `*` in `path` stands for any one
// name of a path (a take-in's folder, "temp.*"). Independent of the
// counting above.
void failFileCalls(const std::filesystem::path& path, const std::string& what, int error);
void stopFailingFileCalls();
// How many calls failed since failFileCalls.
long failedFileCalls();

} // namespace quarnel::test
