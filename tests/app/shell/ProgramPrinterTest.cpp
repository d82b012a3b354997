// The program's printer: the print set-up dialog's choice lasts, a PDF file
// is offered when the system has no printer, and the jobs of one command to
// a PDF file each get a file of their own.
#include "ProgramPrinter.h"
#include "MessageBox.h"
#include "PlantedName.h"
#include "ShellTestSupport.h"
#include "TempDir.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QPageRanges>
#include <QPrinterInfo>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace quarnel::shell {
namespace {

class ProgramPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApplication(); }
    void TearDown() override
    {
        ProgramPrinter().setOutputFileName("");
        setPdfFileChooser({});
        setPrintDialogRunner({});
    }
    quarnel::test::TempDir dir;
};

TEST_F(ProgramPrinterTest, PrinterSetupKeepsTheChoiceMadeInTheDialog)
{
    const std::string pdf = (dir.path() / "setup.pdf").string();
    std::string title;
    setPrintDialogRunner([&](QPrinter& printer, QWidget*, const char* t) {
        title = t;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    EXPECT_TRUE(PrinterSetup(nullptr));
    EXPECT_EQ(title, "Printer Setup");
    EXPECT_EQ(ProgramPrinter().outputFileName().toStdString(), pdf);
    // With a file chosen the printer is ready; no file is asked for.
    setPdfFileChooser([](QWidget*, const std::string&) -> std::string { throw std::logic_error("asked"); });
    EXPECT_TRUE(ReadyToPrint(nullptr));

    setPrintDialogRunner([](QPrinter&, QWidget*, const char*) { return false; });   // cancelled
    EXPECT_FALSE(PrinterSetup(nullptr));
    EXPECT_EQ(ProgramPrinter().outputFileName().toStdString(), pdf);
}

TEST_F(ProgramPrinterTest, WithoutAPrinterAPdfFileIsOffered)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    std::vector<std::string> offered;
    std::string answer;
    setPdfFileChooser([&](QWidget*, const std::string& proposed) {
        offered.push_back(proposed);
        return answer;
    });
    EXPECT_FALSE(ReadyToPrint(nullptr));   // declined: nothing is printed
    EXPECT_TRUE(ProgramPrinter().outputFileName().isEmpty());
    answer = (dir.path() / "mine").string();
    EXPECT_TRUE(ReadyToPrint(nullptr));
    EXPECT_EQ(offered.size(), 2u);
    EXPECT_NE(offered[0].find("abstract.pdf"), std::string::npos);
    EXPECT_EQ(ProgramPrinter().outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(ProgramPrinter().outputFileName().toStdString(), answer + ".pdf");
}

bool drawPrinted(QPagedPaintDevice& device)
{
    QPainter painter(&device);
    painter.drawText(100, 100, "printed");
    return true;
}

// A PDF file is written by the job after the dialog that chose it; a later
// print command asks for its file again, proposing the one written, and
// prints nothing when the user declines.
TEST_F(ProgramPrinterTest, APrintAfterTheFileWasWrittenAsksForItsFileAgain)
{
    const std::string pdf = (dir.path() / "abs.pdf").string();
    setPrintDialogRunner([&](QPrinter& printer, QWidget*, const char*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    ASSERT_TRUE(PrinterSetup(nullptr));
    std::vector<std::string> offered;
    std::string answer;
    setPdfFileChooser([&](QWidget*, const std::string& proposed) {
        offered.push_back(proposed);
        return answer;
    });
    EXPECT_TRUE(ReadyToPrint(nullptr));
    EXPECT_TRUE(PrintOnProgramPrinter(drawPrinted));
    EXPECT_TRUE(offered.empty());

    EXPECT_FALSE(ReadyToPrint(nullptr));   // declined
    EXPECT_EQ(offered, std::vector<std::string>{pdf});
    EXPECT_FALSE(ReadyToPrint(nullptr)) << "still asked";
    answer = pdf;   // the dialog asked before replacing it
    EXPECT_TRUE(ReadyToPrint(nullptr));
    EXPECT_TRUE(ReadyToPrint(nullptr)) << "chosen, not yet written";
    EXPECT_EQ(offered.size(), 3u);

    // A job that prints nothing leaves the file as it was.
    const std::string before = quarnel::test::readFile(pdf);
    EXPECT_FALSE(PrintOnProgramPrinter([](QPagedPaintDevice&) { return false; }));
    EXPECT_EQ(quarnel::test::readFile(pdf), before);
}

// The file chosen may be in a folder another account can write, and hold
// what that account put there. The print replaces it with the user's own
// file, with the program's mode, and never writes through a link; a folder
// stops the print with a message that names the file.
TEST_F(ProgramPrinterTest, APrintFileNameTakenByAnotherAccountGetsTheUsersOwnFile)
{
    namespace fs = std::filesystem;
    using quarnel::test::Planted;
    const quarnel::test::ScopedUmask mask(007);
    bool skipped = false;
    for (const auto& c : quarnel::test::kPlantedCases) {
        SCOPED_TRACE(c.label);
        quarnel::test::TempDir folder;
        const auto planted = quarnel::test::PlantedName::plant(c.kind, folder / "abs.pdf");
        if (!planted) {
            skipped = true;
            continue;
        }
        QPrinter& printer = ProgramPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(planted->at().string()));
        if (c.kind == Planted::Folder) {
            try {
                PrintOnProgramPrinter(drawPrinted);
                ADD_FAILURE() << "printed into a folder";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(planted->at().string() + " could not be written"),
                          std::string::npos)
                    << e.what();
            }
            planted->expectUntouched();
            EXPECT_EQ(quarnel::test::folderEntries(folder.path()).size(), 2u) << "no temporary file is left";
            // A window's print command says so.
            ScriptedMessageBox boxes;
            PrintOnProgramPrinterOrSay(drawPrinted);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].title, "Print");
            continue;
        }
        EXPECT_TRUE(PrintOnProgramPrinter(drawPrinted));
        quarnel::test::expectOwnFile(planted->at(), 0660);
        EXPECT_EQ(quarnel::test::readFile(planted->at()).substr(0, 5), "%PDF-");
        planted->expectPrivateFileUntouched();
    }
    if (skipped)
        GTEST_SKIP() << "giving a file to another account needs root";
}

