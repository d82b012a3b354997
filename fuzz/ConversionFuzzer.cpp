// Coverage-guided: the input is a bundle file converted to version 10 with
// the program's settings. A success must mean every record converted: the
// input holds exactly that many records, and the output that many records of
// the output length, each of version 10 and ending in CR LF. A failure
// leaves no output.

#include "Morvet.h"

#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {
std::unique_ptr<quarnel::test::TempDir> folder;
std::string input, output;
constexpr int32_t kOutputLength = 6696;

[[noreturn]] void fail(const char* what, int32_t result)
{
    std::fprintf(stderr, "%s (result %d)\n", what, result);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = std::make_unique<quarnel::test::TempDir>();
    input = (*folder / "bundle.dat").string();
    output = (*folder / "converted.dat").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    quarnel::test::writeFile(input, bytes);
    std::filesystem::remove(output);
    set_output_size(kOutputLength, 3, 'A');
    const int32_t result = convert_file_to_10(input.c_str(), output.c_str());
    if (result <= 0) {
        if (result < -6)
            fail("no such result", result);
        if (std::filesystem::exists(output))
            fail("a failed conversion left output", result);
        return 0;
    }
    if (bytes.size() % static_cast<size_t>(result) != 0)
        fail("the input does not hold the records counted", result);
    const std::string converted = quarnel::test::readFile(output);
    if (converted.size() != static_cast<size_t>(result) * kOutputLength)
        fail("the output does not hold every record", result);
    for (size_t at = 0; at < converted.size(); at += kOutputLength) {
        if (converted[at + 18] != 'A')
            fail("a record of the output is not of version 10", result);
        if (converted.compare(at + kOutputLength - 2, 2, "\r\n") != 0)
            fail("a record of the output does not end in CR LF", result);
    }
    std::filesystem::remove(output);
    return 0;
}
