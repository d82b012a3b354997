/*
 * Checks the printing side of the editor and the edit text window. The pieces are tested first:
 * breaking long lines and finding pick-list labels. Then a demo record goes from the in-process
 * database through FormatAbstractForPrint into a print file that is compared byte for byte with a
 * golden file, and print files are turned into PDFs whose text and page count are read back. The
 * print window tests set m_blnPrintAll or the abstract id first and then call Form_Activate, which
 * does the printing. The fixture shares one session, temporary folder and recorder of message
 * boxes within a test.
 */
#include "AbstractPrint.h"
#include "AppSession.h"
#include "EditorTestSupport.h"
#include "frmEditInfo.h"
#include "frmPrintFile.h"

#include "Connection.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "ProgramPrinter.h"
#include "RecordDisplay.h"
#include "TempDir.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quarnel::test::readFile;
using quarnel::test::sourceDir;
using quarnel::test::writeFile;

namespace quarnel::editor::test {
namespace {

// ---------------------------------------------------------------- text lines

struct BreakCase {
    // Printed when a case fails, since the loop reports the same source line for each case.
    const char* name;
    std::string line;
    // The parts in order, with the added hyphens and the indent of the continuation lines.
    std::vector<std::string> expected;
};

// A line is cut after 80 characters. The hyphen is added only when the next character is not a
// blank, and it comes on top of the 80, so a hyphenated part is 81 wide. Continuations are
// indented to one past the colon's 1-based column; without a colon that column counts as 0, which
// gives the indent of one blank.
TEST(BreakPrintLine, EightyCharactersStandAndLongerLinesContinuePastTheColon)
{
    const std::string label = "Remarks: ";   // ":" at 8: continuation lines indent 9 and carry 71
    // With the label this makes 9 + 71 + 80 = 160 characters: 80 go in the first part, 71 in the
    // second and the last 9 in the third.
    const std::string words = std::string(71, 'a') + std::string(80, 'b');
    const std::vector<BreakCase> cases = {
        {"exactly 80", std::string(80, 'x'), {std::string(80, 'x')}},
        {"81, cut inside a word", label + std::string(72, 'x'),
         {label + std::string(71, 'x') + "-", std::string(9, ' ') + "x"}},
        {"81, cut before a blank", label + std::string(71, 'x') + " ",
         {label + std::string(71, 'x'), std::string(9, ' ') + " "}},
        {"two continuation lines", label + words,
         {label + std::string(71, 'a') + "-", std::string(9, ' ') + std::string(71, 'b') + "-",
          std::string(9, ' ') + std::string(9, 'b')}},
        {"no colon", std::string(85, 'n'), {std::string(80, 'n') + "-", " " + std::string(5, 'n')}},
    };
    for (const BreakCase& c : cases)
        EXPECT_EQ(BreakPrintLine(c.line), c.expected) << c.name;
}

// With the colon this far right, 80 less the indent leaves 0, -1 and -6 characters for a
// continuation line. Each part must still carry at least one character of the line, or the
// breaking would not come to an end.
TEST(BreakPrintLine, AColonAtColumnSeventyNineOrLaterStillEnds)
{
    for (std::size_t colonColumn : {79u, 80u, 85u}) {
        // colonColumn is 1-based, so colonColumn - 1 letters stand before the colon. The lines are
        // 90, 91 and 96 long, all past the limit of 80.
        const std::string line = std::string(colonColumn - 1, 'd') + ": " + std::string(10, 'v');
        const std::vector<std::string> parts = BreakPrintLine(line);
        ASSERT_GE(parts.size(), 2u) << colonColumn;
        // Collects the text of the continuation lines without indent and added hyphens, so that it
        // can be joined to the first 80 characters and compared with the input.
        std::string carried;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            ASSERT_EQ(parts[i].substr(0, colonColumn + 1), std::string(colonColumn + 1, ' ')) << colonColumn;
            const std::string rest = parts[i].substr(colonColumn + 1);
            ASSERT_FALSE(rest.empty());
            // The input has no hyphen, so one at the end of a part that is not the last was added
            // by the break and is dropped.
            carried += rest.back() == '-' && i + 1 < parts.size() ? rest.substr(0, rest.size() - 1) : rest;
        }
        EXPECT_EQ(parts[0].substr(0, 80) + carried, line) << colonColumn;
    }
}

// ---------------------------------------------------------------- labels

TEST(PickListLabel, MatchesByCodeThenByNumber)
{
    const std::vector<LabelledCode> sex = {{"1", "Male"}, {"2", "Female"}, {"9", "Unknown"}};
    // For the value 0, the codes 00, X and B all read as zero. B has no label to give, so X, the
    // last one with a label, wins over the 00 that looks like the better match.
    const std::vector<LabelledCode> grades = {{"01", "Grade one"}, {"00", "Zero"}, {"X", "Not graded"}, {"B", ""}};
    struct Case {
        const std::vector<LabelledCode>* list;
        const char* value;
        const char* label;
    };
    // Needs a name because the cases keep a pointer to their list; the lists must outlive the
    // loop.
    const std::vector<LabelledCode> none;
    for (const Case& c : std::vector<Case>{
             {&sex, "2", " (Female)"},
             {&sex, " 2 ", " (Female)"},
             {&sex, "7", ""},
             {&grades, "1", " (Grade one)"},          // by number: 1 against 01
             {&grades, "0", " (Not graded)"},         // every code reading 0; the last labelled one
             {&grades, "X", " (Not graded)"},         // a value that is no number: only by code
             {&none, "1", ""},
         })
        EXPECT_EQ(PickListLabel(*c.list, c.value), c.label) << c.value;
}

// ---------------------------------------------------------------- print file

class AbstractPrintTest : public ::testing::Test {
protected:
    // Runs after the members are built but before the test body, so the application exists by the
    // time a test creates its fonts, printers and windows.
    void SetUp() override { shell::test::ensureApplication(); }

