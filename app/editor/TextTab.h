#pragma once

#include "TextFields.h"

#include <QWidget>

#include <functional>

class QListWidget;
class QProgressBar;
class QTabWidget;
class QTextEdit;

namespace quarnel::editor {

// The "Text" tab of the editing window: the lists of text fields lstDx,
// lstRx and lstMisc on the tabs of tabMainText, the text box txtAllText under
// "ABSTRACT TEXT" and the percentage panel pnlTextStatus. Its controls run
// the text fields `fields` gives (the window makes them once the layout is
// loaded): the lists' clicks, the change of list, and every key, paste and
// drop in the box, which the text-editing mode may refuse.
class TextTab : public QWidget, public TextFieldsView {
    Q_OBJECT
public:
    TextTab(std::function<TextFields&()> fields, QWidget* parent);

    // The list's tab in front, as the person's click on it brings it.
    void openList(int list);

    // TextFieldsView
    void addEntry(int list, const std::string& text, int32_t itemNo) override;
    int32_t entryCount(int list) const override;
    std::string entryText(int list, int32_t position) const override;
    void setEntryText(int list, int32_t position, const std::string& text) override;
    int32_t entryItemNo(int list, int32_t position) const override;
    int32_t selectedEntry(int list) const override;
    void selectEntry(int list, int32_t position) override;
    std::string tabCaption(int tab) const override;
    void setTabCaption(int tab, const std::string& caption) override;
    int currentTextTab() const override;
    void setCurrentTextTab(int tab) override;
    std::string text() const override;
    void setText(const std::string& text) override;
    void setLocked(bool locked) override;
    void caretToEnd() override;
    void setPercentage(int32_t percent) override;

private:
    std::function<TextFields&()> fields_;
    QTabWidget* tabMainText_ = nullptr;
    QListWidget* textLists_[3] = {};
    QTextEdit* txtAllText_ = nullptr;
    QProgressBar* pnlTextStatus_ = nullptr;
};

} // namespace quarnel::editor
