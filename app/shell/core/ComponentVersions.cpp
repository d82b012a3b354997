/*
 * Reads the version texts out of the libraries' fixed, NUL-padded buffers and puts dotted versions
 * in order. The two readers take a library by its interface, so a configured one serves as well as
 * a bound one. The comparison splits both texts at the dots and lets the first differing part
 * decide.
 */
#include "ComponentVersions.h"

#include "ShellText.h"
#include "VbHelpers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

namespace quarnel::shell {

void ConfiguredStagingLibrary::CStage_VB_get_version(char* buffer)
{
    std::memset(buffer, 0, kVersionBufferSize);
    // Copies at most 11 characters, so the zeroed twelfth always ends the text.
    std::memcpy(buffer, version_.data(), std::min<size_t>(version_.size(), kVersionBufferSize - 1));
}

std::string stagingVersionField(StagingLibrary& library)
{
    // One zeroed byte more than the library is given room for; only the first 12 are read back.
    std::array<char, StagingLibrary::kVersionBufferSize + 1> buffer{};
    library.CStage_VB_get_version(buffer.data());
    std::string text = StripNulls(std::string(buffer.data(), StagingLibrary::kVersionBufferSize));
    // "1.04.01" has seven characters and gets three blanks.
    text.resize(10, ' ');
    return text;
}

std::string conversionVersionText(ConversionLibrary& library)
{
    std::array<char, ConversionLibrary::kInfoSize> info{};
    library.vexGet_Morvet_dll_info(info.data());
    return StripNulls(std::string(info.data(), 16));
}

namespace {

std::vector<std::string> dottedParts(const std::string& text)
{
    std::vector<std::string> parts;
    const std::string t = vb::Trim(text);
    size_t from = 0;
    // Ends after the piece behind the last dot, so there is at least one part: "" gives one empty
    // part, and "1." gives "1" and "".
    while (true) {
        const size_t dot = t.find('.', from);
        parts.push_back(vb::Trim(t.substr(from, dot == std::string::npos ? std::string::npos : dot - from)));
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    return parts;
}

// True for an empty text too, which lets an empty part count as the number 0.
bool allDigits(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Two digit strings compared as numbers of any length.
int compareNumbers(std::string a, std::string b)
{
    // Without leading zeros the longer number is the larger one and equal lengths compare as text:
    // "04" equals "4", and "000" becomes empty.
    const auto strip = [](std::string& s) {
        const size_t nz = s.find_first_not_of('0');
        s = nz == std::string::npos ? "" : s.substr(nz);
    };
    strip(a);
    strip(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

} // namespace

int compareDottedVersions(const std::string& a, const std::string& b)
{
    const std::vector<std::string> pa = dottedParts(a);
    const std::vector<std::string> pb = dottedParts(b);
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // The shorter version is filled up with zeros, so "1.2" equals "1.2.0".
        const std::string x = i < pa.size() ? pa[i] : "0";
        const std::string y = i < pb.size() ? pb[i] : "0";
        const bool nx = allDigits(x), ny = allDigits(y);
        int c;
        if (nx && ny)
            c = compareNumbers(x, y);
        else if (nx != ny)
            c = nx ? -1 : 1;
        else
            c = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
        if (c != 0)
            return c;
    }
    return 0;
}

} // namespace quarnel::shell
