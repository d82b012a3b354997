#pragma once

#include "PlatformApi.h"

#include <string>

// File names between the file system and the program's texts. A name on
// disk is bytes, UTF-8 on this system; the program's texts are Latin-1, and
// a database connection converts them to the UTF-8 its text columns hold.
// A name kept in a database therefore goes in as its Latin-1 text, so that
// it is stored once as UTF-8, and comes back to the file system as UTF-8.
namespace quarnel {

// The program's text of a file name: a UTF-8 name whose characters are all
// Latin-1 becomes Latin-1; any other name (a character beyond Latin-1, or
// bytes that are not UTF-8) stays the bytes it is.
QUARNEL_PLATFORM_API std::string fileNameAsText(const std::string& fileSystemName);

// The file system's name for a text read back: Latin-1 becomes UTF-8. A
// text that is UTF-8 already is used as it is: the form names were kept in
// before (the name's UTF-8 bytes taken for Latin-1 and converted again), and
// the form of a name beyond Latin-1.
QUARNEL_PLATFORM_API std::string fileNameFromText(const std::string& text);

// True when the bytes are well-formed UTF-8 (plain ASCII included).
QUARNEL_PLATFORM_API bool isUtf8(const std::string& bytes);

} // namespace quarnel
