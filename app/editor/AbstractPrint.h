#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QFont;
class QPagedPaintDevice;

namespace quarnel {
class NAACCRLayout;
class Connection;
}

namespace quarnel::editor {

// One code of a field's cached pick list with its label, as printing reads it.
struct LabelledCode {
    std::string code;
    std::string label;
};

// Where the printed abstract takes its code labels from: the pick lists of
// table-prompted fields, and the label routines of the fields whose label
// needs a second value (histology with behaviour, county with state).
// The defaults give no label.
class PrintLabels {
public:
    virtual ~PrintLabels() = default;
    virtual std::vector<LabelledCode> pickList(int32_t /*itemNo*/) { return {}; }
    // `fieldName` in capitals; `second` the companion field's value as cut
    // from the record (empty for labels that need none).
    virtual std::string fieldLabel(const std::string& /*fieldName*/, const std::string& /*value*/,
                                   const std::string& /*second*/)
    {
        return {};
    }
};

// The label of `value` in a field's pick list: " (" label ")" of the entry
// whose code equals the value, or whose code reads as the same number; empty
// when the list has none.
std::string PickListLabel(const std::vector<LabelledCode>& list, const std::string& value);

// A text field's line broken for the print file: up to 80 characters as
// they stand; a longer line as its first 80 characters, then continuation
// lines indented past the line's first ":" carrying the rest, each followed
// by "-" where a word is cut. Every continuation line carries at least one
// character of the text, so a ":" at column 79 or later still ends.
std::vector<std::string> BreakPrintLine(const std::string& line);

// The print file's text of one abstract (CR LF line ends): the name and
// hospital header, a blank line, one labelled line per field that is not a
// text field ("***" for a blank value), then the text fields that hold
// text. `progress` gets the share of the fields done, in per cent.
std::string FormatAbstractText(const NAACCRLayout& layout, const std::string& record, PrintLabels& labels,
                               const std::function<void(int)>& progress = {});

// Reads abstract `absRefId` from the in-process store and writes its print file to
// `printFile` (replacing it whole). A missing abstract or any other failure
// throws.
void FormatAbstractForPrint(Connection& inProcessDb, const NAACCRLayout& layout, PrintLabels& labels,
                            int32_t absRefId, const std::filesystem::path& printFile,
                            const std::function<void(int)>& progress = {});

// The print file's own place: a file of the user's own temporary folder,
// never one in the program folder.
std::filesystem::path defaultPrintFilePath();

// Prints the print file on `device` (a printer; a PDF file is one too):
// the two header lines centred in the emphasised font on every page, the
// labelled values in two columns in the body font, 60 lines to a page with
// "Page n" centred at the foot of every page but the last. An empty file
// shows "Nothing to print.  Print cancelled."; a device that does not take
// the job shows "Default printer is not accepting the job.  Print
// cancelled."; both return false.
bool PrintAbstractFile(const std::filesystem::path& printFile, QPagedPaintDevice& device, const QFont& fontFamily,
                       const std::function<void(int)>& progress = {}, const std::function<int()>& currentProgress = {});

} // namespace quarnel::editor
