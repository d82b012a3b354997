#pragma once

#include <functional>
#include <memory>
#include <string>

class QFile;
class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;
class QWidget;

namespace quarnel::shell {

// The printer the program prints on. "Printer Setup ..." chooses it in Qt's
// print set-up dialog (a printer of the system, or a PDF file: the dialog's
// file output) and the choice lasts until the program ends. Made on first
// use; the one object of the process.
//
// A PDF file is written by one print job only: the job after the dialog in
// which it was chosen (the set-up, the print dialog or the PDF file dialog,
// each of which asks before it replaces a file). A later print command asks
// for its file again (ReadyToPrint), and the further jobs of one command
// each get a file made new (CreateNumberedJobFile). The folder may be one
// other accounts write: a file is never written through a link or into a
// file that is there, see PrintOnProgramPrinter.
QPrinter& ProgramPrinter();

// "Printer Setup ...": Qt's print dialog on the program's printer, titled
// "Printer Setup"; the choice is kept when the user confirms it. True then.
bool PrinterSetup(QWidget* parent);

// The print dialog before printing a text window's document: the program's
// printer, its choices kept. True when the user confirms it.
bool ChoosePrinterForPrint(QWidget* parent);

// Before a print command sends its jobs: true when the program's printer can
// take them. With no printer in the system and no file chosen, the user is
// offered a PDF file instead (`PdfFileDialog`); the file chosen becomes the
// printer. When the printer writes a file that an earlier print has written
// already, the file is asked for again, the earlier one proposed. False when
// the user declines.
bool ReadyToPrint(QWidget* parent);

// One print job on the program's printer: `draw` paints the pages on the
// device it is given and answers whether it printed. A printer of the system
// gets them itself. When the printer writes a file, the pages go into a PDF
// that then replaces the file whole (written under a temporary name and
// renamed over it): a link under the name is replaced, never followed, and
// another account's file is replaced by the user's own, with the program's
// mode. Answers what `draw` answered; a file that cannot be written (a
// folder of that name, a folder the user cannot write) throws
// std::runtime_error naming it, and leaves what was there.
bool PrintOnProgramPrinter(const std::function<bool(QPagedPaintDevice&)>& draw);

// The same for a window's own print command (a report, a help topic): a
// failure is shown in a message box titled "Print".
void PrintOnProgramPrinterOrSay(const std::function<bool(QPagedPaintDevice&)>& draw);

// A PDF writer set up as the program's printer is: page layout, resolution,
// title, creator and the pages chosen to print.
void SetUpLikeProgramPrinter(QPdfWriter& pdf);

// The file dialog that offers the PDF file: gets the proposed path, gives the
// chosen one ("" when cancelled). Tests replace it; the default is Qt's save
// dialog, which asks before it overwrites a file. An empty chooser puts the
// default back.
using PdfFileChooser = std::function<std::string(QWidget* parent, const std::string& proposed)>;
void setPdfFileChooser(PdfFileChooser chooser);

// The print set-up dialog itself (Qt's QPrintDialog): tests replace it to
// answer it without a window system; it gets the printer to set up and
// answers true when confirmed. An empty runner puts Qt's dialog back.
using PrintDialogRunner = std::function<bool(QPrinter& printer, QWidget* parent, const char* title)>;
void setPrintDialogRunner(PrintDialogRunner runner);

// The name of job `n` (counting from 1) of one print command when the
// printer writes a file: the chosen file for the first job, then
// "name-2.pdf", "name-3.pdf" ... beside it, so that printing every abstract
// to one file name loses none of them.
std::string JobOutputFile(const std::string& chosenFile, int n);

// The file of a numbered job, made new: the name of job `number` (2 or more)
// and, when a file, a link or anything else already has that name (another
// account may have put it there, in a folder both can write), the next
// number, and so on; no link is followed and no existing file is opened.
// `number` is then the one after the number taken. Opened for writing; the
// caller owns it. When none of kNumberedJobTries names in a row is free,
// throws std::runtime_error naming the first and the last tried.
inline constexpr int kNumberedJobTries = 100;
struct NumberedJobFile {
    std::string path;
    std::unique_ptr<QFile> file;   // opened on the descriptor made new (it has no name of its own)
};
NumberedJobFile CreateNumberedJobFile(const std::string& chosenFile, int& number);

} // namespace quarnel::shell
