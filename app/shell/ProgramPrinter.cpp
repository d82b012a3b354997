#include "ProgramPrinter.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <memory>
#include <string_view>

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

} // namespace quarnel::shell
