/*
 * Writes one bundle file of demo records per layout version into the raw folder of the
 * installation being made. Each demo record is taken as it stands for version 10, or laid out in
 * the older columns, then filtered by record type and version. What is left is joined into one
 * text and written plain or as the member of a zip archive, as the table of bundles says.
 */
#include "DemoBundles.h"

#include "DemoRecords.h"
#include "RecordConverter9To10.h"
#include "ShellInstallation.h"

#include <zip.h>


namespace quarnel::setup {

namespace fs = std::filesystem;

namespace {

constexpr size_t kOldRecordLength = 5966;
constexpr size_t kVersionColumn = 19;

// A version 10 record laid out as version 9: the copied columns of the
// conversion's column map, read backwards.
std::string olderRecord(const std::string& v10, char version)
{
    std::string old(kOldRecordLength, ' ');
    for (size_t i = 0; i < morvet::column_map_size(); ++i) {
        const morvet::ColumnMapRow row = morvet::column_map_row(i);
        if (row.kind != morvet::ColumnMapRow::Copy)
            continue;
        // Columns count from 1 and include both ends: first 10 and last 12 give a width of 3 at
        // offset 9.
        const size_t width = static_cast<size_t>(row.last - row.first + 1);
        const size_t from = static_cast<size_t>(row.from - 1);
        const size_t to = static_cast<size_t>(row.first - 1);
        // A row that reaches past either record is skipped whole; a source cut short would make
        // replace put in fewer characters and shift the columns after it.
        if (from + width <= old.size() && to + width <= v10.size())
            old.replace(from, width, v10, to, width);
    }
    // Set after the copies, so that these two win over what the map brought; an older record
    // therefore passes the filter of demoBundleFileRecords.
    old[0] = 'A';
    old[kVersionColumn - 1] = version;
    return old;
}

std::string bundleText(const std::vector<std::string>& records, bool lineEnds)
{
    std::string text;
    for (const std::string& r : records) {
        text += r;
        if (lineEnds)
            text += "\r\n";
    }
    return text;
}

void writeZip(const fs::path& file, const std::string& member, const std::string& bytes)
{
    int err = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (archive == nullptr)
        throw InstallError("cannot create the zip archive " + file.string());
    // The 0 leaves the buffer with the caller, and libzip reads it only in zip_close, so bytes
    // must live until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    // A successful zip_file_add takes the source over; only after a failed one is it freed here.
    if (source == nullptr || zip_file_add(archive, member.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        if (source != nullptr)
            zip_source_free(source);
        zip_discard(archive);
        throw InstallError("cannot add " + member + " to " + file.string());
    }
    if (zip_close(archive) != 0) {
        // The message belongs to the archive, so it is copied before zip_discard frees it.
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw InstallError("cannot write the zip archive " + file.string() + ": " + why);
    }
}

} // namespace

const std::vector<DemoBundle>& demoBundles()
{
    static const std::vector<DemoBundle> bundles = {
        {'6', "DEMO06.TXT", "", false},
        {'7', "DEMO07.ZIP", "DEMO07.TXT", true},
        {'8', "DEMO08.TXT", "", true},
        {'9', "DEMO09.TXT", "", true},
        {'A', "DEMO10.TXT", "", true},
    };
    return bundles;
}

std::vector<std::string> demoBundleRecords(char version)
{
    std::vector<std::string> records;
    for (const demo::DemoRecord& r : demo::demoRecords())
        records.push_back(version == 'A' ? r.text : olderRecord(r.text, version));
    return records;
}

std::vector<std::string> demoBundleFileRecords(char version)
{
    std::vector<std::string> records = demoBundleRecords(version);
    std::erase_if(records, [version](const std::string& r) {
        // The length test comes first, since the other two index into the record.
        return r.size() < kVersionColumn || r[0] != 'A' || r[kVersionColumn - 1] != version;
    });
    return records;
}

void writeDemoBundles(const InstallPaths& paths)
{
    const fs::path raw = paths.workPath(kRawFolder);
    fs::create_directories(raw);
    for (const DemoBundle& b : demoBundles()) {
        const std::string text = bundleText(demoBundleFileRecords(b.version), b.lineEnds);
        if (b.memberName.empty())
            writeNewFile(raw / b.fileName, text);
        else
            writeZip(raw / b.fileName, b.memberName, text);
    }
}

} // namespace quarnel::setup
