#pragma once

#include "EditorViews.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QTabWidget;
class QTextEdit;

namespace quarnel::editor {

class frmEditInfo;

// The "Edit I&nfo" tab of the editing window: the chosen message (lbEditName),
// the edit's name (lblEditName), its correction help and description on the
// tabs of SSTab1 (txtCorrect, txtDescript), and "&Open", which shows the text
// in front in the window frmEditInfo.
class EditInfoTab : public QWidget, public EditInfoView {
    Q_OBJECT
public:
    explicit EditInfoTab(QWidget* parent);
    ~EditInfoTab() override;

    // The edit's name emptied, the "no description" texts put back.
    void clear();

    // EditInfoView
    void setMessageCaption(const std::string& caption) override;
    void setEditNameLabel(const std::string& caption) override;
    void setDescription(const std::string& text) override;
    void setCorrection(const std::string& text) override;

private:
    // "&Open": the help or the description, by the tab of SSTab1.
    void cmdExpand_Click();

    QLabel *lblEditName_ = nullptr, *lbEditName_ = nullptr;
    QTabWidget* SSTab1_ = nullptr;
    QTextEdit *txtCorrect_ = nullptr, *txtDescript_ = nullptr;
    QPointer<frmEditInfo> editInfo_;
};

} // namespace quarnel::editor
