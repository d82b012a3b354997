// Coverage-guided: ConvertDate as the editor calls it. The first input byte
// chooses the code ("M" typed to stored, "D" to display, "N" stored, or a
// code of the input's own), the rest is the date text. A typed date gives
// nothing, "H" (a future date) or eight digits, and is then shown as
// mm/dd/yyyy; the other codes give nothing or ten and eight characters.

#include "DateConversion.h"
#include "MessageBox.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
[[noreturn]] void fail(const std::string& what, const std::string& input, const std::string& result)
{
    std::fprintf(stderr, "%s: \"%s\" gives \"%s\"\n", what.c_str(), input.c_str(), result.c_str());
    std::abort();
}

bool digits(const std::string& s)
{
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quarnel::setMessageBoxHandler([](const quarnel::MessageBoxRequest&) { return quarnel::MsgResult::OK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const codes[] = {"M", "D", "N"};
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string code = data[0] < 3 ? codes[data[0]] : std::string(1, static_cast<char>(data[0]));
    std::string text = input;
    const std::string result = quarnel::shell::ConvertDate(text, code);
    if (result.empty() || code.size() != 1)
        return 0;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
    if (c == 'M') {
        // A date of zeros throughout is given back as typed (blanks kept).
        if (result.find_first_not_of("0 ") == std::string::npos)
            return 0;
        if (result != "H" && (result.size() != 8 || !digits(result)))
            fail("a typed date is not eight digits", input, result);
        if (text.size() != 10 || text[2] != '/' || text[5] != '/')
            fail("a typed date is not shown as mm/dd/yyyy", input, text);
    } else if (c == 'D' && result.size() != 10) {
        fail("a date for display is not mm/dd/yyyy", input, result);
    } else if (c == 'N' && result.size() != 8) {
        fail("a stored date is not eight characters", input, result);
    }
    return 0;
}
