#pragma once

#include "DispTypeLogic.h"
#include "QtItemLists.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quarnel::editor {

// "Edit Display Types": adds display types by name and deletes them. Shown
// modally from the main window's menu; loaded afresh for every showing.
class frmDispType : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kHelpTopic = 10160;

    // `help` opens the program's help file at a topic.
    frmDispType(DisplayTypes& store, EditorDisplayCombo editor, std::function<void(int32_t)> help,
                QWidget* parent = nullptr);

private:
    void cmdAdd_Click();
    void cmdDelete_Click();
    // Runs a store change; a database failure goes to the error reporter.
    void guarded(const char* procedure, const std::function<void()>& work);

    QListWidget* lstDisplays_;
    QLineEdit* txtName_;
    QLabel* pnlStatus_;
    std::unique_ptr<ListWidgetItems> items_;
    std::unique_ptr<DispTypeLogic> logic_;
    std::function<void(int32_t)> help_;
};

} // namespace quarnel::editor
