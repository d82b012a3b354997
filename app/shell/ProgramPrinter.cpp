#include "ProgramPrinter.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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

bool PrinterSetup(QWidget* parent) { return dialogRunner()(ProgramPrinter(), parent, "Printer Setup"); }

bool ChoosePrinterForPrint(QWidget* parent) { return dialogRunner()(ProgramPrinter(), parent, "Print"); }

bool ReadyToPrint(QWidget* parent)
{
    QPrinter& printer = ProgramPrinter();
    if (!printer.outputFileName().isEmpty())
        return true;
    if (!QPrinterInfo::availablePrinters().isEmpty() && printer.isValid())
        return true;
    const std::string proposed = QDir(QDir::homePath()).filePath("abstract.pdf").toStdString();
    std::string chosen = pdfChooser()(parent, proposed);
    if (chosen.empty())
        return false;
    if (QFileInfo(QString::fromStdString(chosen)).suffix().isEmpty())
        chosen += ".pdf";
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(chosen));
    return true;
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
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == ELOOP)
                continue;
            throw std::runtime_error("The file " + path + " cannot be made: " + std::strerror(errno) + ".");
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
