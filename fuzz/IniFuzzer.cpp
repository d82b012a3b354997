// Coverage-guided: the input is an INI file. Every section and key read
// back answers, a written value reads back as written, and the text the
// reader gives back reads as the same file again. (The first reading may
// drop a lone CR that ends the file without a line feed: it is taken as that
// line's line end.)

#include "IniFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    quarnel::IniFile ini = quarnel::IniFile::fromText(text);
    for (const std::string& section : ini.sectionNames())
        for (const std::string& key : ini.keyNames(section))
            ini.value(section, key, "default");
    const std::string before = quarnel::IniFile::fromText(ini.text()).text();
    if (quarnel::IniFile::fromText(before).text() != before) {
        std::fprintf(stderr, "the text given back does not read as the same file\n");
        std::abort();
    }
    ini.setValue("Mdbs", "Tracking", "C:\\Quarnel\\Mdbs\\Track.mdb");
    if (ini.value("mdbs", " tracking ") != "C:\\Quarnel\\Mdbs\\Track.mdb") {
        std::fprintf(stderr, "a written value does not read back\n");
        std::abort();
    }
    ini.removeSection("Mdbs");
    return 0;
}
