#include "ProgramPrinter.h"

#include "AtomicWrite.h"
#include "MessageBox.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIODevice>
#include <QPageRanges>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace quarnel::shell {

namespace {

std::string qtPdfFileDialog(QWidget* parent, const std::string& proposed)
{
    return QFileDialog::getSaveFileName(parent, "Print to PDF File", QString::fromStdString(proposed),
                                        "PDF files (*.pdf)")
        .toStdString();
}

bool qtPrintDialog(QPrinter& printer, QWidget* parent, const char* title)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName("dlgPrinterSetup");
    dialog.setWindowTitle(title);
    // Setting up prints nothing: its confirming button says OK.
    if (std::string_view(title) == "Printer Setup")
        if (auto* box = dialog.findChild<QDialogButtonBox*>())
            if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
                ok->setText("&OK");
    return dialog.exec() == QDialog::Accepted;
}

PdfFileChooser& pdfChooser()
{
    static PdfFileChooser chooser = qtPdfFileDialog;
    return chooser;
}

PrintDialogRunner& dialogRunner()
{
    static PrintDialogRunner runner = qtPrintDialog;
    return runner;
}

// Whether the printer's file was chosen in a dialog since a print job last
// wrote it.
bool& fileChosenAnew()
{
    static bool chosen = false;
    return chosen;
}

bool chosenInDialog(bool confirmed)
{
    if (confirmed)
        fileChosenAnew() = !ProgramPrinter().outputFileName().isEmpty();
    return confirmed;
}

// Offers the PDF file dialog with `proposed`; the file chosen becomes the
// printer's. False when the user declines.
bool offerPdfFile(QWidget* parent, const std::string& proposed)
{
    std::string chosen = pdfChooser()(parent, proposed);
    if (chosen.empty())
        return false;
    if (QFileInfo(QString::fromStdString(chosen)).suffix().isEmpty())
        chosen += ".pdf";
    QPrinter& printer = ProgramPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(chosen));
    fileChosenAnew() = true;
    return true;
}

// The bytes a PDF writer produces, handed to an atomic writer. Qt's code
// calls it and is no place for an exception: a failure is kept and answered
// as a failed write, and the caller throws it once the writer is done.
class AtomicWriterDevice : public QIODevice {
public:
    explicit AtomicWriterDevice(AtomicFileWriter& out) : out_(out) { open(QIODevice::WriteOnly); }
    const std::string& failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (!failure_.empty())
            return -1;
        try {
            out_.write(std::string_view(data, static_cast<size_t>(size)));
            return size;
        } catch (const std::exception& e) {
            failure_ = e.what();
            return -1;
        }
    }

private:
    AtomicFileWriter& out_;
    std::string failure_;
};

} // namespace

QPrinter& ProgramPrinter()
{
    static const std::unique_ptr<QPrinter> printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

void setPdfFileChooser(PdfFileChooser chooser)
{
    pdfChooser() = chooser ? std::move(chooser) : PdfFileChooser(qtPdfFileDialog);
}

void setPrintDialogRunner(PrintDialogRunner runner)
{
    dialogRunner() = runner ? std::move(runner) : PrintDialogRunner(qtPrintDialog);
}

bool PrinterSetup(QWidget* parent)
{
    return chosenInDialog(dialogRunner()(ProgramPrinter(), parent, "Printer Setup"));
}

bool ChoosePrinterForPrint(QWidget* parent) { return chosenInDialog(dialogRunner()(ProgramPrinter(), parent, "Print")); }

bool ReadyToPrint(QWidget* parent)
{
    QPrinter& printer = ProgramPrinter();
    if (const QString file = printer.outputFileName(); !file.isEmpty())
        return fileChosenAnew() || offerPdfFile(parent, file.toStdString());
    if (!QPrinterInfo::availablePrinters().isEmpty() && printer.isValid())
        return true;
    return offerPdfFile(parent, QDir(QDir::homePath()).filePath("abstract.pdf").toStdString());
}

void SetUpLikeProgramPrinter(QPdfWriter& pdf)
{
    const QPrinter& printer = ProgramPrinter();
    pdf.setPageLayout(printer.pageLayout());
    pdf.setResolution(printer.resolution());
    pdf.setTitle(printer.docName());
    pdf.setCreator(printer.creator());
    // The pages chosen in the print dialog, which a text window's print
    // reads from the device it draws on.
    pdf.setPageRanges(printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges());
}

bool PrintOnProgramPrinter(const std::function<bool(QPagedPaintDevice&)>& draw)
{
    QPrinter& printer = ProgramPrinter();
    const std::string file = printer.outputFileName().toStdString();
    if (file.empty())
        return draw(printer);
    // This job takes the file chosen; the next print command asks again.
    fileChosenAnew() = false;
    try {
        AtomicFileWriter out(file);
        AtomicWriterDevice device(out);
        bool printed = false;
        {
            QPdfWriter pdf(&device);
            SetUpLikeProgramPrinter(pdf);
            printed = draw(pdf);
        }   // the writer ends the document here
        device.close();
        if (!device.failure().empty())
            throw std::runtime_error("The file " + file + " could not be written: " + device.failure());
        if (!printed)
            return false;   // what was there stays
        out.commit();
        return true;
    } catch (const std::system_error& e) {
        throw std::runtime_error("The file " + file + " could not be written (" + e.code().message() + ").");
    }
}

void PrintOnProgramPrinterOrSay(const std::function<bool(QPagedPaintDevice&)>& draw)
{
    try {
        PrintOnProgramPrinter(draw);
    } catch (const std::exception& e) {
        showMessageBox(e.what(), std::string("Print"), MsgButtons::OK, MsgIcon::Stop);
    }
}

std::string JobOutputFile(const std::string& chosenFile, int n)
{
    if (n <= 1)
        return chosenFile;
    const QFileInfo info(QString::fromStdString(chosenFile));
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    return info.dir().filePath(info.completeBaseName() + "-" + QString::number(n) + suffix).toStdString();
}

NumberedJobFile CreateNumberedJobFile(const std::string& chosenFile, int& number)
{
    const int first = number;
    for (int k = first; k < first + kNumberedJobTries; ++k) {
        const std::string path = JobOutputFile(chosenFile, k);
        // Made new or not at all: O_EXCL fails on any name that exists, a
        // link included (never followed), so no file of another is written.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileCreationMode());
        if (fd < 0) {
            if (errno == EEXIST || errno == ELOOP)
                continue;
            throw std::runtime_error("The file " + path + " cannot be made: " + std::strerror(errno) + ".");
        }
        // Its mode and group as every file the program writes there.
        try {
            fitNewFileToItsFolder(fd, path);
        } catch (const std::system_error& e) {
            ::close(fd);
            ::unlink(path.c_str());
            throw std::runtime_error("The file " + path + " cannot be made: " + e.what() + ".");
        }
        auto file = std::make_unique<QFile>();
        if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(path.c_str());
            throw std::runtime_error("The file " + path + " cannot be written.");
        }
        number = k + 1;
        return {path, std::move(file)};
    }
    throw std::runtime_error("No new file could be made for the next abstract: " + JobOutputFile(chosenFile, first) +
                             " to " + JobOutputFile(chosenFile, first + kNumberedJobTries - 1) +
                             " all exist already. Choose another file name.");
}

} // namespace quarnel::shell
