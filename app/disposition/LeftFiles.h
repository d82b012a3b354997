#pragma once

namespace quarnel::shell {
struct SessionFolders;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::disposition {

// What processes stopped part-way (killed, the power cut) leave in the
// folders the program writes besides their notes: the temporary files of
// files written whole (".<name>.tmp-..."), in the installation folder
// (Quarnel.ini), the user's in-process folder (the notes), the release,
// report, raw, bundle and rejected-abstract folders and the user's private
// run folder. The start removes this account's own that no running copy
// holds: another registrar's copy, or this account's in another session or
// on another workstation, may be writing one in a shared folder at this
// moment. (The partial archives of a stopped take-in go with the take-in's
// own completion, which knows its bundle.)
void removeLeftTemporaryFiles(shell::SessionStores& stores, shell::SessionFolders& sessionFolders,
                              shell::SessionObjects& objects);

} // namespace quarnel::disposition
