#pragma once

// The notes of the crash safety as the program writes them, and the ways a
// note is found damaged, for the tests of what the program does with a
// note it cannot read whole.

#include "NoteFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::intake::test {

// What a note names: the bundle in work, its abstracts and files.
struct NoteFacts {
    int32_t bundleId = 1;
    std::vector<int32_t> ids;
    std::filesystem::path raw, converted, accepted;
    // The program folder whose working folders hold them (notedFile).
    std::filesystem::path installation;
};

// Facts of bundle 7 and its abstracts 1001 to 1003 whose files lie where
// notes may name them: the folders "accepted" and "raw" of `dir`, taken as
// the installation, the accepted copy written.
NoteFacts notedFactsIn(const std::filesystem::path& dir);

// The bytes of a whole note of `kind` about `facts`, written by the
// program's own writers (in a folder of their own).
std::string wholeNote(disposition::NoteKind kind, const NoteFacts& facts);

// The forms notes of earlier versions stand in: the previous version's
// (each note written whole through a temporary file renamed into place,
// without a closing line; its moves between the held store and the store
// without a token), and the earlier builds' since the closing line came
// (the closing line last, no mark of the format first).
enum class EarlierForm { PreviousVersion, ClosedUnmarked };
std::string formName(EarlierForm form);

// The bytes of the note of `kind` standing in `folder` (this version's, read
// whole) as the previous version's writer made the same note; none for one
// that version never wrote (the release's move of the abstracts set aside
// as held, which it made without a note).
// `installation`: whose working folders the notes may name files in.
std::optional<std::string> previousVersionsNote(const std::filesystem::path& folder, disposition::NoteKind kind,
                                                const std::filesystem::path& installation);

// Every note standing in `folder` written again as `form` has it. For the
// previous version's, a note it never wrote goes, and the held store (of
// `trackDb`, when given) forgets the journal of the moves so rewritten:
// that version kept none.
void rewriteNotesAs(const std::filesystem::path& folder, EarlierForm form, Connection* trackDb,
                    const std::filesystem::path& installation);

struct Damage {
    enum What { Cut, Empty, Garbage, Link, LinkToPipe, Pipe, Directory, OtherAccount, SecondName } what;
    size_t cutAt = 0;   // Cut: the bytes kept
    std::string name() const;
};

// Every damage of the note `whole`: cut at the start of each line after the
// first (the lines before it kept whole), and, with `inLines`, in the middle
// of each line; empty; garbage; a symbolic link to a whole copy; a link to
// a named pipe; a named pipe; a directory of the note's name; a whole copy
// with a second name (a hard link); a whole copy owned by another account
// (only when this process may give a file away).
std::vector<Damage> damagesOf(const std::string& whole, bool inLines);

// Puts the note of `kind` into `folder` damaged so; links, pipes and the
// other name of a second name are made in `aside`.
void plantNote(const std::filesystem::path& folder, disposition::NoteKind kind, const std::string& whole, const Damage& damage,
               const std::filesystem::path& aside);
void removeNoteFile(const std::filesystem::path& folder, disposition::NoteKind kind);

// What stands under a name: its type, and its bytes or a link's target.
std::string standing(const std::filesystem::path& path);

// What the registrar's work is made of, as text to compare: the stores
// (storesOutcome, its notes left out), the edit results' dispositions, the
// marks, and the files of the raw, accepted and archive folders.
std::string registrarsWorld(shell::AppSession& s);

} // namespace quarnel::intake::test
