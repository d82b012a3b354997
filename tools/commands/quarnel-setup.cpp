// quarnel-setup: makes a Quarnel installation, or shows the record layout an
// installation loads.
//
//   quarnel-setup DIR --admin-password-file FILE [--user-password-file FILE]
//   quarnel-setup DIR --admin-password X [--user-password Y]
//                                  write a new installation into DIR; the
//                                  administrator password is the first line
//                                  of FILE ("-": standard input), which
//                                  keeps it out of the process list, and so
//                                  is the demo user's (when both come from
//                                  standard input, each takes the next line,
//                                  in the order of the options); the demo
//                                  user's password is generated when not
//                                  given, then printed and kept in the
//                                  owner-only file demo-passwords.txt. A
//                                  password given on the command line shows
//                                  in the process list to every account.
//   quarnel-setup DIR --generate-passwords
//                                  the same with both passwords generated
//   ... --tracking-server CONNECTION-STRING
//                                  the tracking database goes into that
//                                  PostgreSQL database (which must not hold
//                                  one yet) instead of the installation
//   quarnel-setup DIR --join-tracking-server CONNECTION-STRING
//                                  another workstation of a tracking
//                                  database on a server: no tracking file,
//                                  no password (the users and the
//                                  administrator password are the server's)
//   quarnel-setup --upgrade-tracking-server CONNECTION-STRING [--registrars-role ROLE]...
//                                  run once by the owner of a tracking
//                                  database on a server that an earlier
//                                  version made: makes the tables and
//                                  columns this version needs that it
//                                  lacks, and gives each ROLE (the role the
//                                  registrars' workstations log in as) the
//                                  rights Quarnel needs on every tracking
//                                  table; all of it or nothing
//   quarnel-setup --upgrade-installation DIR
//                                  run once on each workstation, as root,
//                                  over an installation an earlier version
//                                  made: the installation folder gets the
//                                  sticky bit, and its folder of the users'
//                                  in-process folders is made the
//                                  installation's (the sticky bit, the
//                                  installation folder's owner and group);
//                                  its own InProcess alone, nothing taken
//                                  over or made anew while a move made
//                                  before took registrars' stores away: it
//                                  searches the installation's disk for
//                                  them and prints where they went with its
//                                  own command that puts each back
//   quarnel-setup --upgrade-installation DIR --put-back FOLDER
//                                  the same, FOLDER (one such search found)
//                                  put back in its place first, through
//                                  folders opened without following a link
//   quarnel-setup --upgrade-installation DIR --new-store USER
//                                  records the administrator's word that the
//                                  next login of USER, whose in-process
//                                  database is lost, makes a new, empty one
//                                  (and says what of the user's work it does
//                                  not hold); nothing else is done
//   --group NAME (with either)    the installation's group: files are
//                                  readable and writable by their owner and
//                                  this group only; without it, the owner's
//                                  main group (a note says so when other
//                                  accounts share that group)
//   quarnel-setup --summary DIR    load DIR's record layout and summarise it

#include "ComError.h"
#include "Installation.h"
#include "LayoutSummary.h"
#include "TrackingUpgrade.h"

#include <cstring>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: quarnel-setup DIR --admin-password-file FILE|- [--user-password-file FILE|-]\n"
                 "       quarnel-setup DIR --generate-passwords\n"
                 "       quarnel-setup DIR --admin-password PASSWORD [--user-password PASSWORD]\n"
                 "         (a password on the command line shows in the process list to every account)\n"
                 "         each of these may add --tracking-server \"Provider=PostgreSQL;Host=..;Database=..;User ID=..\"\n"
                 "       quarnel-setup DIR --join-tracking-server \"Provider=PostgreSQL;Host=..;Database=..;User ID=..\"\n"
                 "       (each may add --group NAME: the group that shares the installation)\n"
                 "       quarnel-setup --upgrade-tracking-server \"Provider=PostgreSQL;..;User ID=OWNER\" "
                 "[--registrars-role ROLE]...\n"
                 "       quarnel-setup --upgrade-installation DIR [--put-back FOLDER | --new-store USER]\n"
                 "       quarnel-setup --summary DIR\n"
                 "Passwords have 4 to 64 characters.\n";
    return 2;
}

