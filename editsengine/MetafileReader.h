#pragma once

// The one reader over the metafile, which KZ_Init opens read-only and which
// stays open until KZ_Exit. Every read of the engine goes through it.
//
// Nothing read from the file is trusted: a seek outside the file fails, a
// read fails unless all its bytes are there, and the bounded forms refuse any
// byte outside the region (an embedded file's image) that the caller names.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ketrel {

// A byte range of the metafile: an embedded file's image, say.
struct KZi_Span {
    int64_t position = 0;
    int64_t length = 0;

    int64_t end() const { return position + length; }
    // True when [pos, pos + count) lies inside the span.
    bool holds(int64_t pos, int64_t count) const
    {
        return count >= 0 && pos >= position && pos <= end() && count <= end() - pos;
    }
};

// Opens the metafile (closing one that is open); false when it cannot be
// opened for reading.
bool KZi_OpenMetafile(const std::string& path);
// Closes the metafile; false when the system refused (nothing open: true).
bool KZi_CloseMetafile();
bool KZi_MetafileIsOpen();
// The metafile's size in bytes, 0 when none is open.
int64_t KZi_MetafileSize();
// The whole file as a span.
KZi_Span KZi_MetafileSpan();

// Moves to an absolute position; false outside 0..size.
bool KZi_Seek(int64_t position);
// Reads count bytes at the current position and moves past them; false (and
// the position unknown) on a short read.
bool KZi_Read(void* out, size_t count);
// The current position; -1 when unknown (after KZ_Init or a failed read).
int64_t KZi_Position();
// Marks the position unknown.
void KZi_ForgetPosition();

// Reads count bytes at pos, all of them inside `within`; false otherwise.
// Does not move the current position.
bool KZi_ReadWithin(const KZi_Span& within, int64_t pos, void* out, size_t count);
bool KZi_ReadWithin(const KZi_Span& within, int64_t pos, size_t count, std::string& out);

// Reads a text line starting at the current position: up to 1024 bytes (not
// past `limit`), cut at the first line feed, and moves to the byte after the
// line feed. False when those bytes hold no line feed (the last line of an
// image has none); the position is then unchanged.
bool KZi_ReadLine(std::string& line, int64_t limit);

// Numbers inside records: optional leading blanks, an optional sign, then
// the digits up to the first other character; a blank column reads as 0.
int64_t KZi_ParseNumber(const char* bytes, size_t width);
int64_t KZi_ParseNumber(const std::string& bytes, size_t offset, size_t width);

// Header numbers.
uint32_t KZi_LittleEndian(const unsigned char* bytes, int width);
uint32_t KZi_BigEndian(const unsigned char* bytes, int width);

} // namespace ketrel