    shell::AppSession& s() { return fixture.session(); }
    const NAACCRLayout& layout() { return fixture.layout(); }

    // Returns a copy of the record with one field overwritten in place. The value is cut or
    // blank-filled to the field's length, so the fields behind it keep their columns: 123 in a
    // field of six becomes 123 and three blanks. The field must exist in the layout, as its index
    // is used unchecked.
    std::string recordWith(std::string record, const std::string& field, const std::string& value)
    {
        const int16_t i = layout().IndexByFieldName(field);
        std::string v = value.substr(0, static_cast<std::size_t>(layout().FieldLength(i)));
        v.resize(static_cast<std::size_t>(layout().FieldLength(i)), ' ');
        // FieldStart counts from 1, the string from 0.
        record.replace(static_cast<std::size_t>(layout().FieldStart(i) - 1), v.size(), v);
        return record;
    }

    // Gives the layout index of the first field of type X. Layout indexes start at 1, so 0 is free
    // to mean that there is none.
    int16_t firstTextField()
    {
        for (int16_t i = 1; i <= layout().FieldsCount(); ++i)
            if (layout().FieldType(i) == "X")
                return i;
        return 0;
    }

    // The qualified name is needed: a plain pdfText here would find this member and call itself.
    static std::string pdfText(const fs::path& pdf, int page) { return test::pdfText(pdf, page); }

    // Lets pdfinfo read the file and sed keep the number behind "Pages:". The result is -1 when
    // the pipe cannot be opened or no number comes out, which no expected page count matches.
    static int pdfPages(const fs::path& pdf)
    {
        const std::string cmd = "pdfinfo '" + pdf.string() + "' | sed -n 's/^Pages: *//p'";
        int pages = -1;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            // When pdfinfo fails, the pipe is empty and fscanf returns EOF instead of 1.
            if (fscanf(p, "%d", &pages) != 1)
                pages = -1;
            pclose(p);
        }
        return pages;
    }

    // Declared first and so destroyed last, after the recorder of message boxes and the temporary
    // folder.
    EditorFixture fixture;
    quarnel::test::TempDir dir;
    ScriptedMessageBox boxes;
    // The base labeller, for tests in which the wording of labels does not matter.
    PrintLabels labels;
};

