// Coverage-guided: the staging stand-in's exports as the program calls them.
// The input up to its first NUL fills the staging record's input fields; the
// record is staged. Each later group of five bytes makes one call of a schema
// table export: which call, schema, table, row or note, column, and the
// buffer's capacity. Every text call must keep to the capacity, end its text
// with a NUL, and leave the empty text when it fails.

#include "CStage.h"
#include "CStageRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Calls `call` with a buffer of `capacity` inside guard bytes, and checks it.
template <typename Call>
void withBuffer(int32_t capacity, Call call)
{
    constexpr size_t kGuard = 16;
    std::vector<char> bytes(static_cast<size_t>(std::max(capacity, 0)) + 2 * kGuard, '\x7f');
    char* buffer = bytes.data() + kGuard;
    const int32_t result = call(buffer, capacity);
    for (size_t i = 0; i < kGuard; ++i)
        if (bytes[i] != '\x7f' || bytes[bytes.size() - 1 - i] != '\x7f')
            fail("a text call wrote outside its buffer");
    if (capacity < 1)
        return;
    const void* nul = std::memchr(buffer, '\0', static_cast<size_t>(capacity));
    if (nul == nullptr)
        fail("a text call left its text without a NUL");
    if (result == -1 && buffer[0] != '\0')
        fail("a failed text call left a text");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = std::min(input.find('\0'), input.size());
    std::vector<char> record(cstage::kRecordSize, '\0');
    std::memcpy(record.data(), input.data(), std::min(nul, cstage::kReturnCodeOffset));
    CStage_VB_calculate(record.data());
    if (std::memchr(record.data() + cstage::kMessageOffset, '\0', cstage::kMessageSize) == nullptr)
        fail("the staging message has no NUL");
    const std::string site(record.data() + 4, 5), histology(record.data(), 4);
    const int32_t selected = CStage_VB_get_schema_number(site.c_str(), histology.c_str());

    for (size_t at = nul + 1; at + 5 <= input.size(); at += 5) {
        const auto b = [&](size_t i) { return static_cast<uint8_t>(input[at + i]); };
        const int32_t schema = b(1) == 0 ? selected : static_cast<int32_t>(b(1)) - 100;
        const int32_t table = static_cast<int32_t>(b(2) % 16) - 1;
        const int32_t row = static_cast<int32_t>(b(3)) - 2;
        const int32_t column = static_cast<int32_t>(b(4) % 8) - 1;
        const int32_t capacity = static_cast<int32_t>(b(4) >> 3) - 1;
        switch (b(0) % 10) {
        case 0: withBuffer(capacity, [](char* p, int32_t c) { return CStage_VB_get_version(p, c); }); break;
        case 1: withBuffer(capacity, [&](char* p, int32_t c) { return CStage_VB_get_schema_name(schema, p, c); }); break;
        case 2: CStage_VB_get_number_of_rows(schema, table); break;
        case 3: withBuffer(capacity, [&](char* p, int32_t c) { return CStage_VB_get_table_pattern(schema, table, p, c); }); break;
        case 4:
            withBuffer(capacity, [&](char* p, int32_t c) {
                return CStage_VB_get_code_string(schema, table, row, column, p, c);
            });
            break;
        case 5:
            withBuffer(capacity, [&](char* p, int32_t c) {
                return CStage_VB_get_description_string(schema, table, row, p, c);
            });
            break;
        case 6: CStage_VB_get_number_of_notes(schema, table); break;
        case 7: withBuffer(capacity, [&](char* p, int32_t c) { return CStage_VB_get_table_note(schema, table, row, p, c); }); break;
        case 8: CStage_VB_get_number_of_footnotes(schema, table); break;
        default:
            withBuffer(capacity, [&](char* p, int32_t c) { return CStage_VB_get_table_footnote(schema, table, row, p, c); });
        }
    }
    return 0;
}