// The pages of a PDF file.
int pdfPages(const std::string& file)
{
    const std::string text = quarnel::test::readFile(file);
    int pages = 0;
    for (size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
        pages += text.compare(at, 12, "/Type /Pages") != 0;
    return pages;
}

// A report or help topic printed to a PDF file takes the pages chosen in the
// print dialog, as Qt's own printer does when it writes the file itself (a
// text's print takes the pages from the first chosen to the last).
TEST_F(ProgramPrinterTest, AWindowsTextPrintedToAFileTakesThePagesChosenInThePrintDialog)
{
    const std::string pdf = (dir.path() / "report.pdf").string();
    const std::string byQt = (dir.path() / "qt.pdf").string();
    QTextEdit window;
    QString lines;
    for (int i = 1; i <= 400; ++i)
        lines += QString("Line %1 of the report\n").arg(i);
    window.setPlainText(lines);
    const auto choose = [](QPrinter& printer, const std::string& file, QPrinter::PrintRange range,
                           const QPageRanges& pages) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file));
        printer.setPrintRange(range);
        printer.setPageRanges(pages);
    };
    // Pages of the file job, and of Qt's printer writing the file itself.
    const auto printed = [&](QPrinter::PrintRange range, const QPageRanges& pages) {
        setPrintDialogRunner([&](QPrinter& printer, QWidget*, const char*) {
            choose(printer, pdf, range, pages);
            return true;
        });
        EXPECT_TRUE(ChoosePrinterForPrint(nullptr));
        EXPECT_TRUE(PrintOnProgramPrinter([&](QPagedPaintDevice& device) {
            window.print(&device);
            return true;
        }));
        QPrinter qt(QPrinter::HighResolution);
        choose(qt, byQt, range, pages);
        window.print(&qt);
        return std::pair<int, int>(pdfPages(pdf), pdfPages(byQt));
    };
    const auto pagesOf = [](std::initializer_list<std::pair<int, int>> spans) {
        QPageRanges ranges;
        for (const auto& [from, to] : spans)
            ranges.addRange(from, to);
        return ranges;
    };
    const auto [all, allByQt] = printed(QPrinter::AllPages, {});
    ASSERT_GE(all, 5);
    EXPECT_EQ(all, allByQt);
    struct Case {
        const char* chosen;
        QPageRanges pages;
        int expected;   // 0: whatever Qt's printer writes
    };
    for (const Case& c : {Case{"pages 2 to 3", pagesOf({{2, 3}}), 2}, Case{"pages 3 to 99", pagesOf({{3, 99}}), all - 2},
                          Case{"pages 1 and 4", pagesOf({{1, 1}, {4, 4}}), 0}}) {
        const auto [file, byQt] = printed(QPrinter::PageRange, c.pages);
        if (c.expected) {
            EXPECT_EQ(file, c.expected) << c.chosen;
        }
        EXPECT_EQ(file, byQt) << c.chosen;
    }
    // All pages again: the range an earlier print chose is not kept.
    EXPECT_EQ(printed(QPrinter::AllPages, {}).first, all);
}

