#pragma once

// The notes of the crash safety as the program writes them, and the ways a
// note is found damaged, for the tests of what the program does with a
// note it cannot read whole.

#include "NoteFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::intake::test {

// What a note names: the bundle in work, its abstracts and files.
struct NoteFacts {
    int32_t bundleId = 1;
    std::vector<int32_t> ids;
    std::filesystem::path raw, converted, accepted;
};

// The bytes of a whole note of `kind` about `facts`, written by the
// program's own writers (in a folder of their own).
std::string wholeNote(disposition::NoteKind kind, const NoteFacts& facts);

struct Damage {
    enum What { Cut, Empty, Garbage, Link, LinkToPipe, Pipe, OtherAccount } what;
    size_t cutAt = 0;   // Cut: the bytes kept
    std::string name() const;
};

// Every damage of the note `whole`: cut at the start of each line after the
// first (the lines before it kept whole), and, with `inLines`, in the middle
// of each line; empty; garbage; a symbolic link to a whole copy; a link to
// a named pipe; a named pipe; a whole copy owned by another account (only
// when this process may give a file away).
std::vector<Damage> damagesOf(const std::string& whole, bool inLines);

// Puts the note of `kind` into `folder` damaged so; links and pipes are made
// in `aside`.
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
