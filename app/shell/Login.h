#pragma once

#include "Connection.h"
#include "FileLock.h"
#include "OpenFolder.h"
#include "QuarnelIni.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::shell {

struct AppSession;
struct SessionFolders;
struct ShellSession;
struct SessionStores;

// The decisions of the login window: its user list, the id check, and the
// password check. No limit is put on the number of attempts, but every
// failed check makes the next one wait: one second, doubling, at most
// thirty, so that passwords cannot be tried at machine speed.
class LoginLogic {
public:
    explicit LoginLogic(std::shared_ptr<Connection> trackDB);

    // "id, blanks to 15 characters, name", ordered by user name.
    std::vector<std::string> userEntries() const;
    // True when the typed id (trimmed, at least three characters) begins an entry.
    bool CheckUserId(const std::string& typed, const std::vector<std::string>& entries) const;

    // Waits out the delay a previous failure set, then checks the password
    // against the stored hash. A failure shows " Invalid Password, Access
    // Denied " and sets the next delay.
    bool attempt(const std::string& userId, const std::string& password);
    // How long the next check must still wait (zero when it may run now).
    std::chrono::milliseconds waitBeforeNextCheck() const;
    int failures() const { return failures_; }

private:
    std::shared_ptr<Connection> trackDB_;
    int failures_ = 0;
    std::chrono::system_clock::time_point nextCheck_{};
};

// The delay after `failures` failed checks in a row.
std::chrono::milliseconds loginDelayAfter(int failures);

// The system folders of Quarnel.ini's SystemDefaultDirs; a missing key is
// fatal; a key whose folder its working folder's check refuses is named
// (requireFolderKey).
void InitDirs(SessionFolders& folders, const std::string& iniFile);
// The folder `value` of the key `key` of `section` checked as the working
// folder `kind` of the installation `installation` (openFolderKey): one
// refused is named at once in a box, by the key, its value, what stands
// there and whose, and every use of it refuses it again (the login goes on);
// one that is not there is left to its use. Nothing is checked without an
// installation.
void requireFolderKey(const std::string& installation, const std::string& iniFile, std::string_view section,
                      std::string_view key, const std::string& value, IniPathRule rule, const WorkingFolderKind& kind);
// Makes the logged-in user: its folders (a missing key of the user's section
// gets its default written; a file of the user's in-process folder with a
// second name, as a snapshot backup leaves it, given a name of its own
// first, which one box tells), the in-process database (EnsureInProcessStore:
// made from the program's own schema, never over an existing one; a store
// damaged, or whose schema holds what the program did not make, is refused
// by name with the fix, and the program ends) and its connection; then the
// status "Default directories are set.".
void CreateUser(AppSession& s, const std::string& userId);
// The user's in-process database in the user's in-process folder `folder`
// (held open, HoldInProcessFolder), made from the program's own schema
// (written whole under a temporary name, never read from a file of the
// installation's) when it is
// missing and nothing shows that the user has had abstracts in one (the
// first login, or one stopped after writing the user's keys); a store
// missing while the user's notes or stored failures remain is named, with
// where a store of this account stands elsewhere in the installation (a
// backup is the way back only when none does), and the program ends.
void EnsureInProcessStore(const SessionFolders& folders, const SessionStores& stores, const OpenFolder& folder,
                          const std::string& userId);
// What a successful login does before the login window closes.
void CompleteLogin(AppSession& s, const std::string& userId);

// The user's in-process folder, checked once and held open for the session
// (gInProcessFolder, kept there; a later call for the same user gives the one
// held). The folder of the users' folders must be the installation's
// (InProcessRoot.h); the user's folder in it, reached without a link, must be
// a folder of this account's own, which is then closed to every other
// account (0700), and what it holds that the program reads or writes (the
// in-process database, its journal files, the notes) plain files of this
// account (one with a second name is given a name of its own by
// CreateUser). The first login makes it. Anything else is refused in a box
// that names the folder or the file, what it is and whose, and the fix (the
// administrator's commands: for a folder of a registrar who left the
// installation, the chown that gives it to the account taking the work
// over; for a folder renamed and another put in its place, that one moved
// out of the way first), and the program ends: nothing in it is read or
// changed. A missing folder while a folder of this account holds a store
// under a name that is no user's is refused so too (the folder renamed),
// never made anew; one under a user ID no user has any longer is the folder
// of a user removed, named in a box of its own while the login goes on.
// InitDirs must have run.
std::shared_ptr<const OpenFolder> HoldInProcessFolder(ShellSession& s, const std::string& userId);

// The lock that keeps a second copy of the program off a user's in-process
// store, whichever login session or workstation of the installation it runs
// in: the file "quarnel.lock" in the user's in-process folder (checked and
// held first, HoldInProcessFolder), held while the user is logged in. Null
// when another copy holds it. InitDirs must have run.
std::unique_ptr<FileLock> LockInProcessStore(ShellSession& s, const std::string& userId);

// What is wrong with the in-process database file at `path` (the database's
// own words), or nothing when it is whole. A file that cannot be opened for
// another reason raises that failure.
std::optional<std::string> inProcessStoreDamage(const std::string& path);

// The user's in-process folder by its name: <root>/<user id>.
std::string inProcessFolder(const SessionFolders& folders, const std::string& userId);
inline const char* const kInProcessDbName = "Inproces.mdb";

} // namespace quarnel::shell
