#pragma once

// Queries of the metafile's edit sets and of loaded sets, and the delivery of
// an edit's description and help texts, whole or word-wrapped for display.

#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

// Word-wraps `text` to lines of at most `width` characters, line breaks as
// carriage return and line feed. Text after a tab continues under the tab
// stop on wrapped lines; a word longer than a line is broken at the width.
// At most `limit` characters are produced.
std::string KZi_WordWrap(std::string_view text, int32_t width, std::size_t limit);

} // namespace ketrel
