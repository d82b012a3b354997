// The program's printer: the print set-up dialog's choice lasts, a PDF file
// is offered when the system has no printer, and the jobs of one command to
// a PDF file each get a file of their own.
#include "ProgramPrinter.h"
#include "ShellTestSupport.h"
#include "TempDir.h"

#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>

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
// may be taken before the print: a file of that account, or a link of its
// to one of the user's files. Neither is written; the next free number is.
TEST_F(ProgramPrinterTest, NumberedJobFilesAreMadeNewPassingOverNamesThatExist)
{
    namespace fs = std::filesystem;
    const std::string chosen = (dir.path() / "abs.pdf").string();
    quarnel::test::writeFile(dir.path() / "abs-2.pdf", "another account's file");
    const fs::path canary = dir.path() / "canary.txt";
    quarnel::test::writeFile(canary, "the user's own");
    fs::create_symlink(canary, dir.path() / "abs-3.pdf");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "abs-4.pdf");   // a dangling link

    int number = 2;
    const NumberedJobFile job = CreateNumberedJobFile(chosen, number);
    ASSERT_TRUE(job.file && job.file->isOpen());
    EXPECT_EQ(job.path, (dir.path() / "abs-5.pdf").string());
    EXPECT_EQ(number, 6);
    job.file->write("printed");
    job.file->close();
    EXPECT_EQ(quarnel::test::readFile(dir.path() / "abs-5.pdf"), "printed");
    EXPECT_EQ(quarnel::test::readFile(dir.path() / "abs-2.pdf"), "another account's file");
    EXPECT_EQ(quarnel::test::readFile(canary), "the user's own");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

    // With every name of a long run taken the print stops and says why.
    for (int k = 6; k < 6 + kNumberedJobTries; ++k)
        quarnel::test::writeFile(JobOutputFile(chosen, k), "");
    try {
        CreateNumberedJobFile(chosen, number);
        ADD_FAILURE() << "a file was made";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("abs-6.pdf to "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Choose another file name."), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace quarnel::shell
