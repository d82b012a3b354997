#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::setup {

// Where the tool's warnings go (the command prints them on its error output).
using Warn = std::function<void(const std::string&)>;

// The warnings the program gives at its start about the server connection
// `db` (connectionString): reached in clear, or without its certificate
// checked, or checked against a certificate file other accounts may change.
void warnOfServerConnection(Connection& db, const std::string& connectionString, const Warn& warn);

// What an installation is made with besides the files of setup/: the
// passwords are given by whoever installs, never built in.
struct InstallOptions {
    // The administrator password (4 to 64 characters; kept as a hash).
    std::string adminPassword;
    // The one demo user; its password follows the same rule.
    std::string demoUserId = "DEM";
    std::string demoUserName = "Demo, Abstractor";
    std::string demoUserPassword;
    // Passwords generated rather than chosen are also written into
    // kPasswordsFile (readable by its owner only); chosen ones never are.
    bool adminPasswordGenerated = false;
    bool demoUserPasswordGenerated = false;
    // A PostgreSQL connection string ("Provider=PostgreSQL;Host=...;
    // Database=...;User ID=..."): the tracking database is written into that
    // server database, which must not hold one yet, and Quarnel.ini names it.
    // Empty: the tracking database is the installation's own SQLite file.
    std::string trackingServer;
    // With trackingServer: the server database holds the tracking database
    // of an earlier installation already, and this installation joins it as
    // another workstation. Nothing is written on the server, and no password
    // is given or made: the users and the administrator password are the
    // server's.
    bool joinTrackingServer = false;
    // The group the registry's staff share; empty: the installer's own. The
    // installation is readable and writable by its owner and this group only.
    std::string group;
    // Told what the program would warn of the server connection.
    Warn warn;
};

// Two passwords of 7 random capitals and digits.
InstallOptions randomPasswords();

// Where an installation is made. Steps write below `work` (a temporary
// folder beside the final one) but name files by `root`, the folder the
// installation will have once it is complete, because Quarnel.ini holds
// full paths.
struct InstallPaths {
    std::filesystem::path root;
    std::filesystem::path work;
    InstallOptions options;

    std::filesystem::path finalPath(const std::filesystem::path& relative) const { return root / relative; }
    std::filesystem::path workPath(const std::filesystem::path& relative) const { return work / relative; }
};

struct InstallStep {
    std::string what;
    std::function<void(const InstallPaths&)> run;
};

// The files of an installation, relative to its folder.
inline const std::filesystem::path kIniFile = "Quarnel.ini";
inline const std::filesystem::path kControlDb = "Mdbs/Control.mdb";
inline const std::filesystem::path kCatvalsDb = "Mdbs/Catvals.mdb";
inline const std::filesystem::path kEditsDb = "Mdbs/QuarnEdits.mdb";
inline const std::filesystem::path kTrackingDb = "Mdbs/Tracking.mdb";
// Generated passwords of a demo installation (owner-only).
inline const std::filesystem::path kPasswordsFile = "demo-passwords.txt";

// A request the tool refuses or cannot carry out; the message says why.
class InstallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Brings the folders of an installation an earlier version made up to this
// version, on each workstation, once (as root): the installation folder gets
// the sticky bit and its Quarnel.ini the installation's owner and group, so
// that an account of the group may move or replace nothing the installation
// folder holds (the installation's own file alone: a Quarnel.ini with a name
// outside the installation as well is left as it is under that name, and
// the installation gets a file of its own in its place where it is the
// installation's owner's and group's or a registrar's; any other, and a
// link or a folder in its place, is refused by name, and nothing is
// changed); the folder of the users' in-process folders is made the
// installation's (InProcessRoot.h): given the sticky bit, so that an account
// of the group may rename or remove only its own folder there; one another
// account owns (an earlier version's first login made it, when the
// installation had none) given to the installation folder's owner and group,
// and one missing made so, unless another folder of the installation holds
// users' folders (the installation's may have been renamed and another put in
// its place: those are named, and nothing is changed).
//
// Where a move made before took the registrars' stores away, it searches
// `searchFrom` and the folders below it on its disk (empty: from the top of
// the installation's disk, where a rename leaves them) and names each folder
// found with its owner, its stores and the command of this step that puts it
// back (`putBack`: that folder, which is then moved back through folders
// opened without following a link, what stands in its place moved out of the
// way first; then the rest of the step is done). A move is seen where the
// databases know of work of a user (KnownWork) that no store in place holds
// and whose store is not in its folder; where the folder in place of
// InProcess is another account's and stores of its users stand elsewhere on
// the disk too (it is not taken as the installation's); and where InProcess
// is missing while registrars have logged in to the installation (it is not
// made anew: the way to make it anew knowingly is given). Stores missing
// from their folders while InProcess stands are named, and the rest is done
// all the same. The users' folders it finds open to other accounts are named.
// Returns what was done, or that nothing was needed; refused (InstallError)
// for a folder that holds no installation, for a Quarnel.ini as above, for a
// key InProcessAbstracts that names any other folder than the installation's
// own InProcess (one outside it, the installation folder itself) or one
// reached through a link, and where stores were moved away.
std::string upgradeInstallation(const std::filesystem::path& dir, const std::filesystem::path& searchFrom = {},
                                const std::filesystem::path& putBack = {});

// The administrator's word, for a user whose in-process database is lost
// (the databases know of work that was in it, and it is found nowhere),
// that the user's next login makes a new, empty one: written in the user's
// section of the installation `dir`'s Quarnel.ini (kUserNewStore), which
// that login reads and takes out. Refused where a store, or anything else,
// stands in the store's place. Says what was recorded and what the
// databases know of the user's work.
std::string allowNewStore(const std::filesystem::path& dir, const std::string& user);

// The steps that make an installation, in order.
const std::vector<InstallStep>& installSteps();

// Makes a complete installation in `dir`, which must be missing or an empty
// folder. The installation is built in a temporary folder beside `dir` and
// renamed into place when every step has succeeded, so `dir` either receives
// a whole installation or stays as it was. An existing installation or any
// other content of `dir` is refused, never overwritten. A password outside
// 4 to 64 characters, and a server to join that cannot be reached or holds
// no tracking database, are refused before anything is written.
void createInstallation(const std::filesystem::path& dir, const InstallOptions& options);
// The same with random passwords that nobody is told (tests, benchmarks).
void createInstallation(const std::filesystem::path& dir);

// The accounts besides `owner` in group `gid`: its listed members and the
// accounts whose main group it is, sorted, each once.
std::vector<std::string> otherMembersOfGroup(unsigned gid, unsigned owner);

// What an installation made without a named group should tell: it went to
// the group of its folder (the installer's main group), and when other
// accounts are in that group, they can read and change the registry's data.
// Empty when the owner is alone in it.
std::string sharedGroupNote(const std::filesystem::path& installation);

} // namespace quarnel::setup
