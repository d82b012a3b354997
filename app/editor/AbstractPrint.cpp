/*
 * Turns one stored abstract into a plain text file and lays such a file out on a paged device. The
 * two halves meet only in that file: FormatAbstractText writes two header lines, "label: value"
 * lines and indented continuation lines, and PrintAbstractFile tells them apart by their position,
 * their first colon and their leading spaces. A change to a line's shape therefore has to be made
 * on both sides. Code labels come from the caller's PrintLabels, and PrintPage holds the position,
 * font and page number while printing.
 */
#include "AbstractPrint.h"

#include "AtomicWrite.h"
#include "Connection.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "PrivateFolder.h"
#include "RecordDisplay.h"
#include "RecordFields.h"
#include "VbHelpers.h"

#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;
using quarnel::vb::Trim;
using quarnel::vb::Val;

namespace quarnel::editor {

// ---------------------------------------------------------------- labels

std::string PickListLabel(const std::vector<LabelledCode>& list, const std::string& value)
{
    // Works in passes, strictest last resort at the end; within a pass the last fitting entry
    // wins.
    if (list.empty())
        return {};
    const std::string trimmedValue = Trim(value);
    const double valueNumber = Val(value);
    const auto labelled = [](const LabelledCode& e) { return " (" + e.label + ")"; };
    std::string result;
    bool matched = false;
    for (const LabelledCode& e : list) {
        // A value that reads as 0 without being "0" itself, such as "00", may match here but gets
        // no label yet, since codes that are not numbers can read as 0 too.
        if (Trim(e.code) == trimmedValue || Val(e.code) == valueNumber) {
            matched = true;
            if ((trimmedValue == "0" || valueNumber != 0) && !Trim(e.label).empty())
                result = labelled(e);
        }
    }
    if (!result.empty() || !matched)
        return result;
    // Reached when something matched but gave no label. For "00" this pass looks for an entry
    // spelled "00"; only if that fails does the next one accept any labelled code that reads as 0.
    for (const LabelledCode& e : list)
        if (Trim(e.code) == trimmedValue && !Trim(e.label).empty())
            result = labelled(e);
    if (!result.empty())
        return result;
    for (const LabelledCode& e : list)
        if (Val(e.code) == valueNumber && !e.label.empty())
            result = labelled(e);
    return result;
}

// ---------------------------------------------------------------- print file

std::vector<std::string> BreakPrintLine(const std::string& line)
{
    constexpr std::size_t kWidth = 80;
    if (line.size() <= kWidth)
        return {line};
    // A piece gets its hyphen when the character after it is not a space; at the end of the line
    // there is none.
    const auto hyphenIfCut = [&line](std::size_t next) {
        return next < line.size() && line[next] != ' ' ? std::string("-") : std::string();
    };
    std::vector<std::string> out{line.substr(0, kWidth) + hyphenIfCut(kWidth)};
    const std::size_t colon = line.find(':');
    // p is the count of characters up to and including the first colon. With the colon at index
    // 10, p is 11, the indent 12 spaces and carry 68, so a continuation line fills 80 columns
    // before its hyphen.
    const std::size_t p = colon == std::string::npos ? 0 : colon + 1;
    // 79 - p characters a line, and never fewer than one.
    const std::size_t carry = p < 79 ? 79 - p : 1;
    for (std::size_t at = kWidth; at < line.size(); at += carry) {
        const std::size_t next = std::min(line.size(), at + carry);
        out.push_back(std::string(p + 1, ' ') + line.substr(at, carry) + hyphenIfCut(next));
    }
    return out;
}

namespace {

// Positions in the layout are 1-based. A start outside the record gives an empty string, and a
// record that ends inside the field gives the part it has.
std::string cut(const std::string& record, int32_t start, int32_t length)
{
    if (start < 1 || length < 1 || static_cast<std::size_t>(start - 1) >= record.size())
        return {};
    return record.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

std::string fieldByName(const NAACCRLayout& layout, const std::string& record, const std::string& name)
{
    // An index of 0 or less means the layout has no such field, which then reads as empty.
    const int16_t i = layout.IndexByFieldName(name);
    return i > 0 ? cut(record, layout.FieldStart(i), layout.FieldLength(i)) : std::string();
}

std::string fieldByItem(const NAACCRLayout& layout, const std::string& record, int16_t itemNo)
{
    const int16_t i = layout.IndexByNAACCRItemNo(itemNo);
    return i > 0 ? cut(record, layout.FieldStart(i), layout.FieldLength(i)) : std::string();
}

// The companion field whose value a label routine needs beside the field's own.
int16_t companionItem(const std::string& upperName)
{
    if (upperName == "HISTTYPEICDO2")
        return 430;
    if (upperName == "HISTTYPEICDO3")
        return 523;
    if (upperName == "DXCOUNTY")
        return 80;
    if (upperName == "CURRCOUNTY")
        return 1820;
    // Zero stands for "no companion"; hasFieldLabel and FormatAbstractText both test for it.
    return 0;
}

// A name given a companion above is labelled without being listed here; the names spelled out are
// those labelled from their own value alone.
bool hasFieldLabel(const std::string& upperName)
{
    return companionItem(upperName) != 0 || upperName == "PSITE" || upperName == "BPCODE" || upperName == "DTHPLACE";
}

} // namespace

std::string FormatAbstractText(const NAACCRLayout& layout, const std::string& record, PrintLabels& labels,
                               const std::function<void(int)>& progress)
{
    std::string out;
    const auto writeLine = [&out](const std::string& line) { out += line + "\r\n"; };
    writeLine("Name: " + Trim(fieldByName(layout, record, "LASTNAME")) + ", " +
              Trim(fieldByName(layout, record, "FIRSTNAME")) + " " + Trim(fieldByName(layout, record, "MIDDLENAME")));
    writeLine("Hospital ID: " + PadValue(Trim(fieldByName(layout, record, "REPHOSP")), "Y", 6));
    writeLine("");

    // Text fields are collected here and written after the loop, so they follow all other fields
    // while keeping their layout order among themselves.
    std::vector<std::string> textLines;
    const int16_t count = layout.FieldsCount();
    for (int16_t i = 1; i <= count; ++i) {
        const std::string type = layout.FieldType(i);
        const bool textField = type == "X";
        const std::string description = layout.FieldDescription(i);
        const std::string raw = cut(record, layout.FieldStart(i), layout.FieldLength(i));
        std::string line;
        // A blank text field is neither collected nor written, so it leaves no trace; any other
        // blank field still prints its "***".
        if (Trim(raw).empty()) {
            line = description + ": ***";
        } else {
            const std::string value = ShownFieldValue(raw, layout.FieldJustification(i), layout.FieldLength(i));
            line = description + ": " + value;
            if (type == "T") {
                line += PickListLabel(labels.pickList(layout.FieldNumber(i)), value);
            } else if (type == "F") {
                // PrintLabels::fieldLabel is promised names in capitals. The unsigned char
                // parameter matters, as toupper is undefined for negative char values.
                std::string name = layout.FieldName(i);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                if (hasFieldLabel(name)) {
                    const int16_t companion = companionItem(name);
                    line += labels.fieldLabel(name, value,
                                              companion ? fieldByItem(layout, record, companion) : std::string());
                }
            } else if (textField) {
                textLines.push_back(line);
            }
        }
        if (!textField)
            writeLine(line);
        // The share is rounded down: field 3 of 8 reports 37. The count cannot be zero inside the
        // loop.
        if (progress)
            progress(static_cast<int>(static_cast<long>(i) * 100 / count));
    }
    for (const std::string& line : textLines)
        for (const std::string& part : BreakPrintLine(line))
            writeLine(part);
    return out;
}

// The whole text is built before the file is touched, so a failure while reading or formatting
// leaves an earlier print file as it was.
void FormatAbstractForPrint(Connection& inProcessDb, const NAACCRLayout& layout, PrintLabels& labels,
                            int32_t absRefId, const fs::path& printFile, const std::function<void(int)>& progress)
{
    const Variant record = inprocess::InProcessTables(inProcessDb).abstractText(absRefId);
    if (record.isEmpty() || record.isNull())
        throw std::runtime_error("The abstract " + std::to_string(absRefId) + " is not in the in-process store.");
    fs::create_directories(printFile.parent_path());
    writeFileAtomically(printFile, FormatAbstractText(layout, record.concatText(), labels, progress));
}

// The name is fixed, so a later print in the same folder replaces the file.
fs::path defaultPrintFilePath()
{
    // A folder checked to be the user's own and closed to others.
    return privateRunFolder() / "tmpFile.prn";
}

// ---------------------------------------------------------------- printing

namespace {

constexpr const char* kPrintTitle = "Print Abstract";

// The printer as the print routine drives it: a current position, lines
// printed one under the other, text placed at print columns or centred.
class PrintPage {
public:
    // Keeps references only, so painter and device must outlive the page. The painter must already
    // be active, because the font and metrics calls go straight to it.
    PrintPage(QPainter& painter, QPagedPaintDevice& device) : p_(painter), device_(device) {}

