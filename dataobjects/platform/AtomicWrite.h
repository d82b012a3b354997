#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/types.h>
#include <vector>

#include "PlatformApi.h"

namespace quarnel {

class OpenFolder;

// A file written under a temporary name beside its target and renamed over
// the target only when it is complete, so a reader sees either the old file
// or the whole new one, and a crash loses neither:
//   AtomicFileWriter out(path);      // creates the temporary file
//   out.write(...); out.write(...);  // as often as needed
//   out.commit();                    // flush, rename, flush the folder
// A writer destroyed without commit() removes its temporary file and leaves
// the target as it was; a writer whose process died leaves it, held (flock)
// by no one, for removeAbandonedTemporaryFiles. A replaced file of the
// user's own lends its read and write bits for the user and the group
// (never bits for other accounts, execute or set-id bits); any other file
// gets those the process's umask leaves of rw-rw---- (applied by the kernel
// at creation, the umask itself is never touched): never any for other
// accounts. That holds for a file put in
// place of another account's file or of a link too: the name then holds the
// user's new file, and neither the other account's file nor the link's
// target is written or lends its mode. Once the installation is named
// (keepInstallationGroupOfWrittenFiles below), a file in a folder of the
// installation's group gets that group and rw-rw----, whatever the umask,
// and a file anywhere else (a PDF or a report saved in the user's home
// folder) is the user's alone from the moment its temporary file is made.
// Every failure throws a std::system_error that names the target and the
// step.
class QUARNEL_PLATFORM_API AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);
    void commit();
    // In place of commit(), where another account may put a file under the
    // target's name meanwhile (a folder others share): `place` is given the
    // whole file's temporary path, flushed and still held, and puts it in
    // place itself (a rename that replaces nothing, say), true once it has;
    // the folder is then flushed. False: it left the file where it was (the
    // name it chose is taken), and the writer keeps it for another call, or
    // removes it when destroyed. An exception from `place` removes the file,
    // as long as its temporary name still leads to it.
    bool commitBy(const std::function<bool(const std::filesystem::path& temporary)>& place);

    // Before commit, in a folder a group works in (its group may enter,
    // list and write it, other accounts may not write it): the file is
    // given that group, which may read it, whatever the umask (a file made
    // for the folder's other users to read, such as a bundle written into a
    // raw folder). A folder whose group cannot be given throws, and nothing
    // is written. In any other folder the file stays as the umask makes it.
    void shareWithFolderGroup();

    const std::filesystem::path& temporaryPath() const { return temporary_; }

private:
    [[noreturn]] void fail(const std::string& step, int error);
    void abandon() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool committed_ = false;
    bool flushed_ = false;
    // Bytes written, and where the written range not yet handed to the
    // disk begins (see write()).
    static constexpr int64_t kWritebackStep = int64_t(8) << 20;
    int64_t written_ = 0;
    int64_t writebackFrom_ = 0;
};

// The installation whose users share the folders the process writes into
// (the program's own folder). From here on a file an AtomicFileWriter puts
// in a folder of the installation's group (the group of
// `installationFolder`) is given that group and read and write for it
// (the user's umask is the user's own files' and has no say here), and a
// file it replaces there that was the group's passes its group bits on:
// in a folder without the set-group-id bit the file would otherwise get the
// writer's own group, which the installation's other users are not in, and
// they could no longer read or replace it. A file it puts anywhere else is
// the user's alone (no bits for its group, which is then the user's main
// group, one that accounts outside the installation may share). A file that
// cannot be given the group is not put in place (std::system_error naming
// it and the group). An empty path ends it.
QUARNEL_PLATFORM_API void keepInstallationGroupOfWrittenFiles(const std::filesystem::path& installationFolder);

// The same for `made`, a file a library wrote whole beside `target` (a zip
// archive), before it is renamed over `target`: its mode and group as an
// AtomicFileWriter gives them.
QUARNEL_PLATFORM_API void keepInstallationGroupOf(const std::filesystem::path& made,
                                                  const std::filesystem::path& target);

// The mode to make a file with that fitNewFileToItsFolder then fits (the
// mode argument of open): while no installation is named, rw-rw---- less
// the umask; once one is, the user's alone, so that a file made outside the
// installation's folders is never open to its folder's group (the user's
// main group, which other accounts may share), not even for a moment. An
// AtomicFileWriter makes its temporary file so.
QUARNEL_PLATFORM_API mode_t newFileCreationMode();

// The mode and group an AtomicFileWriter gives a new file, for a file just
// made at `target` by other means and open as `fd` (a print job's own
// file, made new). Throws std::system_error naming `target`.
QUARNEL_PLATFORM_API void fitNewFileToItsFolder(int fd, const std::filesystem::path& target);

// The whole of `bytes` through an AtomicFileWriter.
QUARNEL_PLATFORM_API void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same for content too large to hold at once: `produce` hands the bytes
// over a chunk at a time through the writer it is given. An exception from
// `produce` removes the temporary file, leaves the target as it was and
// reaches the caller.
using ChunkWriter = std::function<void(std::string_view)>;
QUARNEL_PLATFORM_API void writeFileAtomically(const std::filesystem::path& path,
                                              const std::function<void(const ChunkWriter&)>& produce);

// Removes from `folder` the temporary files of writers that stopped before
// they committed: this account's own (a process of another account may
// be writing in a shared folder), and only those no writer holds, so that a
// copy of the program running meanwhile (another registrar's, or one of the
// same account in another session or on another workstation) keeps its own.
// Returns the files removed; a file that cannot be looked at is left.
QUARNEL_PLATFORM_API std::vector<std::filesystem::path> removeAbandonedTemporaryFiles(
    const std::filesystem::path& folder);

// Removes a file (a note the crash safety keeps) and flushes its folder, so
// that the removal survives a crash as the writes after it do. No file is no
// fault; a failure raises std::system_error naming the file.
QUARNEL_PLATFORM_API void removeFileDurably(const std::filesystem::path& path);

// Gives the file `name` of `folder` a name of its own when it is a plain
// file of this account's with other names too (hard links: a snapshot
// backup on the same disk gives every file it keeps a second name) and
// `folder` is this account's alone (its own, no bits for its group or other
// accounts): a copy, made new beside it under a temporary name (as an
// AtomicFileWriter's, which a start tidying the folder removes when the
// copy stopped half way), of this account alone (read and write for it, no
// bits for its group or other accounts), with the file's times, is flushed
// and renamed over `name`. The file the other names lead to keeps only
// those, its bytes as they were; nothing written under `name` reaches it from
// then on. Returns how many names the file had when it was so given one of
// its own; 0 when nothing was done: a file of one name or none, or one this
// gives no name (another account's, a link, not a plain file, or in a
// folder that is not the account's alone), which the caller judges by its
// own rules. Nothing else may write the file meanwhile (the caller holds
// what keeps other copies of the program away). Throws std::system_error
// naming the file when it cannot be done, or the file changed while it was
// copied; `name` then leads to the file as it was and the copy is removed
// (but where the folder could not be flushed after the rename: the copy
// then stands under the name). The file the other names keep is closed to
// every account but this one (its bits for the group and other accounts
// taken away) before it is left; `modeBefore`, when given, gets its mode as
// it was found.
QUARNEL_PLATFORM_API nlink_t giveNameOfItsOwn(const OpenFolder& folder, const std::string& name,
                                              mode_t* modeBefore = nullptr);

} // namespace quarnel
