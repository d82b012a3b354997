#pragma once

#include "AtomicWrite.h"

#include <cstdint>
#include <filesystem>
#include <string>

// The files that filing a bundle writes. Every file is written under a
// temporary name beside its place, flushed and renamed into place, so a
// reader finds either no file or the whole one.
namespace quarnel::archive {

// Hands the bytes of `from` to `write`, a megabyte at a time.
void streamFile(const std::filesystem::path& from, const ChunkWriter& write);

// A byte copy of `from` at `to` (replacing a file there).
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The accepted copy of a bundle: each of its `count` records, `recordLength`
// bytes in a slot of `slot` bytes, copied to the same place with the rest of
// the slot (the line end) written as blanks.
void writeAcceptedCopy(const std::filesystem::path& bundle, const std::filesystem::path& to, int32_t recordLength,
                       int32_t slot, int32_t count);

// A zip archive at `zipPath` holding `file` as its one member, named
// `memberName`, without a comment. The archive is read back before it is
// put in place; any failure raises std::runtime_error with libzip's reason
// and leaves no archive behind.
void zipOneFile(const std::filesystem::path& file, const std::string& memberName,
                const std::filesystem::path& zipPath);

} // namespace quarnel::archive
