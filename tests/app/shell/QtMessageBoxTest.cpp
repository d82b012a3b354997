// The program's message box shows its text as it stands: a setting its
// advice names, a file name from a folder other accounts write or a
// server's message is never taken for markup, and shows whole; a file
// name beyond ASCII shows as the file system spells it. The text is
// read from the box on screen, not from what was handed to it.
#include "QtMessageBox.h"

#include "ModalWindow.h"
#include "ShellTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace quarnel::shell::test {
namespace {

TEST(QtMessageBox, ShowsItsTextAsItStands)
{
    ensureApplication();
    const struct {
        const char* what;
        std::string text;
        QString shown;
    } cases[] = {
        {"a setting that reads as a link", "Give the key\r\nSSL Root Cert=<a copy of the server's certificate>",
         "Give the key\nSSL Root Cert=<a copy of the server's certificate>"},
        {"a file name that reads as markup", "<b>B.DAT</b> cannot be read.<br>",
         "<b>B.DAT</b> cannot be read.<br>"},
        {"an entity", "&lt;P0000001.BUN&gt; &amp; M\xdcLLER", QString::fromUtf8("&lt;P0000001.BUN&gt; &amp; MÜLLER")},
        {"a folder name in the file system's UTF-8", "The folder /q/Raw \xc3\x9c \xc3\xa9 was not chosen.",
         QString::fromUtf8("The folder /q/Raw Ü é was not chosen.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Qt::TextFormat format = Qt::RichText;
        QString text;
        quarnel::test::onModal("", [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(label, nullptr);
            format = label->textFormat();
            text = label->text();
            box->button(QMessageBox::Ok)->click();
        });
        MessageBoxRequest request;
        request.text = c.text;
        request.title = "Quarnel";
        request.buttons = MsgButtons::OK;
        request.icon = MsgIcon::Exclamation;
        EXPECT_EQ(showQtMessageBox(request), MsgResult::OK);
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(text, c.shown);
    }
}

} // namespace
} // namespace quarnel::shell::test
