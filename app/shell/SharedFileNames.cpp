/*
 * Finds the installation's files that have more than one hard link and tells the user once,
 * keeping a small text record of what was told. The start-up call gathers the databases and the
 * entries of their folders, compares device, inode and link count with the record, shows the box
 * when a file is new or has gained names, then rewrites or removes the record. Files are matched
 * by device and inode, not by path, so a renamed file stays known. The record lies beside the
 * edits database, whose path must therefore be set first.
 */
#include "SharedFileNames.h"

#include "AtomicWrite.h"
#include "MessageBox.h"
#include "ShellSession.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace quarnel::shell {

namespace {

using Identity = std::pair<dev_t, ino_t>;

// The database files start-up opened: the tracking database only when it
// is a file of this computer.
std::vector<fs::path> databaseFiles(const ShellSession& s)
{
    std::vector<fs::path> files;
    if (s.gTrackDB && s.gTrackDB->provider() == DbProvider::SQLite && !s.gTrackDB->dataSource().empty())
        files.emplace_back(s.gTrackDB->dataSource());
    for (const std::string* path : {&s.gEditDbPath, &s.gControlDbPath, &s.gCatvalsDbPath})
        if (!path->empty())
            files.emplace_back(*path);
    return files;
}

fs::path recordOf(const ShellSession& s) { return fs::path(s.gEditDbPath).parent_path() / kSecondNamesTold; }

// What the record holds: each file identity with the number of names it had
// when the box named it. A line that does not read is passed over (the box
// then comes up again rather than never).
std::map<Identity, nlink_t> readRecord(const fs::path& record)
{
    std::map<Identity, nlink_t> told;
    std::ifstream in(record);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        unsigned long long device = 0, inode = 0, names = 0;
        // The line "2049 131 3" gives device 2049, inode 131 and 3 names; a line with fewer than
        // three numbers fails the extraction and is skipped.
        if (line.empty() || line[0] == '#' || !(fields >> device >> inode >> names))
            continue;
        told[{static_cast<dev_t>(device), static_cast<ino_t>(inode)}] = static_cast<nlink_t>(names);
    }
    return told;
}

std::string recordText(const std::vector<SecondNamedFile>& files)
{
    // The leading # makes readRecord pass over this heading, so it must stay one line that starts
    // with it.
    std::string text = "# The installation's shared files with a second name (a hard link) that Quarnel's start-up "
                       "box has named: device inode names. Removed, the box comes up again.\n";
    for (const SecondNamedFile& f : files)
        text += std::to_string(f.device) + " " + std::to_string(f.inode) + " " + std::to_string(f.names) + "\n";
    return text;
}

// The list must not be empty, because front() supplies the path in the sample command; the caller
// asks for the text only after finding an untold file.
std::string boxText(const std::vector<SecondNamedFile>& files)
{
    std::string list;
    for (const SecondNamedFile& f : files)
        list += "\n" + f.path.string() + " (" + std::to_string(f.names) + " names)";
    return "These files of the installation have a second name (a hard link), as a hard-link snapshot (cp -al, "
           "rsync --link-dest, rsnapshot) gives every file it keeps:" +
           list +
           "\n\nQuarnel changes the installation's databases in place (the tracking and edits databases at every take-in, edit run and release), so a snapshot's copy changes with the installation: it is no "
           "backup. Never open a snapshot's copy in place (with sqlite3 or Quarnel): a journal the snapshot kept "
           "would be rolled back into the file both names share, and the installation's database would be "
           "damaged. Remove the snapshot (rm -r of its folder leaves the installation's files as they are).\n\n"
           "Back up each database with sqlite3, also while Quarnel runs:\n    sqlite3 -readonly " +
           files.front().path.string() +
           " \".backup BACKUPFILE\"\nand the rest of the installation as the README's section \"Backing up and "
           "restoring an installation\" says.\n\nQuarnel shows this once: please pass it on to the installation's "
           "administrator.";
}

} // namespace

std::vector<SecondNamedFile> sharedFilesWithSecondNames(const ShellSession& s)
{
    const fs::path record = recordOf(s);
    std::vector<fs::path> candidates = databaseFiles(s);
    std::set<fs::path> folders;
    for (const fs::path& file : candidates)
        folders.insert(file.parent_path());
    for (const fs::path& folder : folders) {
        std::error_code ec;
        // The error code keeps a folder that cannot be listed from throwing: its loop ends and the
        // next folder is tried with a fresh code.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            candidates.push_back(it->path());
    }
    std::vector<SecondNamedFile> found;
    std::set<Identity> seen;
    for (const fs::path& file : candidates) {
        struct stat st {};
        // The insert into seen comes last, so it runs just for regular files with two or more
        // names. Two names of one inode in these folders give one entry, under the path met first;
        // the databases head the candidates, so their own paths win. lstat does not follow a
        // symbolic link, which is thus passed over.
        if (file == record || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2 ||
            !seen.insert({st.st_dev, st.st_ino}).second)
            continue;
        found.push_back({file, st.st_dev, st.st_ino, st.st_nlink});
    }
    return found;
}

void WarnOfSharedFilesWithSecondNames(const ShellSession& s)
{
    // With an empty path the record would be a bare file name in the current directory.
    if (s.gEditDbPath.empty())
        return;
    const fs::path record = recordOf(s);
    const std::vector<SecondNamedFile> found = sharedFilesWithSecondNames(s);
    const std::map<Identity, nlink_t> told = readRecord(record);
    const bool untold = std::any_of(found.begin(), found.end(), [&](const SecondNamedFile& f) {
        const auto it = told.find({f.device, f.inode});
        // Told with 2 names and now 3, a file brings the box up; told with 3 and now 2, it does
        // not, but the record drops to 2, so a third name counts as new again.
        return it == told.end() || it->second < f.names;
    });
    if (untold)
        showMessageBox(boxText(found), "Quarnel", MsgButtons::OK, MsgIcon::Exclamation);
    // The record keeps what stands now, so that a file found with one name
    // again is forgotten and a later snapshot named anew. A record that
    // cannot be written costs only the box coming up at the next start.
    std::map<Identity, nlink_t> now;
    for (const SecondNamedFile& f : found)
        now[{f.device, f.inode}] = f.names;
    std::error_code ec;
    // Equal maps need no write, so an installation without second names gets no record file.
    if (now == told && (fs::exists(record, ec) || now.empty()))
        return;
    try {
        if (now.empty())
            removeFileDurably(record);
        else
            writeFileAtomically(record, recordText(found));
    } catch (const std::exception&) {
    }
}

} // namespace quarnel::shell
