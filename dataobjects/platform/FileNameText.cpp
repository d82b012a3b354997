/*
 * Tells UTF-8 names from Latin-1 ones by their bytes alone and converts only where that test calls
 * for it, so both conversions rest on isUtf8.
 */
#include "FileNameText.h"

#include "PgSupport.h"

#include <cstdint>

namespace quarnel {

bool isUtf8(const std::string& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t follow = 0;
        uint32_t least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            least = 0x10000;
        } else {
            return false;
        }
        if (i + follow >= bytes.size())
            return false;
        // The mask keeps the lead byte's own bits: 0x1F, 0x0F or 0x07 for one, two or three follow
        // bytes. For C3 A9 the code starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
        uint32_t code = c & (0x3F >> follow);
        for (size_t k = 1; k <= follow; ++k) {
            const auto f = static_cast<unsigned char>(bytes[i + k]);
            if ((f & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (f & 0x3F);
        }
        // Over-long forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += follow + 1;
    }
    return true;
}

std::string fileNameAsText(const std::string& fileSystemName)
{
    if (!isUtf8(fileSystemName))
        return fileSystemName;
    return pg::utf8ToLatin1(fileSystemName);
}

std::string fileNameFromText(const std::string& text)
{
    // A Latin-1 E9 followed by an ASCII letter fails this test, since a follow byte must lie in 80
    // to BF, and so it is converted.
    if (isUtf8(text))
        return text;
    return pg::latin1ToUtf8(text);
}

} // namespace quarnel
