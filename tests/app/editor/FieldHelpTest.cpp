// The editor's help and printing as a registrar uses them in the program's
// main window: F1 and the value panel's help button on the selected field,
// and File > Print to a PDF file chosen in Printer Setup.
#include "AppSession.h"
#include "ContextHelp.h"
#include "EditorTestSupport.h"
#include "MessageBox.h"
#include "ProgramPrinter.h"
#include "TempDir.h"
#include "VexFlexGrid.h"
#include "frmHelp.h"
#include "frmMain.h"
#include "frmMainMDI.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

namespace fs = std::filesystem;
using test::pdfText;

// The printed abstract's labelled line of its AbsRefID.
bool printsAbsRefId(const std::string& text, int id)
{
    return std::regex_search(text, std::regex("Abstract Reference Number:\\s+" + std::to_string(id) + "\\b"));
}

class FieldHelpTest : public ::testing::Test, protected test::EditorMainWindow {
protected:
    void SetUp() override
    {
        shell::SetProgramHelpFile(session->gHelpFile);
        resume();
    }
    void TearDown() override
    {
        delete shell::HelpWindow();
        shell::SetProgramHelpFile("");
        shell::ProgramPrinter().setOutputFileName("");
        shell::setPrintDialogRunner({});
        shell::setPdfFileChooser({});
    }
    template <typename W = QWidget>
    W* control(const char* name)
    {
        return editor->findChild<W*>(name);
    }
    // The field of grid row `row` selected as by a click.
    void clickRow(int row)
    {
        auto* grid = control<grid::VexFlexGrid>("grdFieldValue");
        const int rowPixels = grid->RowHeight(0) / grid::FlexGrid::kTwipsPerPixel;
        const int x = grid->ColWidth(0) / grid::FlexGrid::kTwipsPerPixel + 10;
        QTest::mouseClick(grid->innerGrid()->viewport(), Qt::LeftButton, {},
                          QPoint(x, row * rowPixels + rowPixels / 2));
    }
    QString anchor() const { return shell::HelpWindow() ? shell::HelpWindow()->currentAnchor() : QString(); }
    QString topicOfSelectedField() { return "t" + QString::number(services.editorSession().gCurrentItemNo); }
};

TEST_F(FieldHelpTest, F1AndTheHelpButtonOpenTheSelectedFieldsTopic)
{
    auto* display = control<QComboBox>("cmbDisplay");
    display->setCurrentIndex(1);   // PATIENT
    emit display->activated(1);
    clickRow(1);
    ASSERT_EQ(services.editorSession().gCurrentFieldName, "LastName");
    const QString lastName = topicOfSelectedField();

    QTest::keyClick(control("txtValidationVal"), Qt::Key_F1);
    EXPECT_EQ(anchor(), lastName);
    for (const char* name : {"ValidationList", "cmdOk", "cmdFldCancel"}) {
        shell::ShowHelpTopic(1);
        QTest::keyClick(control(name), Qt::Key_F1);
        EXPECT_EQ(anchor(), lastName) << name;
    }
    shell::ShowHelpTopic(1);
    control<QPushButton>("cmdFldHelp")->click();
    EXPECT_EQ(anchor(), lastName);

    // Another field selected (Down in the value box): its own topic.
    QTest::keyClick(control("txtValidationVal"), Qt::Key_Down);
    ASSERT_NE(topicOfSelectedField(), lastName);
    QTest::keyClick(control("ValidationList"), Qt::Key_F1);
    EXPECT_EQ(anchor(), topicOfSelectedField());
    control<QPushButton>("cmdFldHelp")->click();
    EXPECT_EQ(anchor(), topicOfSelectedField());
    EXPECT_NE(shell::HelpWindow()->file().find(services.editorSession().gCurrentItemNo), nullptr);
}

TEST_F(FieldHelpTest, PrintingToAPdfFileChosenInPrinterSetupWritesTheAbstracts)
{
    quarnel::test::TempDir dir;
    const fs::path pdf = dir.path() / "abstracts.pdf";
    std::string title;
    shell::setPrintDialogRunner([&](QPrinter& printer, QWidget*, const char* t) {
        title = t;
        printer.setOutputFormat(QPrinter::PdfFormat);   // the dialog's file output
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    });
    main->action("mnuPrintSetup")->trigger();
    EXPECT_EQ(title, "Printer Setup");

    ScriptedMessageBox boxes;
    main->action("mnuPrintCurrent")->trigger();
    ASSERT_TRUE(fs::exists(pdf));
    // The AbsRefID of the abstract on screen.
    EXPECT_TRUE(printsAbsRefId(pdfText(pdf), 1001));
    EXPECT_TRUE(boxes.shown().empty());

    // Meanwhile another account that can write the folder has put a link
    // under the name, to a private file of the user's. The next print asks
    // for its file again (the dialog asks before it replaces one), and the
    // file it writes is the user's own: the link's target is not written.
    const fs::path privateFile = dir.path() / "private.txt";
    quarnel::test::writeFile(privateFile, "the user's own");
    fs::remove(pdf);
    fs::create_symlink(privateFile, pdf);
    std::vector<std::string> offered;
    shell::setPdfFileChooser([&](QWidget*, const std::string& proposed) {
        offered.push_back(proposed);
        return proposed;
    });
    // Every abstract, in the store's order: each job a file of its own beside
    // the chosen one, and every AbsRefID printed.
    main->action("mnuPrintAll")->trigger();
    EXPECT_EQ(offered, std::vector<std::string>{pdf.string()});
    EXPECT_FALSE(fs::is_symlink(pdf));
    EXPECT_TRUE(quarnel::test::readFile(privateFile) == "the user's own") << "the link's target was written";
    std::string printed;
    for (size_t i = 0; i < records.size(); ++i) {
        const fs::path file = i == 0 ? pdf : dir.path() / ("abstracts-" + std::to_string(i + 1) + ".pdf");
        ASSERT_TRUE(fs::exists(file)) << file;
        printed += pdfText(file);
    }
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(printsAbsRefId(printed, static_cast<int>(1001 + i))) << i;
    EXPECT_FALSE(fs::exists(dir.path() / ("abstracts-" + std::to_string(records.size() + 1) + ".pdf")));
}

} // namespace
} // namespace quarnel::editor