TEST(JobOutputFileTest, TheSecondAndLaterJobsGetNumberedFilesBesideTheChosenOne)
{
    struct Case {
        std::string chosen;
        int job;
        std::string expected;
    };
    for (const Case& c : {Case{"/tmp/out.pdf", 1, "/tmp/out.pdf"}, Case{"/tmp/out.pdf", 2, "/tmp/out-2.pdf"},
                          Case{"/tmp/a.b.pdf", 3, "/tmp/a.b-3.pdf"}, Case{"/tmp/noext", 2, "/tmp/noext-2"}})
        EXPECT_EQ(JobOutputFile(c.chosen, c.job), c.expected) << c.chosen << " " << c.job;
}

// In a folder another account can write, the names of the numbered files
// may be taken before the print: a link of that account's to one of the
// user's files, a file of its own, a folder. None is written; the next free
// number is, a file of the user's own that no other account may read.
TEST_F(ProgramPrinterTest, NumberedJobFilesAreMadeNewPassingOverNamesThatExist)
{
    namespace fs = std::filesystem;
    const quarnel::test::ScopedUmask mask(002);   // a umask that lets others read
    const std::string chosen = (dir.path() / "abs.pdf").string();
    // abs-2 to abs-4: a link, another account's file, a folder; abs-5: a
    // dangling link.
    std::vector<quarnel::test::PlantedName> planted;
    bool skipped = false;
    int k = 2;
    for (const auto& c : quarnel::test::kPlantedCases) {
        const std::string name = JobOutputFile(chosen, k++);
        if (auto p = quarnel::test::PlantedName::plant(c.kind, name)) {
            planted.push_back(*p);
        } else {
            quarnel::test::writeFile(name, "taken");
            skipped = true;
        }
    }
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "abs-5.pdf");

    int number = 2;
    const NumberedJobFile job = CreateNumberedJobFile(chosen, number);
    ASSERT_TRUE(job.file && job.file->isOpen());
    EXPECT_EQ(job.path, (dir.path() / "abs-6.pdf").string());
    EXPECT_EQ(number, 7);
    job.file->write("printed");
    job.file->close();
    quarnel::test::expectOwnFile(dir.path() / "abs-6.pdf", 0660, "printed");
    for (const quarnel::test::PlantedName& p : planted)
        p.expectUntouched();
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

    // With every name of a long run taken the print stops and says why.
    for (int n = 7; n < 7 + kNumberedJobTries; ++n)
        quarnel::test::writeFile(JobOutputFile(chosen, n), "");
    try {
        CreateNumberedJobFile(chosen, number);
        ADD_FAILURE() << "a file was made";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("abs-7.pdf to "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Choose another file name."), std::string::npos) << e.what();
    }
    if (skipped)
        GTEST_SKIP() << "giving a file to another account needs root";
}

} // namespace
} // namespace quarnel::shell
