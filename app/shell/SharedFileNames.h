#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quarnel::shell {

struct ShellSession;

// A file the installation's users share, found with more than one name.
struct SecondNamedFile {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t names = 0;
};

// The file, beside the edits database, in which the installation remembers
// the second names the box below has named: a line "device inode names" for
// each. Every registrar of the installation reads and writes it (it is the
// group's, as the databases are); removed, the box comes up again.
inline constexpr const char* kSecondNamesTold = "SecondNames.txt";

// The installation's shared files that have a second name (a hard link): its
// databases that are files (the tracking database when it is one, the edits,
// control and code-values databases) and every other plain file in their
// folders (Mdbs), the record above left out.
std::vector<SecondNamedFile> sharedFilesWithSecondNames(const ShellSession& s);

// Start-up's box, shown once for the installation, when one of its shared
// files has a second name, as a hard-link snapshot (cp -al, rsync
// --link-dest) gives every file it keeps: Quarnel writes the databases in
// place, so such a snapshot is no backup and must never be opened in place;
// the box gives the backup command and the README's section. "Once": it
// comes up again only for a file not named before, or one that has more
// names than when it was named (another snapshot), or once the record has
// forgotten it (a start found it with one name again). Not shown, nothing is
// written.
void WarnOfSharedFilesWithSecondNames(const ShellSession& s);

} // namespace quarnel::shell
