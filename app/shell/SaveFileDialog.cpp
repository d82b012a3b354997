/*
 * Shows a Save As dialog and returns one path. A name without double quotes goes through Qt's own
 * accept; one with quotes is resolved, checked and kept here, and chosen() prefers it to Qt's
 * list.
 */
#include "SaveFileDialog.h"

#include "MessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace quarnel::shell {

namespace {

class SaveAsDialog : public QFileDialog {
public:
    SaveAsDialog(QWidget* parent, const QString& caption, const QString& proposedPath, Overwrite overwrite)
        : QFileDialog(parent, caption), overwrite_(overwrite)
    {
        setObjectName("dlgSaveAs");
        // Only Qt's own dialog lets the typed name be read as it stands.
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite, overwrite == Overwrite::CallerAsks);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        const QFileInfo proposed(proposedPath);
        setDirectory(proposed.absolutePath());
        selectFile(proposed.fileName());
    }

    QString chosen() const { return chosen_.isEmpty() ? selectedFiles().value(0) : chosen_; }

    void accept() override
    {
        // Qt's name for the line edit in its own dialog. If it is not found, the name counts as
        // empty and Qt's accept decides.
        const QLineEdit* box = findChild<QLineEdit*>("fileNameEdit");
        const QString typed = box ? box->text() : QString();
        if (!typed.contains(u'"')) {
            QFileDialog::accept();
            return;
        }
        // In folder /data, `Bundle "A".TXT` gives `/data/Bundle "A".TXT`; a name typed as an
        // absolute path ignores the folder.
        const QString path = QDir(directory()).absoluteFilePath(typed);
        const QFileInfo target(path);
        // A folder's name moves the dialog there and leaves it open.
        if (target.isDir()) {
            setDirectory(path);
            return;
        }
        // exists() is false for a link whose target is gone, so isSymLink() is needed to ask about
        // that name too.
        if (overwrite_ == Overwrite::DialogAsks && (target.exists() || target.isSymLink())) {
            const std::string name = target.fileName().toStdString();
            if (showMessageBox(name + " already exists.\r\nDo you want to replace it?", windowTitle().toStdString(),
                               MsgButtons::YesNo, MsgIcon::Exclamation) != MsgResult::Yes)
                return;
        }
        chosen_ = path;
        // Goes past QFileDialog::accept, which would split the name at its quotes.
        QDialog::accept();
    }

private:
    Overwrite overwrite_;
    QString chosen_;
};

} // namespace

QString GetSaveFileNameAsTyped(QWidget* parent, const QString& caption, const QString& proposedPath,
                               Overwrite overwrite)
{
    SaveAsDialog dialog(parent, caption, proposedPath, overwrite);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen();
}

} // namespace quarnel::shell