    void setFont(int size, bool emphasis)
    {
        font_.setPointSize(size);
        font_.setBold(emphasis);
        font_.setUnderline(emphasis);
        p_.setFont(font_);
    }
    // Only notes the family; it reaches the painter with the next setFont or emphasise.
    void setFamily(const QString& family) { font_.setFamily(family); }
    // Keeps the current size, so a line emphasised in the body stays at 10 points.
    void emphasise()
    {
        font_.setBold(true);
        font_.setUnderline(true);
        p_.setFont(font_);
    }

    // Measured in the current font, so the font has to be set before the space is added.
    void emptyLines(int n) { y_ += n * p_.fontMetrics().height(); }
    // Text centred on the printable width; `measured` the part whose width centres it.
    void centred(const std::string& text, const std::string& measured)
    {
        const int width = p_.fontMetrics().horizontalAdvance(QString::fromLatin1(measured.c_str()));
        // Half the width is rounded, halves upwards: a text 301 wide on a viewport of 4000 starts
        // at 2000 - 151 = 1849.
        const int x = p_.viewport().width() / 2 - static_cast<int>(std::lround(width / 2.0));
        draw(x, text);
        newLine();
    }
    void centred(const std::string& text) { centred(text, text); }
    // Two texts on one line, each at a print column (1-based).
    void columns(int column1, const std::string& a, int column2, const std::string& b)
    {
        // An empty text is not drawn but the line still advances, which is how blank lines are
        // printed.
        if (!a.empty())
            draw(columnX(column1), a);
        if (!b.empty())
            draw(columnX(column2), b);
        newLine();
    }
    // Moves the position to the top and counts the page before asking the device; on false the
    // caller must stop printing.
    bool newPage()
    {
        y_ = 0;
        ++page_;
        return device_.newPage();
    }
    int page() const { return page_; }

private:
    // Column 40 lies 39 average character widths from the left, so the columns line up whatever
    // the widths of the letters before them.
    int columnX(int column) const { return (column - 1) * p_.fontMetrics().averageCharWidth(); }
    void draw(int x, const std::string& text)
    {
        // y_ is the top of the line while drawText wants the baseline, hence the ascent. Each byte
        // is read as one Latin-1 character.
        p_.drawText(x, y_ + p_.fontMetrics().ascent(), QString::fromLatin1(text.data(), static_cast<int>(text.size())));
    }
    void newLine() { y_ += p_.fontMetrics().height(); }