// The first line of `source` ("-": standard input) without its line end;
// false when it cannot be read.
bool readPasswordLine(const std::string& source, std::string& password)
{
    std::ifstream file;
    if (source != "-") {
        file.open(source);
        if (!file)
            return false;
    }
    std::istream& in = source == "-" ? std::cin : file;
    if (!std::getline(in, password))
        return false;
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

// The options of an installation from the arguments after DIR; false when
// they are not understood.
bool installOptions(int argc, char** argv, quarnel::setup::InstallOptions& options)
{
    bool generate = false;
    bool admin = false;
    bool user = false;
    bool server = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--join-tracking-server" && i + 1 < argc && !server) {
            options.trackingServer = argv[++i];
            options.joinTrackingServer = true;
            server = true;
        } else if (arg == "--generate-passwords") {
            generate = true;
        } else if (arg == "--admin-password" && i + 1 < argc && !admin) {
            options.adminPassword = argv[++i];
            admin = true;
        } else if (arg == "--tracking-server" && i + 1 < argc && !server) {
            options.trackingServer = argv[++i];
            server = true;
        } else if (arg == "--admin-password-file" && i + 1 < argc && !admin) {
            if (!readPasswordLine(argv[++i], options.adminPassword)) {
                std::cerr << "quarnel-setup: cannot read the administrator password from " << argv[i] << "\n";
                return false;
            }
            admin = true;
        } else if (arg == "--group" && i + 1 < argc) {
            options.group = argv[++i];
        } else if (arg == "--user-password" && i + 1 < argc && !user) {
            options.demoUserPassword = argv[++i];
            user = true;
        } else if (arg == "--user-password-file" && i + 1 < argc && !user) {
            if (!readPasswordLine(argv[++i], options.demoUserPassword)) {
                std::cerr << "quarnel-setup: cannot read the user's password from " << argv[i] << "\n";
                return false;
            }
            user = true;
        } else {
            return false;
        }
    }
    if (options.joinTrackingServer)   // the server's passwords apply: none is given or made
        return !generate && !admin && !user;
    if (generate == admin)   // exactly one of the two ways
        return false;
    const quarnel::setup::InstallOptions random = quarnel::setup::randomPasswords();
    if (generate)
        options.adminPassword = random.adminPassword;
    if (!user)
        options.demoUserPassword = random.demoUserPassword;
    options.adminPasswordGenerated = generate;
    options.demoUserPasswordGenerated = !user;
    return true;
}

// The upgrade's options from the arguments; false when they are not understood.
bool upgradeOptions(int argc, char** argv, quarnel::setup::UpgradeOptions& options)
{
    if (argc < 3)
        return false;
    options.connectionString = argv[2];
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--registrars-role") != 0 || i + 1 == argc)
            return false;
        options.registrarsRoles.emplace_back(argv[++i]);
    }
    return true;
}

// What the program would warn of the server connection, said before the
// tool goes on.
void warn(const std::string& warning) { std::cerr << "quarnel-setup: warning: " << warning << "\n"; }

int summary(const char* dir)
{
    quarnel::setup::printLayoutSummary(dir, std::cout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::strcmp(argv[1], "--summary") == 0)
            return summary(argv[2]);
        if (argc == 3 && std::strcmp(argv[1], "--upgrade-installation") == 0) {
            std::cout << quarnel::setup::upgradeInstallation(argv[2]) << "\n";
            return 0;
        }
        if (argc == 5 && std::strcmp(argv[1], "--upgrade-installation") == 0 &&
            std::strcmp(argv[3], "--put-back") == 0) {
            std::cout << quarnel::setup::upgradeInstallation(argv[2], {}, argv[4]) << "\n";
            return 0;
        }
        if (argc == 5 && std::strcmp(argv[1], "--upgrade-installation") == 0 &&
            std::strcmp(argv[3], "--new-store") == 0) {
            std::cout << quarnel::setup::allowNewStore(argv[2], argv[4]) << "\n";
            return 0;
        }
        if (argc >= 2 && std::strcmp(argv[1], "--upgrade-tracking-server") == 0) {
            quarnel::setup::UpgradeOptions upgrade;
            if (!upgradeOptions(argc, argv, upgrade))
                return usage();
            upgrade.warn = warn;
            std::cout << quarnel::setup::upgradeTrackingServer(upgrade) << "\n";
            return 0;
        }
        quarnel::setup::InstallOptions options;
        if (argc < 3 || argv[1][0] == '-' || !installOptions(argc, argv, options))
            return usage();
        options.warn = warn;
        quarnel::setup::createInstallation(argv[1], options);
        std::cout << "Quarnel installation written to " << argv[1] << "\n";
        if (options.group.empty())
            if (const std::string note = quarnel::setup::sharedGroupNote(argv[1]); !note.empty())
                std::cout << note << "\n";
        if (options.joinTrackingServer)
            std::cout << "Its tracking database is the one on the server: log in as a user of that database. "
                         "Users are added once, in Configure > Users on any workstation.\n";
        if (options.adminPasswordGenerated || options.demoUserPasswordGenerated) {
            // Shown once; the file in the installation is readable by its owner only.
            std::cout << "Generated passwords (kept in "
                      << (std::filesystem::path(argv[1]) / quarnel::setup::kPasswordsFile).string() << "):\n";
            if (options.adminPasswordGenerated)
                std::cout << "  administrator: " << options.adminPassword << "\n";
            if (options.demoUserPasswordGenerated)
                std::cout << "  user " << options.demoUserId << ": " << options.demoUserPassword << "\n";
        }
        return 0;
    } catch (const quarnel::ComError& e) {
        std::cerr << "quarnel-setup: " << e.description() << " (error " << e.number() << ", " << e.source() << ")\n";
    } catch (const std::exception& e) {
        std::cerr << "quarnel-setup: " << e.what() << "\n";
    }
    return 1;
}
