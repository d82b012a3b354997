// The program's printer: the print set-up dialog's choice lasts, a PDF file
// is offered when the system has no printer, and the jobs of one command to
// a PDF file each get a file of their own.
#include "ProgramPrinter.h"
#include "ShellTestSupport.h"
#include "TempDir.h"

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

} // namespace
} // namespace quarnel::shell
