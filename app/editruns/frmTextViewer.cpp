/*
 * Shows a report file as read-only text and lets the user print it or save a copy. The constructor
 * reads the file once into bytes_ and derives the displayed text from it. Printing uses the
 * displayed text, while saving writes bytes_, so a copy keeps the line ends that the display
 * drops. Later changes to the file on disk reach neither.
 */
#include "frmTextViewer.h"

#include "AtomicWrite.h"
#include "MessageBox.h"
#include "ProgramPrinter.h"
#include "WindowUtils.h"

#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <system_error>

namespace quarnel::editruns {

frmTextViewer::frmTextViewer(const std::filesystem::path& file, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(file)
{
    setObjectName("frmTextViewer");
    setWindowTitle(QString::fromStdString(file.filename().string()) + " - Quarnel");
    resize(820, 600);
    widgets::CloseOnEscape(*this);

    QFile f(QString::fromStdString(file.string()));
    // A file that cannot be opened still gets a window: the message takes the place of the
    // report's text.
    if (f.open(QIODevice::ReadOnly))
        bytes_ = f.readAll();
    else
        bytes_ = ("The report " + file.string() + " cannot be read: " + f.errorString().toStdString()).c_str();

    txtReport_ = new QPlainTextEdit(this);
    txtReport_->setObjectName("txtReport");
    txtReport_->setReadOnly(true);
    txtReport_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtReport_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The reports are 8-bit text with CR LF line ends; a line that ends CR CR
    // LF is still one line.
    QString text = QString::fromLatin1(bytes_);
    // For example A CR CR LF B becomes A CR LF B here, and A LF B once the remaining CR is removed
    // below: one line break, no empty line between. A CR with no LF after it goes without leaving
    // a break.
    text.replace("\r\n", "\n");
    text.remove('\r');
    txtReport_->setPlainText(text);

    auto* cmdPrint = new QPushButton("&Print ...", this);
    cmdPrint->setObjectName("cmdPrint");
    auto* cmdSaveAs = new QPushButton("Save &As ...", this);
    cmdSaveAs->setObjectName("cmdSaveAs");
    auto* cmdClose = new QPushButton("&Close", this);
    cmdClose->setObjectName("cmdClose");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdSaveAs);
    buttons->addWidget(cmdClose);
    auto* v = new QVBoxLayout(this);
    // The stretch of 1 gives the text the spare height when the window grows; the button row keeps
    // its own.
    v->addWidget(txtReport_, 1);
    v->addLayout(buttons);

    connect(cmdPrint, &QPushButton::clicked, this, &frmTextViewer::cmdPrint_Click);
    connect(cmdSaveAs, &QPushButton::clicked, this, &frmTextViewer::cmdSaveAs_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

QString frmTextViewer::text() const { return txtReport_->toPlainText(); }

// The window has no parent and belongs to itself: the returned pointer is good only until the
// window is closed and deleted, and the caller must not delete it.
frmTextViewer* frmTextViewer::open(const std::filesystem::path& file)
{
    auto* w = new frmTextViewer(file);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
    return w;
}

void frmTextViewer::cmdPrint_Click()
{
    // Nothing is printed unless the printer choice returns true. The lambda then draws the whole
    // text on the device it is given.
    if (shell::ChoosePrinterForPrint(this))
        shell::PrintOnProgramPrinterOrSay([this](QPagedPaintDevice& device) {
            txtReport_->print(&device);
            return true;
        });
}

void frmTextViewer::cmdSaveAs_Click()
{
    const QString target = QFileDialog::getSaveFileName(this, "Save As", QString::fromStdString(file_.string()),
                                                        "Text files (*.TXT *.txt);;All files (*)");
    // The name is empty when the user cancels the file dialog.
    if (!target.isEmpty())
        saveAs(target.toStdString());
}

bool frmTextViewer::saveAs(const std::filesystem::path& target)
{
    // Replaced whole, as the report itself was written: a link under the
    // name is replaced, not followed, and the file is the user's own.
    try {
        // The length is passed along, so a zero byte in the report does not cut the copy short.
        writeFileAtomically(target, std::string_view(bytes_.constData(), static_cast<size_t>(bytes_.size())));
        return true;
    } catch (const std::system_error& e) {
        showMessageBox("The report could not be saved as " + target.string() + ": " + e.code().message(),
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
}

} // namespace quarnel::editruns
