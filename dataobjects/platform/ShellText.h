#pragma once

#include "PlatformApi.h"
#include "Variant.h"

#include <cstdint>
#include <string>
#include <vector>

// Text helpers shared by the program, the edits interface objects and the
// bundle engine.
namespace quarnel {

// The text cut before its first NUL; the whole text when it holds none.
QUARNEL_PLATFORM_API std::string StripNulls(const std::string& s);

// Every occurrence of `find` replaced, searching left to right and going on
// just after each inserted replacement (so a replacement that contains the
// find text is not replaced again). compare 0: letter case significant;
// 1: letter case ignored. Null stays Null; an empty find text changes nothing.
QUARNEL_PLATFORM_API Variant ReplaceVariant(const Variant& text, const std::string& find, const std::string& replacement,
                                            int16_t compare);

// Apostrophes doubled, then every "|" replaced by "' & chr(124) & '"; Null
// stays Null. A text helper for display and for texts that other tools read;
// statements of this system never embed a value this way but bind it.
QUARNEL_PLATFORM_API Variant SQLQuote(const Variant& text);

// `word` as one word of a shell command a box tells someone to type: as it
// stands when nothing in it means anything to the shell, else in quotes
// (double ones around a word with single quotes and nothing a shell reads
// inside double quotes; else single ones, a quote in it written '\'').
QUARNEL_PLATFORM_API std::string shellWord(const std::string& word);

// A command a box tells someone to type: `words`, each a shellWord, one
// blank between them.
QUARNEL_PLATFORM_API std::string shellCommand(const std::vector<std::string>& words);

} // namespace quarnel
