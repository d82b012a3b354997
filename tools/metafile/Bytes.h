#pragma once

// Byte-level helpers shared by the image writers. Images are held in
// std::string: the metafile is 8-bit data and the writers append and patch.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarnel::metafile {

// Every refusal of the writer (bad description, value that does not fit its
// column, inconsistent model) is reported with this exception; the message
// names the thing that is wrong.
class MetafileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void putLE16(std::string& out, std::size_t at, std::uint16_t v);
void putLE32(std::string& out, std::size_t at, std::uint32_t v);
void putBE16(std::string& out, std::size_t at, std::uint16_t v);
void putBE32(std::string& out, std::size_t at, std::uint32_t v);
void appendLE16(std::string& out, std::uint16_t v);
void appendLE32(std::string& out, std::uint32_t v);
void appendBE32(std::string& out, std::uint32_t v);

std::uint32_t readLE32(std::string_view in, std::size_t at);
std::uint16_t readBE16(std::string_view in, std::size_t at);
std::uint32_t readBE32(std::string_view in, std::size_t at);

// Decimal number in exactly `width` characters, right-aligned. `zeroFill`
// pads with zeros instead of blanks. A number that needs more characters is
// refused (never cut), naming `what`.
std::string decimal(long long value, int width, bool zeroFill, std::string_view what);

// Text left-aligned in exactly `width` characters, blank-padded. A longer
// text is refused, naming `what`.
std::string padded(std::string_view text, std::size_t width, std::string_view what);

// Trimming helpers (ASCII case: AsciiCase.h).
std::string trimRight(std::string_view text);
std::string trim(std::string_view text);

// Hex text ("40 23 33", "402333", line breaks allowed) to bytes.
std::string bytesFromHex(std::string_view hex, std::string_view what);

} // namespace quarnel::metafile
