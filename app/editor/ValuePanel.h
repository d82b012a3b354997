#pragma once

#include "EditorViews.h"
#include "KeyboardCommands.h"
#include "ValueEntry.h"

#include <QFrame>

#include <functional>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quarnel::editor {

class PromptSeam;

// The value panel of the editing window (pannelMain): under the selected
// field's caption (pnlFldUpdate) the value box txtValidationVal in picitems,
// the pick list ValidationList, and OK, Tables, Erase, Cancel and the field's
// help. OK, Erase and Cancel run the value entry `entry` gives (the window
// makes it once the layout is loaded); the person's typing, Enter and F4 in
// the box, the pick list's clicks and Tables run the prompter, once one is
// joined; F4 only while the field grid `fieldGrid` is shown.
class ValuePanel : public QFrame, public ValuePanelView, public ValueEntryView, public KeyboardView {
    Q_OBJECT
public:
    ValuePanel(const EditorSession& editor, const QWidget& fieldGrid, std::function<ValueEntry&()> entry,
               QWidget* parent);

    void setPrompter(PromptSeam* s) { prompt_ = s; }

    // What the record display changes: the caption, the box and the list
    // emptied, the area of the box enabled.
    void setCaption(const std::string& caption);
    void clear();
    void setValueAreaEnabled(bool enabled);
    bool valueBoxVisible() const;
    void enableValueBox();

    // ValuePanelView
    std::string valueText() const override;
    void setValueText(const std::string& text) override;
    void showFieldValue(const std::string& value, int32_t maxLength) override;
    void showPickList(const std::vector<std::string>& entries, int32_t selected) override;
    void showPickSelection(int32_t selected) override;
    int32_t pickSelected() const override;
    void clickOk() override;
    void focusOkIfShown() override;
    void setFieldHelpContext(int32_t itemNo) override;

    // ValueEntryView (and valueText, setValueText, pickSelected above)
    int32_t pickEntryCount() const override;
    std::string pickEntryText(int32_t position) const override;
    bool valueBoxEnabled() const override;
    void focusValueBox() override;
    void focusOk() override;
    void clearPickList() override;
    void processEvents() override;

    // KeyboardView (and pickEntryCount, pickSelected above)
    void selectPick(int32_t position) override;

private:
    const EditorSession& e_;
    const QWidget& fieldGrid_;
    std::function<ValueEntry&()> entry_;
    PromptSeam* prompt_ = nullptr;
    QGroupBox* pnlFldUpdate_ = nullptr;
    QFrame* picitems_ = nullptr;
    QLineEdit* txtValidationVal_ = nullptr;
    QListWidget* ValidationList_ = nullptr;
    QPushButton *cmdOk_ = nullptr, *cmdFldCancel_ = nullptr;
};

} // namespace quarnel::editor
