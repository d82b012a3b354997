#pragma once

// Demo version 10 records with a known mix of errors: each record says which
// edits of the demo edit set (setup/edits/demo-edits.txt) it fails and which
// warn, so that tests and the demo installation can check exact results.
//
// Every record starts from one clean abstract (it passes every demo edit)
// and changes a few fields; field positions come from the version 10 field
// description, so the records agree with the control table and the
// metafile's record layout. Names, numbers and addresses are invented.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::demo {

struct DemoRecord {
    std::string label;                      // what is wrong, in words
    std::string text;                       // the whole record (record type A, 6694 characters)
    std::vector<std::string> failingEdits;  // names of the edits it fails, in the set's order
    std::vector<std::string> warningEdits;  // names of the edits that warn on it
};

struct DemoOptions {
    // Today as YYYYMMDD: one record is diagnosed a year from now, which the
    // edits must find in the future. 0 takes the system's date.
    int32_t today = 0;
    // How many records: 0 gives the mix once; more repeats the mix, each
    // copy with its own patient number.
    std::size_t count = 0;
    // A bundle a take-in accepts: the mix without the records whose record
    // type or layout version is wrong on purpose (a bundle holds one type and
    // one version, so one of them refuses the whole file).
    bool bundle = false;
};

// The edit names of the demo set, in run order.
const std::vector<std::string>& demoEditNames();

std::vector<DemoRecord> demoRecords(const DemoOptions& options = {});
// The same records handed over one at a time as they are made (numbered
// from 1), so that any number of them can be written without holding them.
void eachDemoRecord(const DemoOptions& options, const std::function<void(std::size_t, const DemoRecord&)>& take);

// One record per line, each ended by a line feed.
std::string recordsFileText(const std::vector<DemoRecord>& records);
// One line per record: its number from 1, a tab, the label, a tab, the
// failing edits separated by "; ", a tab, the warning edits likewise.
std::string expectationsText(const std::vector<DemoRecord>& records);

// Writes both files (each under a temporary name, then renamed), each
// record as it is made.
void writeDemoFiles(const std::filesystem::path& recordsPath, const std::filesystem::path& expectationsPath,
                    const DemoOptions& options = {});

} // namespace quarnel::demo
