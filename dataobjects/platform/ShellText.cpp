/*
 * Replaces and quotes text for display, for other tools and for shell commands. SQLQuote is two
 * passes of ReplaceVariant, and shellCommand joins the results of shellWord.
 */
#include "ShellText.h"

#include "VbHelpers.h"

namespace quarnel {

std::string StripNulls(const std::string& s)
{
    size_t nul = s.find('\0');
    return nul == std::string::npos ? s : s.substr(0, nul);
}

Variant ReplaceVariant(const Variant& text, const std::string& find, const std::string& replacement, int16_t compare)
{
    if (text.isNull())
        return text;
    std::string s = text.toText();
    // The search moves on by the length of the find text, so an empty one would never advance.
    if (find.empty())
        return Variant(s);
    const auto mode = compare == 0 ? vb::BinaryCompare : vb::TextCompare;
    std::string out;
    // Positions count from 1, with 0 for not found. Doubling the quote in "a'b" finds it at 2,
    // copies "a", goes on from 3 and ends with "a''b".
    int32_t from = 1;
    for (;;) {
        int32_t at = vb::InStr(from, s, find, mode);
        if (at == 0)
            break;
        out += s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(at - from));
        out += replacement;
        from = at + static_cast<int32_t>(find.size());
    }
    out += s.substr(static_cast<size_t>(from - 1));
    return Variant(out);
}

Variant SQLQuote(const Variant& text)
{
    Variant v = ReplaceVariant(text, "'", "''", 0);
    // This pass comes second because the apostrophes it inserts must not be doubled.
    return ReplaceVariant(v, "|", "' & chr(124) & '", 0);
}

std::string shellWord(const std::string& word)
{
    constexpr const char* kPlain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./+,:@%=";
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos)
        return word;
    if (word.find('\'') != std::string::npos && word.find_first_of("\"$`\\!") == std::string::npos)
        return "\"" + word + "\"";
    std::string quoted = "'";
    // Each quote closes the quoted part, adds an escaped quote and opens a new part; an empty word
    // comes out as two quotes.
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string shellCommand(const std::vector<std::string>& words)
{
    std::string command;
    for (const std::string& word : words)
        command += (command.empty() ? "" : " ") + shellWord(word);
    return command;
}

} // namespace quarnel
