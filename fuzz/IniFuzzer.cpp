// Coverage-guided: the input is an INI file. Every section and key read
// back answers, a written value reads back as written, writing a section
// leaves every other value as it read, and the text the reader gives back
// reads as the same file again. That last check leaves out files with a
// carriage return that no line feed follows: the reader takes the CRs at a
// line's end as part of the line end, so such a CR is not given back.

#include "IniFile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    quarnel::IniFile ini = quarnel::IniFile::fromText(text);
    for (const std::string& section : ini.sectionNames())
        for (const std::string& key : ini.keyNames(section))
            ini.value(section, key, "default");
    bool strayCarriageReturn = false;
    for (size_t i = 0; i < text.size(); ++i)
        strayCarriageReturn |= text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    const std::string before = ini.text();
    if (!strayCarriageReturn && quarnel::IniFile::fromText(before).text() != before) {
        std::fprintf(stderr, "the text given back does not read as the same file\n");
        std::abort();
    }
    // Writing one user's section leaves every other value as it read.
    {
        std::vector<std::pair<std::string, std::string>> values;
        const auto upper = [](std::string t) {
            for (char& c : t)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return t;
        };
        for (const std::string& section : ini.sectionNames())
            for (const std::string& key : ini.keyNames(section))
                if (upper(section) != "FZZ")
                    values.emplace_back(section + "\n" + key, ini.value(section, key, "default"));
        quarnel::IniFile written = quarnel::IniFile::fromText(ini.text());
        written.setValue("FZZ", "Raw", "Raw");
        const quarnel::IniFile reread = quarnel::IniFile::fromText(written.text());
        for (const auto& [where, value] : values) {
            const size_t cut = where.find('\n');
            const std::string section = where.substr(0, cut), key = where.substr(cut + 1);
            if (reread.value(section, key, "default") != value) {
                std::fprintf(stderr, "[%s] %s reads otherwise once another section is written\n", section.c_str(),
                             key.c_str());
                std::abort();
            }
        }
    }
    ini.setValue("Mdbs", "Tracking", "C:\\Quarnel\\Mdbs\\Track.mdb");
    if (ini.value("mdbs", " tracking ") != "C:\\Quarnel\\Mdbs\\Track.mdb") {
        std::fprintf(stderr, "a written value does not read back\n");
        std::abort();
    }
    ini.removeSection("Mdbs");
    return 0;
}
