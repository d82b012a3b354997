/*
 * Turns integers into bytes of a fixed order and back, lays out fixed-width numbers and text,
 * trims, and decodes hex. The put functions overwrite bytes that must already exist, while the
 * append functions first grow the string and then call their put counterpart. The read functions
 * go through byteAt, so reading past the end throws std::out_of_range instead of returning
 * garbage. Text that does not fit or cannot be decoded is refused with MetafileError, with the
 * caller's `what` in the message.
 */
#include "Bytes.h"

namespace quarnel::metafile {

void putLE16(std::string& out, std::size_t at, std::uint16_t v)
{
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

void putLE32(std::string& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putBE16(std::string& out, std::size_t at, std::uint16_t v)
{
    out[at] = static_cast<char>(v >> 8);
    out[at + 1] = static_cast<char>(v & 0xFF);
}

void putBE32(std::string& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

void appendLE16(std::string& out, std::uint16_t v)
{
    // The two bytes must exist first, because putLE16 only overwrites and does not check the size.
    out.append(2, '\0');
    putLE16(out, out.size() - 2, v);
}

void appendLE32(std::string& out, std::uint32_t v)
{
    out.append(4, '\0');
    putLE32(out, out.size() - 4, v);
}

void appendBE32(std::string& out, std::uint32_t v)
{
    out.append(4, '\0');
    putBE32(out, out.size() - 4, v);
}

// The cast to an unsigned byte matters: a negative char would be sign-extended and spoil the
// higher bits when the readers OR it in.
static std::uint8_t byteAt(std::string_view in, std::size_t at)
{
    return static_cast<std::uint8_t>(in.at(at));
}

std::uint32_t readLE32(std::string_view in, std::size_t at)
{
    std::uint32_t v = 0;
    // Goes from the last byte to the first, so the bytes 34 12 00 00 give 0x1234.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | byteAt(in, at + i);
    return v;
}

std::uint16_t readBE16(std::string_view in, std::size_t at)
{
    return static_cast<std::uint16_t>((byteAt(in, at) << 8) | byteAt(in, at + 1));
}

std::uint32_t readBE32(std::string_view in, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | byteAt(in, at + i);
    return v;
}

std::string decimal(long long value, int width, bool zeroFill, std::string_view what)
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest long long,
    // whose signed negation would overflow.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    std::string digits;
    // The body runs at least once, so that zero yields the digit "0".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    // The minus sign takes up one of the width's characters: -5 needs a width of 2.
    const std::size_t needed = digits.size() + (negative ? 1 : 0);
    if (needed > static_cast<std::size_t>(width))
        throw MetafileError(std::string(what) + ": " + std::to_string(value) + " does not fit in "
                            + std::to_string(width) + " digits");
    const std::size_t pad = static_cast<std::size_t>(width) - needed;
    // The sign goes before zeros but after blanks: -5 in width 4 becomes "-005" or "  -5".
    if (zeroFill)
        return (negative ? "-" : "") + std::string(pad, '0') + digits;
    return std::string(pad, ' ') + (negative ? "-" : "") + digits;
}

std::string padded(std::string_view text, std::size_t width, std::string_view what)
{
    if (text.size() > width)
        throw MetafileError(std::string(what) + " \"" + std::string(text) + "\" is longer than "
                            + std::to_string(width) + " characters");
    std::string out(text);
    out.append(width - text.size(), ' ');
    return out;
}

std::string trimRight(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return std::string(text.substr(0, end));
}

std::string trim(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    return trimRight(text.substr(begin));
}

static int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string bytesFromHex(std::string_view hex, std::string_view what)
{
    std::string out;
    // Holds the high digit until its partner arrives, -1 when none is waiting. White space is
    // skipped even between the two digits of one byte.
    int pending = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        const int d = hexDigit(c);
        if (d < 0)
            throw MetafileError(std::string(what) + ": '" + std::string(1, c) + "' is not a hex digit");
        if (pending < 0) {
            pending = d;
        } else {
            out.push_back(static_cast<char>(pending * 16 + d));
            pending = -1;
        }
    }
    if (pending >= 0)
        throw MetafileError(std::string(what) + ": odd number of hex digits");
    return out;
}

} // namespace quarnel::metafile