    QPainter& p_;
    QPagedPaintDevice& device_;
    QFont font_;
    // Top of the next line to print, in the painter's units.
    int y_ = 0;
    int page_ = 1;
};

// Accepts CR LF and bare LF ends. Blank lines are kept, but a closing line end adds no extra one:
// "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> fileLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

} // namespace

bool PrintAbstractFile(const fs::path& printFile, QPagedPaintDevice& device, const QFont& fontFamily,
                       const std::function<void(int)>& progress, const std::function<int()>& currentProgress)
{
    std::string bytes;
    {
        // A file that cannot be opened leaves bytes empty and so ends in the same message as an
        // empty one.
        std::ifstream in(printFile, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        bytes = all.str();
    }
    if (bytes.empty()) {
        showMessageBox("Nothing to print.  Print cancelled.", std::string(kPrintTitle), MsgButtons::OK, MsgIcon::Stop);
        return false;
    }
    // Shared answer to a device that fails at the start, at a new page or at the end. Leaving the
    // function then destroys the painter, which ends any painting still active.
    const auto refuse = [] {
        showMessageBox("Default printer is not accepting the job.  Print cancelled.", std::string(kPrintTitle),
                       MsgButtons::OK, MsgIcon::Stop);
        return false;
    };
    QPainter painter;
    if (!painter.begin(&device))
        return refuse();
    PrintPage page(painter, device);
    page.setFamily(fontFamily.family());
    page.setFont(12, true);

    const std::vector<std::string> lines = fileLines(bytes);
    int linesOnPage = 0, headersSeen = 0;
    std::string header1, header2;
    std::size_t done = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Tested before a line is printed. The first page counts 4 for its headers and the two
        // lines above them, leaving 56 body lines; a continued page starts at 6 and takes 54. The
        // foot is not counted.
        if (linesOnPage > 59) {
            page.emptyLines(2);
            // Only "Page " is measured, so the word keeps its place however many digits follow.
            page.centred("Page " + std::to_string(page.page()), "Page ");
            if (!page.newPage())
                return refuse();
            page.emptyLines(2);
            page.centred(header1);
            page.centred(header2);
            page.emptyLines(2);
            linesOnPage = 6;
        }
        const std::string& line = lines[n];
        ++linesOnPage;
        // The first two lines of an abstract are its headers whatever they contain; they are kept
        // for repeating at page breaks.
        if (headersSeen < 2) {
            ++headersSeen;
            if (headersSeen == 1) {
                page.setFont(12, true);
                page.emptyLines(2);
                linesOnPage += 2;
                header1 = line;
                page.centred(line);
            } else {
                header2 = line;
                page.centred(line);
                page.setFont(10, false);
            }
        } else if (line.find("END OF ABSTRACT") != std::string::npos) {
            // Starts over, so the next two lines become the headers of another abstract on a page
            // of its own. No page is opened after the last line, while the page number runs on.
            headersSeen = 0;
            linesOnPage = 0;
            page.emphasise();
            page.centred(line);
            if (n + 1 < lines.size() && !page.newPage())
                return refuse();
        } else if (line.rfind("   ", 0) != 0) {
            // "Sex: 1" splits into "Sex:" at column 5 and "1" at column 40, passing over the space
            // after the colon. The length test is needed because substr throws past the end;
            // likewise the empty line is handled before substr(1).
            const std::size_t colon = line.find(':');
            if (line.empty())
                page.columns(5, "", 40, "");
            else if (colon == std::string::npos)
                page.columns(5, "", 40, line.substr(1));
            else
                page.columns(5, Trim(line.substr(0, colon + 1)), 40,
                             colon + 2 < line.size() ? line.substr(colon + 2) : std::string());
        } else {
            // Three leading spaces mark a continuation, set under the values with its indent
            // removed.
            page.columns(40, Trim(line), 40, "");
        }
        // Adds 2 for the CR LF that fileLines took off. A last line without one would pass 100 per
        // cent, hence the cap below. Reporting stops once currentProgress gives 100.
        done += line.size() + 2;
        if (progress && (!currentProgress || currentProgress() < 100))
            progress(static_cast<int>(std::min<std::size_t>(100, done * 100 / bytes.size())));
    }
    if (!painter.end())
        return refuse();
    return true;
}

} // namespace quarnel::editor