// A labeller with one pick list and a county label that shows its state.
class DemoLabels : public PrintLabels {
public:
    // Only item 220 has a pick list. The empty list for other items leads to no label, as the
    // PickListLabel cases show.
    std::vector<LabelledCode> pickList(int32_t itemNo) override
    {
        if (itemNo == 220)
            return {{"1", "Male"}, {"2", "Female"}};
        return {};
    }
    // Puts its three arguments into the label, so the golden file also pins which name, value and
    // second value the formatter passes.
    std::string fieldLabel(const std::string& name, const std::string& value, const std::string& second) override
    {
        return " (" + name + " " + value + " in " + second + ")";
    }
};

// Formats one demo abstract with known values and compares the whole print file, line ends
// included.
TEST_F(AbstractPrintTest, PrintFileMatchesItsGoldenFile)
{
    std::vector<std::string> records = placeDemoBundle(s(), 1001);
    ASSERT_FALSE(records.empty());
    const int16_t text = firstTextField();
    ASSERT_GT(text, 0);
    std::string record = records.front();
    // recordWith cuts this text to the field's length, so the golden file holds only as much of it
    // as the layout allows.
    record = recordWith(record, layout().FieldName(text),
                        "Patient seen in the outpatient clinic for a routine follow-up; no evidence of disease. "
                        "Imaging of the chest unremarkable, blood counts within normal limits; next visit planned "
                        "in six months.");
    record = recordWith(record, "REPHOSP", "123");
    // The formatter is given an id and reads the abstract from the database, so the changed record
    // has to be stored before the call.
    s().gInProcessDB->execute("UPDATE tblProcessHeld SET Abstract = ? WHERE AbsRefID = 1001", {Variant(record)});

    DemoLabels demoLabels;
    const fs::path printFile = dir / "tmpFile.prn";
    std::vector<int> progress;
    FormatAbstractForPrint(*s().gInProcessDB, layout(), demoLabels, 1001, printFile,
                           [&progress](int p) { progress.push_back(p); });
    const std::string bytes = readFile(printFile);
    const fs::path golden = sourceDir() / "tests/app/editor/data/tmpFile.prn";
    // Setting this variable rewrites the golden file from the current output. The comparison below
    // then holds by itself, so the rewritten file has to be read before it is kept.
    if (std::getenv("QUARNEL_WRITE_GOLDEN"))
        writeFile(golden, bytes);
    EXPECT_EQ(bytes, readFile(golden));
    EXPECT_EQ(progress.back(), 100);
    // The record holds 123 followed by blanks; the printed line has six digits and ends in CR LF.
    EXPECT_NE(bytes.find("Hospital ID: 000123\r\n"), std::string::npos);

    // An id without an abstract is reported by an exception. This call also leaves out the
    // progress callback, which is optional.
    EXPECT_THROW(FormatAbstractForPrint(*s().gInProcessDB, layout(), labels, 99999, printFile), std::exception);
}

TEST_F(AbstractPrintTest, SeventyLinesPrintOnTwoPagesWithThePageNumberAtTheFootOfTheFirst)
{
    std::string file = "Name: DOE, JANE A\r\nHospital ID: 000123\r\n";
    // Starts at 3 because two header lines are already there, so the number in the text is the
    // line's number and "value 70" stands on the last line.
    for (int i = 3; i <= 70; ++i)
        file += "Field number " + std::to_string(i) + ": value " + std::to_string(i) + "\r\n";
    const fs::path printFile = dir / "tmpFile.prn";
    writeFile(printFile, file);

    PdfPrinter printer(dir.path());
    ASSERT_TRUE(printer.print(printFile, QFont("DejaVu Sans"), {}, {}));
    // The printer notes the path of each PDF it makes; one call to print gives one file, however
    // many pages it has.
    ASSERT_EQ(printer.files.size(), 1u);
    EXPECT_EQ(pdfPages(printer.files[0]), 2);
    const std::string first = pdfText(printer.files[0], 1), second = pdfText(printer.files[0], 2);
    EXPECT_NE(first.find("Page 1"), std::string::npos) << first;
    EXPECT_NE(first.find("Field number"), std::string::npos);
    // The second page repeats the header and carries no page number.
    EXPECT_NE(second.find("Name: DOE, JANE A"), std::string::npos) << second;
    // Finding the last line here shows that the repeated header pushed no line off the end.
    EXPECT_NE(second.find("value 70"), std::string::npos);
    EXPECT_EQ(second.find("Page 2"), std::string::npos);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AbstractPrintTest, EmptyPrintFileIsNotPrinted)
{
    const fs::path printFile = dir / "tmpFile.prn";
    // The file exists but has no bytes, so this covers empty content, not a missing file.
    writeFile(printFile, "");
    PdfPrinter printer(dir.path());
    EXPECT_FALSE(printer.print(printFile, QFont(), {}, {}));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Nothing to print.  Print cancelled.");
    EXPECT_EQ(boxes.shown()[0].title, "Print Abstract");
}

