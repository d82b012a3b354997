// quarnel-demorecords RECORDS EXPECTATIONS [--count N] [--today YYYYMMDD] [--bundle]
//
// Writes demo version 10 records (one per line) and, beside them, which demo
// edits each record fails or warns on. --bundle leaves out the records whose
// record type or layout version is wrong on purpose, so that RECORDS is a
// bundle a take-in accepts. Exit status: 0 done, 1 a file could not be
// written, 2 wrong command line.

#include "DemoRecords.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: quarnel-demorecords RECORDS EXPECTATIONS [--count N] [--today YYYYMMDD] [--bundle]\n");
    return 2;
}

bool wholeNumber(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv)
{
    std::string records, expectations;
    quarnel::demo::DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long long n = 0;
        if (arg == "--count" && i + 1 < argc) {
            if (!wholeNumber(argv[++i], 1, 10'000'000, n))
                return usage();
            options.count = static_cast<std::size_t>(n);
        } else if (arg == "--today" && i + 1 < argc) {
            if (!wholeNumber(argv[++i], 18000101, 99991231, n))
                return usage();
            options.today = static_cast<int32_t>(n);
        } else if (arg == "--bundle") {
            options.bundle = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (records.empty()) {
            records = arg;
        } else if (expectations.empty()) {
            expectations = arg;
        } else {
            return usage();
        }
    }
    if (records.empty() || expectations.empty())
        return usage();
    try {
        quarnel::demo::writeDemoFiles(records, expectations, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnel-demorecords: %s\n", e.what());
        return 1;
    }
    return 0;
}
