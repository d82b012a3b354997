#pragma once

#include "OpenFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// A raw file taken out of the raw folder by the take-in (or the extraction)
// that works on it, before anything is noted, unpacked or registered: moved
// by a rename that replaces nothing into the folder "received" of the work's
// own folder ("temp." or "temp1." and six characters, made by this account
// in the raw folder, 0700). Of two registrars (or workstations) that choose
// one delivery, one alone moves it; the other finds it gone. Every later act
// is on the file held there, never on whatever has come under its name in
// the raw folder since: it goes back into the raw folder under its name only
// while no file has that name, else beside it under a free one; once its
// abstracts are registered it is removed there.
//
// What the work's folder holds tells the start what became of a file whose
// work stopped with no note naming it: one in "received" was never
// registered (it goes back into the raw folder), one in "registered" was
// (it is removed). An extraction's folder keeps the files it inflated
// ("0", "1", ...) beside them, hard links of the members it placed.
namespace quarnel::intake {

inline constexpr const char* kReceivedFolder = "received";
inline constexpr const char* kRegisteredFolder = "registered";

enum class HoldOutcome {
    Held,       // moved into "received"
    Gone,       // no longer in the raw folder: another registrar has taken it
    Replaced,   // another file has come under its name since it was opened; left where it is
};

// The raw file could not be moved into the take-in's folder "received"
// (nothing was moved, and "received" is gone again): the file and the
// folder it was to go into, for the box.
class HoldRefused : public std::system_error {
public:
    HoldRefused(int error, const std::filesystem::path& file, const std::filesystem::path& received);
    const std::filesystem::path& file() const { return file_; }
    const std::filesystem::path& received() const { return received_; }

private:
    std::filesystem::path file_, received_;
};

// Moves the file `name` of the raw folder `raw`, the one `opened` describes
// (its status when it was opened and checked), into the folder "received"
// it makes in `work`. A file that has come under the name since is put back
// (beside, should its name be taken again meanwhile): Replaced. Throws
// HoldRefused when it cannot be moved for another cause (nothing is moved
// then); std::system_error when "received" cannot be made.
HoldOutcome holdRawFile(const OpenFolder& raw, const std::string& name, const struct stat& opened,
                        const OpenFolder& work);

// The folder "received" (or `which`) of `work`, opened without following a
// link; none when it is not there.
std::optional<OpenFolder> heldFolderOf(const OpenFolder& work, const char* which = kReceivedFolder);

// A name beside `name` that no entry of `folder` has (compared without
// regard to case): "NAME-2.DAT", "NAME-3.DAT" ...
std::string besideName(const OpenFolder& folder, const std::string& name);

// The registered bundles whose records the file `file` of `folder` holds,
// named as the boxes name them ("bundle 4 (RS.TXT), taken in on ... by
// DEM"); "" for none, or when it cannot be told. The file is converted into
// a folder of its own made in the raw folder `raw`.
using SameRecords =
    std::function<std::string(const OpenFolder& raw, const OpenFolder& folder, const std::string& file)>;

// Puts the file `name` held in `work` back into `raw`: under its own name
// while no entry of the raw folder has that name (compared without regard
// to case), else beside it under a free name (numberedFreeName); `beside`:
// beside it in any case, never under its own name ("NAME-2.DAT" and on).
// Returns the name it got there; "" when no such file is held. Throws
// std::system_error when it cannot be moved (it stays held).
std::string putBackHeldFile(const OpenFolder& work, const OpenFolder& raw, const std::string& name,
                            bool beside = false);

// Removes the file `name` held in `work`, whose abstracts are registered.
// Returns 0 once it is gone, else the removal's error: the folder "received"
// is then renamed "registered", so that no start puts the file back (the
// start removes it), and a second error (that rename's) is returned as
// well, when it too fails (the file is then still in "received").
struct HeldRemoval {
    int error = 0;       // the removal's
    int marking = 0;     // the rename to "registered", when the removal failed
};
HeldRemoval removeHeldFile(const OpenFolder& work, const std::string& name);

// The path of the file `name` held in `work` (for boxes and notes).
std::filesystem::path heldPath(const OpenFolder& work, const std::string& name);

// Gives the file `name` held in `work` back to `raw` (putBackHeldFile) and
// says what a box must say of it: where it went when that is not its own
// name (the file under its name came since), or that it could not go back
// (`failed`: it stays held, and the next start puts it back). No text when
// it went back under its name, or nothing was held.
//
// `sameAs`, when the file holds the records of registered bundles, names
// them (the boxes' words: "bundle 4 (RS.TXT), taken in on ..."): the file
// is then never given back as one still to be taken in. It goes beside its
// name, and the box says which bundle has its records; only where the
// registrar was asked already and said to leave it (`asked`) does it go
// back under its name while that is free, with no word.
struct PutBack {
    std::string text;
    bool failed = false;
};
PutBack putBackAndSay(const OpenFolder& work, const OpenFolder& raw, const std::string& name,
                      const std::string& sameAs = {}, bool asked = false);

} // namespace quarnel::intake
