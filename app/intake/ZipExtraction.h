#pragma once

#include "HeldRawFile.h"
#include "OpenFolder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::intake {

// Bounds of one extraction, set so that no real bundle meets them (a bundle
// of 95,000 abstracts unpacks to about 570 MB from 5 MB) while a zip bomb
// does. The archive is refused as a whole, naming the bound met, when:
// - a member, or the members together, grow past what the disk of the
//   archive's folder has free, less `freeSpaceMargin` (the members and then
//   the converted copy are written there);
// - a member grows past `ratioFloorBytes` and to more than `maxRatio` times
//   its packed size (deflate cannot pass about 1,030 times; a bundle's
//   records, however alike, stay far below);
// - a member grows past `maxMemberBytes`, or the members together past
//   `maxTotalBytes` (millions of abstracts);
// - the archive holds more than `maxMembers` members.
// Sizes are counted on the bytes actually inflated, never taken from the
// archive's own headers (the packed size is at most the archive's size).
struct UnzipLimits {
    uint64_t freeSpaceMargin = 256ull << 20;
    std::optional<uint64_t> freeBytes;   // in place of the disk's own figure (tests)
    uint64_t ratioFloorBytes = 256ull << 20;
    uint64_t maxRatio = 1000;
    uint64_t maxMemberBytes = 16ull << 30;
    uint64_t maxTotalBytes = 16ull << 30;
    int32_t maxMembers = 1000;
};

enum class UnzipOutcome {
    NotZip,     // the name does not say ZIP: the file is a bundle
    Unpacked,   // members placed beside the archive, the archive deleted
    Refused,    // nothing placed, the archive kept; `problem` says why
    Gone,       // another registrar has taken the archive out of the folder (HeldRawFile.h)
};

struct UnzipResult {
    UnzipOutcome outcome = UnzipOutcome::NotZip;
    std::vector<std::string> placed;   // names given to the members in the archive's folder
    std::string problem;
};

// What lets a file be taken in (or an archive unpacked) that the registrar
// may not remove from the raw folder, for the boxes that refuse it.
inline constexpr const char* kOnceGivenToYou =
    "Once its owner or the administrator has given it to you, or moved it into a folder where you may remove it";

// True when the text after the first "." of the name (the whole name when
// it has none), upper-cased, is "ZIP".
bool isZipName(const std::string& fileName);

// The next name of the clash rule: the last character before the first "."
// goes one code up (B01.DAT -> B02.DAT). Empty when the rule cannot give a
// usable name (no "." or nothing before it, or a character that a file name
// cannot hold).
std::string incrementedName(const std::string& name);

// A name for `name` that no file of `folder` carries (compared without
// regard to case): the name itself, else the clash rule repeated, else a
// numeric suffix before the first "." ("NAME-2.DAT").
std::string freeNameIn(const std::filesystem::path& folder, const std::string& name);

// Unpacks a zipped bundle: the archive is first taken out of its folder
// into an extraction folder of its own made beside it ("temp1." and six
// random characters, so no user file or folder can be it; HeldRawFile.h),
// so that two registrars never unpack it both; every member, reduced to its
// base name, is inflated into that folder (a file named by its position and
// its name, "0.DEMO07.TXT"). Then the archive is marked unpacked (its folder
// "received" renamed "registered") and from there the unpacking goes
// forward: each member is placed next to where the archive was under a free
// name, the archive is deleted, and the extraction's own files and folder
// go; a member placed is never removed (once the archive is gone it is the
// delivery's only copy), and a removal that fails, or a member that cannot
// be placed, is said in `problem` and left for the start (placeLeftMembers).
// An archive not unpacked (refused before the mark) goes back under its name
// (beside it, under a free name, should another file have come under it
// meanwhile; `problem` says so), and nothing of it was placed. A member name
// met twice (compared without regard to case) asks "Overwrite <name>?" (Yes:
// its data replaces the first one's, under the first one's name; No keeps
// the first; Cancel keeps every first). Encrypted members are skipped.
// The archive is the file `name` of the open folder `folder` (the raw
// folder): all of it is read, made, placed and removed through the open
// folder, and the archive deleted is the one taken out and unpacked.
UnzipResult UnzipIfZipped(const OpenFolder& folder, const std::string& name, const UnzipLimits& limits = {});
// The members an extraction of an earlier version that stopped had placed
// in the raw folder `raw` (hard links of the files it inflated into its
// folder `left`) before its archive was unpacked whole, removed again while
// the archive is still held there, not marked unpacked: the archive then
// goes back (putBackHeldFile), and its bundle is never in the raw folder
// twice. (This version places no member before the mark.)
void removePlacedMembers(const OpenFolder& raw, const OpenFolder& left);
// The members an unpacking that stopped after its mark (or after its
// archive's removal) left in its folder `left` with no name in the raw
// folder `raw`: each goes into the raw folder under its member's name, or
// beside it under a free one when that is taken; one whose records are
// registered (`sameAs` names the bundles) beside its name in any case.
// Nothing is removed. Returns what the boxes must say: of each member placed
// under another name, of registered records, or that could not be moved
// (`kept`: it stays, with its folder, and the next start tries again).
struct LeftMembers {
    std::vector<std::string> said;
    bool kept = false;
};
LeftMembers placeLeftMembers(const OpenFolder& raw, const OpenFolder& left, const SameRecords& sameAs);

// The same for the file `path`, in its folder as its path leads.
UnzipResult UnzipIfZipped(const std::filesystem::path& path, const UnzipLimits& limits = {});

} // namespace quarnel::intake
