#pragma once

// Failures that strike a command part-way while the program goes on: a disk
// that fails a database write (an I/O error) or fills up (the fault layer
// under SQLite, FaultVfs.h), a shared file refused (a link put in the place
// of RejAbs.BUN or of a release file, as any account of the installation's
// group can), a server connection lost (its socket shut down, the server
// perhaps staying away). Each is armed for one command, strikes at a drawn
// call of it, and is mended once the command is over, as the registrar (or
// the administrator) mends the cause before going on.

#include "FaultVfs.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {
struct MessageBoxRequest;
}
namespace quarnel::shell {
struct AppSession;
}
namespace quarnel::test {
class ServerAway;
}

namespace quarnel::intake::test {

// The offer of the edit reports at the end of a bundle.
constexpr const char* kReportOffer = "Press OK to view, print, or save the KETREL report.?";

// A box of a command's ordinary road: a question, the summary of a release
// that finished, the report offer, the end of a bundle, or the answer that
// there is nothing to do. Any other tells of a failure or a refusal.
bool ordinaryBox(const MessageBoxRequest& box);

// A link put in the place of a shared file (RejAbs.BUN, a release file), to
// a file elsewhere that is never to be written; the file that was there is
// kept aside until `mend`.
struct LinkedSharedFile {
    explicit LinkedSharedFile(const std::filesystem::path& file);
    // The link gone, the file the installation had back.
    void mend();
    bool targetUntouched() const;
    std::filesystem::path file, target;
};

// RejAbs.BUN of the session's installation.
std::filesystem::path rejectedAbstractsFile(shell::AppSession& s);

enum class FailureKind {
    IoError,            // a database write fails as a failing disk's does
    DiskFull,           // a database write finds the disk full
    RejectedFileRefused,
    ReleaseFileRefused,
    ServerLost,         // the tracking server's connection cut (server only)
};
const char* failureKindName(FailureKind kind);

// One failure armed for one command. The disk's failures strike at the
// `at`-th write of the databases in `files` (from then on, when `lasting`:
// a disk that stays full); a refused file is put in place at the `at`-th
// database statement, and a lost connection cut there (the server staying
// away for the rest of the command when `lasting`). Everything is mended
// when the object goes (or at `mend`).
class CommandFailure {
public:
    CommandFailure(shell::AppSession& s, FailureKind kind, long at, bool lasting = false,
                   unsigned files = quarnel::test::kInProcessFile | quarnel::test::kEditsFile |
                                    quarnel::test::kTrackingFile);
    ~CommandFailure();
    CommandFailure(const CommandFailure&) = delete;
    CommandFailure& operator=(const CommandFailure&) = delete;

    void mend();
    // Whether the failure struck during the command.
    bool struck() const;
    // What was armed and where it struck, for messages.
    std::string what() const;

private:
    shell::AppSession& s_;
    FailureKind kind_;
    long at_;
    bool lasting_;
    unsigned files_;
    bool mended_ = false;
    std::shared_ptr<long> statements_ = std::make_shared<long>(0);
    std::shared_ptr<bool> fired_ = std::make_shared<bool>(false);
    std::shared_ptr<std::vector<LinkedSharedFile>> links_ = std::make_shared<std::vector<LinkedSharedFile>>();
    std::shared_ptr<quarnel::test::ServerAway> away_;
    std::string lastCall_;
};

// How many failures each kind of command received (armed, and struck while
// it ran), how many it told in a box, and how many ended the program (a
// fatal report); printed at the end of a run.
class FailureTally {
public:
    void add(const std::string& command, bool struck, bool told, bool ended = false);
    std::string text() const;
    bool empty() const { return counts_.empty(); }

private:
    struct Counts {
        int armed = 0, struck = 0, told = 0, ended = 0;
    };
    std::map<std::string, Counts> counts_;
};

} // namespace quarnel::intake::test
