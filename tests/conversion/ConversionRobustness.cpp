// Robustness run: converts many random and damaged files and records and
// checks that every call returns one of its results, that an output is
// either whole or absent, and that no file takes more than a second. Meant for a sanitizer build; not part of the
// default test run.

#include "Morvet.h"
#include "MorvetState.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// All records of a file share one length, but type, version and line end are drawn for each
// record, so one file can mix them. All choices come from the caller's generator, which makes a
// run repeatable from its seed.
std::string random_file(std::mt19937& random)
{
    static const char* const versions = "56789AB";
    static const char* const types = "ACIX";
    static const int lengths[] = {5966, 5967, 5968, 6694, 6696, 1916, 2644, 1525, 1946, 800, 1001, 7000, 7001};
    const int length = lengths[random() % (sizeof lengths / sizeof lengths[0])];
    const int records = 1 + static_cast<int>(random() % 4);
    std::string file;
    for (int r = 0; r < records; ++r) {
        std::string record(static_cast<size_t>(length), ' ');
        for (char& ch : record)
            ch = random() % 4 == 0 ? static_cast<char>(random() % 256) : static_cast<char>('0' + random() % 10);
        record[0] = types[random() % 4];
        if (record.size() > 18)
            record[18] = versions[random() % 7];
        // Values 0 and 3 both leave the record without a line end, so about half the records run
        // straight into the next one.
        const int ending = static_cast<int>(random() % 4);
        if (ending == 1)
            record += "\r\n";
        else if (ending == 2)
            record += "\n";
        file += record;
    }
    // Sometimes cut or grow the file by a few bytes.
    if (random() % 5 == 0 && !file.empty())
        file.resize(file.size() - 1 - random() % std::min<size_t>(file.size(), 10));
    // This is drawn independently of the cut above, so a file can lose up to ten bytes and then
    // gain up to nine others.
    if (random() % 7 == 0)
        file.append(random() % 10, 'Z');
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    // The first argument is the number of rounds and the second the seed; passing the same seed
    // again replays the same files and settings.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 4242u);
    // mkdtemp replaces the six X in place, so the string has to be writable, and the path may be
    // taken from it only after the call.
    std::string templ = (std::filesystem::temp_directory_path() / "morvet-robust-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        return 2;
    const std::filesystem::path dir = templ;
    const std::string in = (dir / "in.dat").string();
    const std::string out = (dir / "out.dat").string();
    int failures = 0;

    using ConvertFile = int32_t (*)(const char*, const char*);
    const ConvertFile converters[] = {convert_file_to_6, convert_file_to_7, convert_file_to_8, convert_file_to_9,
                                      convert_file_to_10};
    for (int round = 0; round < rounds; ++round) {
        const std::string content = random_file(random);
        {
            // The inner block closes the stream, which flushes the content to disk before the
            // converter opens the file.
            std::ofstream f(in, std::ios::binary | std::ios::trunc);
            f.write(content.data(), static_cast<std::streamsize>(content.size()));
        }
        // The previous round's output has to go first, or the existence check below would see the
        // old file and not what this call did.
        std::filesystem::remove(out);
        const int mode = static_cast<int>(random() % 3);
        if (mode == 0)
            set_output_size(0, 0, 'A');
        else
            set_output_size(static_cast<int32_t>(random() % 7000), static_cast<int32_t>(random() % 5), 'A');
        set_alternative_rules('A', static_cast<int32_t>(random() % 2));
        const auto started = std::chrono::steady_clock::now();
        const int32_t result = converters[random() % 5](in.c_str(), out.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (seconds > 1.0) {
            std::fprintf(stderr, "round %d: %.2f s\n", round, seconds);
            ++failures;
        }
        const bool exists = std::filesystem::exists(out);
        // A positive result must come with an output file, while zero and the negative codes down
        // to -6 must leave none behind.
        if (result < -6 || (result <= 0 && exists) || (result > 0 && !exists)) {
            std::fprintf(stderr, "round %d: result %d, output %s\n", round, result, exists ? "present" : "absent");
            ++failures;
        }
        // A positive result is the size of one output record in bytes, so the file must be an
        // exact multiple: with 6696, a file of 13392 bytes holds two records.
        if (result > 0 && std::filesystem::file_size(out) % static_cast<uintmax_t>(result) != 0) {
            std::fprintf(stderr, "round %d: output is not %d whole records\n", round, result);
            ++failures;
        }

        // Records straight through the record exports.
        std::string record(6694, ' ');
        // Unlike in the files, each byte here is drawn from all 256 values. Only the version
        // character is then set to a listed one.
        for (char& ch : record)
            ch = static_cast<char>(random() % 256);
        record[18] = "56789A"[random() % 6];
        using ConvertRecord = int32_t (*)(char*);
        const ConvertRecord records[] = {convert_record_to_6, convert_record_to_7, convert_record_to_8,
                                         convert_record_to_9, convert_record_to_10};
        const int32_t recordResult = records[random() % 5](record.data());
        // The record converters have a narrower range than the file converters: -4 to 1.
        if (recordResult < -4 || recordResult > 1) {
            std::fprintf(stderr, "round %d: record result %d\n", round, recordResult);
            ++failures;
        }
    }
    // With an error code passed in, remove_all doesn't throw, so a directory that can't be deleted
    // doesn't change the outcome of the run.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::printf("%d passed, %d failed\n", rounds - failures, failures);
    return failures == 0 ? 0 : 1;
}
