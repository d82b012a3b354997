#include "QtMessageBox.h"

#include "WindowUtils.h"

#include <QApplication>
#include <QMessageBox>

namespace quarnel::shell {

MsgResult showQtMessageBox(const MessageBoxRequest& r)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(r.title.value_or(applicationTitle())));
    // A box may name files and folders, whose names are the file system's
    // UTF-8: such a text shows as UTF-8, any other as the program's Latin-1.
    QString text = widgets::fileNameOnScreen(r.text);
    text.replace("\r\n", "\n").replace('\r', '\n');
    // Shown as it stands: a text may hold a file name from a folder other
    // accounts write, a server's message or a setting ("SSL Root
    // Cert=<a copy of the server's certificate>"), which the automatic
    // format would take for markup and show in part.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (r.icon) {
    case MsgIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (r.buttons) {
    case MsgButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MsgButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
    }
    if (r.defaultAnswer) {
        switch (*r.defaultAnswer) {
        case MsgResult::OK: box.setDefaultButton(QMessageBox::Ok); break;
        case MsgResult::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
        case MsgResult::Retry: box.setDefaultButton(QMessageBox::Retry); break;
        case MsgResult::Yes: box.setDefaultButton(QMessageBox::Yes); break;
        case MsgResult::No: box.setDefaultButton(QMessageBox::No); break;
        }
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgResult::OK;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    default: return r.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
    }
}

} // namespace quarnel::shell
