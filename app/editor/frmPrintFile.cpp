/*
 * Prints abstracts from the in-process tables and shows the progress in a modal dialog. PrintRun
 * takes them one at a time: it formats an abstract into a file, hands the file to an
 * AbstractPrinter and removes it before the next. The dialog is the view that the run reports to;
 * it starts the run once shown and closes as accepted or rejected by its result. DefaultPrinter
 * prints on the program's printer or into files, PdfPrinter into numbered PDFs in one folder.
 */
#include "frmPrintFile.h"

#include "ComError.h"
#include "Connection.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "ProgramPrinter.h"
#include "WindowUtils.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <stdexcept>

namespace fs = std::filesystem;
using quarnel::vb::Trim;

namespace quarnel::editor {

// The output file name is read once, here; an empty name means that jobs go to a real printer.
DefaultPrinter::DefaultPrinter() : chosenFile_(shell::ProgramPrinter().outputFileName().toStdString()) {}

bool DefaultPrinter::print(const fs::path& printFile, const QFont& font, const std::function<void(int)>& progress,
                           const std::function<int()>& currentProgress)
{
    // Counted before anything can fail and kept for the life of the object. With a file chosen,
    // three abstracts give job 1 in that file and jobs 2 and 3 in numbered files of their own.
    ++jobs_;
    const auto draw = [&](QPagedPaintDevice& device) {
        return PrintAbstractFile(printFile, device, font, progress, currentProgress);
    };
    // The first job goes to the printer, or to the file chosen for it.
    if (chosenFile_.empty() || jobs_ == 1)
        return shell::PrintOnProgramPrinter(draw);
    // The next ones go into files made new beside it, written as the
    // printer would write them.
    const shell::NumberedJobFile job = shell::CreateNumberedJobFile(chosenFile_, nextNumber_);
    bool ok = false;
    {
        // The inner block ends the writer's life before the file it writes through is closed.
        QPdfWriter pdf(job.file.get());
        shell::SetUpLikeProgramPrinter(pdf);
        ok = draw(pdf);
    }
    // Closing flushes what is still buffered, so a write that fails only then is seen by the test
    // below.
    job.file->close();
    if (!ok || job.file->error() != QFileDevice::NoError) {
        // The file is this job's own, made new: what it holds is of no use.
        const std::string reason = job.file->errorString().toStdString();
        // The error code form does not throw, so a failed removal cannot hide the reason for the
        // write error.
        std::error_code ec;
        fs::remove(job.path, ec);
        // Drawing that failed is reported by the return value; drawing that succeeded into a file
        // that did not is raised as an error.
        if (ok)
            throw std::runtime_error("The file " + job.path + " could not be written: " + reason);
    }
    return ok;
}

bool PdfPrinter::print(const fs::path& printFile, const QFont& font, const std::function<void(int)>& progress,
                       const std::function<int()>& currentProgress)
{
    const fs::path out = folder_ / ("abstract-" + std::to_string(files.size() + 1) + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(out.string()));
    // Listed before printing, so the next job gets a new number even if this one fails: with two
    // files listed, the next is abstract-3.pdf.
    files.push_back(out);
    return PrintAbstractFile(printFile, printer, font, progress, currentProgress);
}

// ---------------------------------------------------------------- PrintRun

PrintRun::PrintRun(Connection& inProcessDb, const NAACCRLayout& layout, PrintLabels& labels, AbstractPrinter& printer,
                   PrintFileView& view, fs::path printFile)
    : db_(inProcessDb), layout_(layout), labels_(labels), printer_(printer), view_(view),
      printFile_(std::move(printFile))
{
}

namespace {

// Accepts blanks around the number but nothing else: " 42 " gives 42, while "42a", an empty text
// and a number too large for 32 bits all throw.
int32_t recordNumber(const std::string& text)
{
    const std::string t = Trim(text);
    int32_t id = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw std::runtime_error("The record number \"" + text + "\" is not an abstract's number.");
    return id;
}

std::string failureText(const std::exception& e)
{
    // A ComError carries its message in description(); other exceptions have it in what().
    const auto* com = dynamic_cast<const ComError*>(&e);
    return com ? com->description() : std::string(e.what());
}

} // namespace

// printAll works both ways: it selects all abstracts or the one numbered in the text, and is set
// to false on failure. The ids are collected before the loop, and an empty list prints nothing and
// returns true.
bool PrintRun::run(bool& printAll, const std::string& recordNumberText)
{
    widgets::BusyPointer busy;
    try {
        std::vector<int32_t> ids = inprocess::InProcessTables(db_).ids();
        if (!printAll)
            ids = {recordNumber(recordNumberText)};
        for (int32_t id : ids) {
            view_.setMessage("Formatting ...");
            FormatAbstractForPrint(db_, layout_, labels_, id, printFile_,
                                   [this](int percent) { view_.setProgress(percent); });
            // One bar serves both phases, so it goes back to 0 between formatting and printing.
            view_.setProgress(0);
            view_.setMessage("Sending to Printer ...");
            // The formatted abstract holds patient data: it lives only while printed.
            struct RemoveAfterPrinting {
                // Removal sits in a destructor so that it also happens when printing throws. The
                // error code form matters here, since throwing during unwinding would end the
                // program.
                const fs::path& file;
                ~RemoveAfterPrinting()
                {
                    std::error_code ec;
                    fs::remove(file, ec);
                }
            } removeAfterPrinting{printFile_};
            printer_.print(
                printFile_, view_.messageFont(), [this](int percent) { view_.setProgress(percent); },
                [this] { return view_.progress(); });
        }
        return true;
    } catch (const std::exception& e) {
        // Abstracts sent before the failure stay printed; the rest are not attempted.
        printAll = false;
        showMessageBox("The abstracts could not be printed: " + failureText(e), std::string("Print"), MsgButtons::OK,
                       MsgIcon::Stop);
        return false;
    }
}

// ---------------------------------------------------------------- frmPrintFile

frmPrintFile::frmPrintFile(Connection& inProcessDb, const NAACCRLayout& layout, PrintLabels& labels,
                           AbstractPrinter& printer, std::string recordNumberText, QWidget* parent)
    : QDialog(parent), recordNumberText_(std::move(recordNumberText))
{
    setObjectName("frmPrintFile");
    setWindowTitle("Print");
    setModal(true);
    auto* layoutBox = new QVBoxLayout(this);
    lblMsg_ = new QLabel(this);
    lblMsg_->setObjectName("lblMsg");
    // Plain text keeps QLabel from reading a message as markup.
    lblMsg_->setTextFormat(Qt::PlainText);
    pnlStatus_ = new QProgressBar(this);
    pnlStatus_->setObjectName("pnlStatus");
    pnlStatus_->setRange(0, 100);
    pnlStatus_->setValue(0);
    cmdClose_ = new QPushButton("&Close", this);
    cmdClose_->setObjectName("cmdClose");
    layoutBox->addWidget(lblMsg_);
    layoutBox->addWidget(pnlStatus_);
    layoutBox->addWidget(cmdClose_, 0, Qt::AlignRight);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 120);
    run_ = std::make_unique<PrintRun>(inProcessDb, layout, labels, printer, static_cast<PrintFileView&>(*this));
}

frmPrintFile::~frmPrintFile() = default;

void frmPrintFile::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The run starts from the event loop, after the dialog is up, because it blocks until done and
    // then closes the dialog. The flag keeps a second show from printing again.
    if (!activated_) {
        activated_ = true;
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
    }
}

void frmPrintFile::Form_Activate()
{
    // Set here too, so that a direct call before the dialog is shown does not lead to a second
    // run.
    activated_ = true;
    const bool ok = run_->run(m_blnPrintAll, recordNumberText_);
    ok ? accept() : reject();
}

void frmPrintFile::setMessage(const std::string& text)
{
    lblMsg_->setText(QString::fromLatin1(text.c_str()));
    // The run holds up the event loop, so the label is repainted from here. User input is held
    // back so that a click on Close cannot end the dialog in mid-run.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// QProgressBar ignores values outside its range, here 0 to 100.
void frmPrintFile::setProgress(int percent) { pnlStatus_->setValue(percent); }
int frmPrintFile::progress() const { return pnlStatus_->value(); }
QFont frmPrintFile::messageFont() const { return lblMsg_->font(); }

} // namespace quarnel::editor
