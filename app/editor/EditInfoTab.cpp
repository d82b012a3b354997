/*
 * Shows the help and the description of one edit on two read-only pages and opens the front page
 * in a separate window on request. The setters put engine text straight into the controls, and
 * cmdExpand_Click reads it back from there, so the controls are the only store of the texts. The
 * separate window is made at the first request, reused afterwards and deleted with the tab.
 */
#include "EditInfoTab.h"

#include "EditorControls.h"
#include "Latin1Text.h"
#include "frmEditInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quarnel::editor {

namespace {

const char* const kNoDescription = "No description available for this edit.";
const char* const kNoCorrection = "No error correction help available for this edit.";

// Lines from the engine end in CR LF or LF.
QString lines(const std::string& text) { return fromLatin1(text).replace("\r\n", "\n"); }

} // namespace

EditInfoTab::EditInfoTab(QWidget* parent) : QWidget(parent)
{
    auto* ig = new QVBoxLayout(this);
    lblEditName_ = label(this, "", "lblEditName");
    ig->addWidget(lblEditName_);
    lbEditName_ = label(this, "", "lbEditName");
    ig->addWidget(lbEditName_);
    SSTab1_ = named(new QTabWidget(this), "SSTab1");
    txtCorrect_ = named(new QTextEdit(SSTab1_), "txtCorrect");
    txtDescript_ = named(new QTextEdit(SSTab1_), "txtDescript");
    // The help page must be added first: cmdExpand_Click takes index 0 to be the help and any
    // other index to be the description.
    SSTab1_->addTab(txtCorrect_, "Edit &Help");
    SSTab1_->addTab(txtDescript_, "Descr.");
    for (QTextEdit* t : {txtDescript_, txtCorrect_})
        t->setReadOnly(true);
    ig->addWidget(SSTab1_, 1);
    QPushButton* expand = button(this, "cmdExpand", "&Open");
    connect(expand, &QPushButton::clicked, this, [this] { cmdExpand_Click(); });
    ig->addWidget(expand, 0, Qt::AlignRight);
    txtDescript_->setPlainText(kNoDescription);
    txtCorrect_->setPlainText(kNoCorrection);
}

// editInfo_ reads null if the window is already destroyed, and deleting null does nothing.
EditInfoTab::~EditInfoTab()
{
    // A window of its own, without a parent.
    delete editInfo_;
}

void EditInfoTab::cmdExpand_Click()
{
    // One window for every "&Open": a later one replaces its caption and text.
    if (!editInfo_)
        editInfo_ = new frmEditInfo();
    const std::string name = toLatin1(lblEditName_->text());
    if (SSTab1_->currentIndex() == 0)
        editInfo_->ShowEditHelp(name, toLatin1(txtCorrect_->toPlainText()));
    else
        editInfo_->ShowEditDescription(name, toLatin1(txtDescript_->toPlainText()));
}

void EditInfoTab::clear()
{
    // The message caption in lbEditName_ stays as it was; a caller who wants it gone has to set it
    // separately.
    lblEditName_->clear();
    txtDescript_->setPlainText(kNoDescription);
    txtCorrect_->setPlainText(kNoCorrection);
}

// The message goes through labelText, so "A && B" shows as "A & B". The edit's name below uses
// engineText and keeps its ampersands as they come.
void EditInfoTab::setMessageCaption(const std::string& caption) { lbEditName_->setText(labelText(caption)); }

void EditInfoTab::setEditNameLabel(const std::string& caption) { lblEditName_->setText(engineText(caption)); }

void EditInfoTab::setDescription(const std::string& t) { txtDescript_->setPlainText(lines(t)); }

void EditInfoTab::setCorrection(const std::string& t) { txtCorrect_->setPlainText(lines(t)); }

} // namespace quarnel::editor
