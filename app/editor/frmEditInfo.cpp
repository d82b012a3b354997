/*
 * Shows one edit's help or description in a window of its own: both public calls put their prefix
 * before the edit's name and meet in showText, which replaces title and text.
 */
#include "frmEditInfo.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quarnel::editor {

// Qt::Window makes this a separate window even with a parent, which still owns and destroys it.
frmEditInfo::frmEditInfo(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmEditInfo");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    txtInfo_ = new QPlainTextEdit(this);
    txtInfo_->setObjectName("txtInfo");
    txtInfo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtInfo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtInfo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(txtInfo_);
    resize(640, 360);
}

void frmEditInfo::ShowEditHelp(const std::string& editName, const std::string& help)
{
    showText("Edit Help - " + editName, help);
}

void frmEditInfo::ShowEditDescription(const std::string& editName, const std::string& description)
{
    showText("Edit Description - " + editName, description);
}

void frmEditInfo::showText(const std::string& caption, const std::string& text)
{
    setWindowTitle(QString::fromLatin1(caption.c_str()));
    txtInfo_->setPlainText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
    // show() alone would leave a minimized window minimized, so that case needs showNormal().
    if (isMinimized())
        showNormal();
    else
        show();
}

} // namespace quarnel::editor