// ---------------------------------------------------------------- print window

TEST_F(AbstractPrintTest, PrintAllPrintsEveryInProcessAbstractAsAJobOfItsOwn)
{
    const std::vector<std::string> records = placeDemoBundle(s(), 1001);
    PdfPrinter printer(dir.path());
    frmPrintFile window(*s().gInProcessDB, layout(), labels, printer, "");
    // Has to be set before Form_Activate, which reads it to choose between all abstracts and the
    // one on screen.
    window.m_blnPrintAll = true;
    // Called directly, without showing the window; the printing is complete when it returns, so
    // the results can be checked at once.
    window.Form_Activate();
    EXPECT_EQ(printer.files.size(), records.size());
    // The print file is gone once printed, and its folder is the user's alone.
    EXPECT_FALSE(fs::exists(defaultPrintFilePath()));
    EXPECT_EQ(fs::status(defaultPrintFilePath().parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_TRUE(window.m_blnPrintAll);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(window.findChild<QPushButton*>("cmdClose")->text(), "&Close");
}

// Print All to a PDF file in a folder another account can write: names of
// the numbered files made there beforehand are passed over, never written.
TEST_F(AbstractPrintTest, PrintAllToAPdfFileWritesOnlyFilesItMadeNew)
{
    const std::vector<std::string> records = placeDemoBundle(s(), 1001);
    // With three abstracts the plain numbering would want abs.pdf, abs-2.pdf and abs-3.pdf, so
    // both names taken below are really met.
    ASSERT_GE(records.size(), 3u);
    const fs::path chosen = dir / "abs.pdf";
    writeFile(dir / "abs-2.pdf", "another account's file");
    writeFile(dir / "canary.txt", "the user's own");
    // Writing to abs-3.pdf through this link would overwrite canary.txt, which is why the content
    // of canary.txt is checked afterwards.
    fs::create_symlink(dir / "canary.txt", dir / "abs-3.pdf");
    // This printer is shared by the whole program, so the settings made here outlast the test
    // unless they are taken back.
    QPrinter& programPrinter = shell::ProgramPrinter();
    programPrinter.setOutputFormat(QPrinter::PdfFormat);
    programPrinter.setOutputFileName(QString::fromStdString(chosen.string()));
    // Clears the file name on every way out, also when an ASSERT returns early, so that later
    // printing does not aim at the folder removed with this test.
    struct Reset {
        ~Reset() { shell::ProgramPrinter().setOutputFileName(""); }
    } reset;

    DefaultPrinter printer;
    frmPrintFile window(*s().gInProcessDB, layout(), labels, printer, "");
    window.m_blnPrintAll = true;
    window.Form_Activate();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(readFile(dir / "abs-2.pdf"), "another account's file");
    EXPECT_EQ(readFile(dir / "canary.txt"), "the user's own");
    // abs.pdf, then abs-4.pdf on: one abstract each.
    std::vector<fs::path> printed{chosen};
    // With three abstracts the list becomes abs.pdf, abs-4.pdf and abs-5.pdf; the last number is
    // the count plus 2.
    for (size_t k = 4; printed.size() < records.size(); ++k)
        printed.push_back(dir / ("abs-" + std::to_string(k) + ".pdf"));
    for (const fs::path& f : printed)
        EXPECT_NE(pdfText(f, 1).find("Name:"), std::string::npos) << f;
    // The next free number, abs-6.pdf for three abstracts, must be unused: no job too many.
    EXPECT_FALSE(fs::exists(dir / ("abs-" + std::to_string(records.size() + 3) + ".pdf")));
}

TEST_F(AbstractPrintTest, PrintCurrentOfAnAbstractThatIsNotThereSaysSoAndClears)
{
    placeDemoBundle(s(), 1001);
    PdfPrinter printer(dir.path());
    // The first id is not a number; the second is one that no abstract has. Both must end in the
    // same way.
    for (const char* box : {"abc", "424242"}) {
        // The recorder lives as long as the test, so it is emptied to let each round expect
        // exactly one box.
        boxes.clear();
        frmPrintFile window(*s().gInProcessDB, layout(), labels, printer, box);
        window.m_blnPrintAll = false;
        window.Form_Activate();
        EXPECT_TRUE(printer.files.empty()) << box;
        EXPECT_EQ(window.result(), QDialog::Rejected);
        ASSERT_EQ(boxes.shown().size(), 1u) << box;
        EXPECT_EQ(boxes.shown()[0].title, "Print");
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
    }
    // Print current of the abstract on screen prints it.
    frmPrintFile window(*s().gInProcessDB, layout(), labels, printer, "1001");
    // The bundle holds several abstracts, yet one file results; the loop above left the printer's
    // list empty, so the count belongs to this call alone.
    window.Form_Activate();
    EXPECT_EQ(printer.files.size(), 1u);
}

// No bundle is placed here. Nothing to print still counts as Accepted, while a missing single
// abstract gives Rejected.
TEST_F(AbstractPrintTest, PrintAllOfAnEmptyStorePrintsNothing)
{
    PdfPrinter printer(dir.path());
    frmPrintFile window(*s().gInProcessDB, layout(), labels, printer, "");
    window.m_blnPrintAll = true;
    window.Form_Activate();
    EXPECT_TRUE(printer.files.empty());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

} // namespace
} // namespace quarnel::editor::test

namespace quarnel::editor::test {
namespace {

TEST(frmEditInfo, ShowsTheTextUnderItsCaptionAndFollowsTheWindowsSize)
{
    // There is no fixture here, so the test itself has to see to the application before it creates
    // a window.
    shell::test::ensureApplication();
    frmEditInfo window;
    window.ShowEditDescription("Sex (SEER)", "Sex must be 1, 2, 3, 4 or 9.\r\nLine two");
    auto* text = window.findChild<QPlainTextEdit*>("txtInfo");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(window.windowTitle(), "Edit Description - Sex (SEER)");
    EXPECT_TRUE(text->toPlainText().startsWith("Sex must be 1, 2, 3, 4 or 9."));
    // What the user sees is a fixed pitch: every character as wide as the
    // next. (Fontconfig does not mark every monospaced font fixed-pitch, so
    // the font's own flag says less than its advances.)
    const QFontMetrics metrics(text->font());
    // Narrow and wide characters alike are measured against M; in a proportional font the i or the
    // W would differ.
    for (const QChar c : QStringLiteral("il.,:| WMm0_#"))
        EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QLatin1Char('M')))
            << "the advance of '" << QString(c).toStdString() << "' in " << QFontInfo(text->font()).family().toStdString();
    EXPECT_FALSE(window.isModal());

    // What the user typed is replaced by the next text.
    text->setPlainText("typed");
    window.ShowEditHelp("Sex (SEER)", "Check the sex code.");
    EXPECT_EQ(window.windowTitle(), "Edit Help - Sex (SEER)");
    EXPECT_EQ(text->toPlainText(), "Check the sex code.");

    window.resize(500, 300);
    // The resize reaches the text box through events, so these must be handled before the sizes
    // are compared.
    QApplication::processEvents();
    EXPECT_EQ(text->size(), window.size());
    // A new text must bring a minimized window back, or the user would not see it.
    window.showMinimized();
    window.ShowEditHelp("Age", "Check the age.");
    EXPECT_FALSE(window.isMinimized());
}

} // namespace
} // namespace quarnel::editor::test
