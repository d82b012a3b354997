#pragma once

#include "GrdFldsLogic.h"
#include "QtItemLists.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace quarnel::editor {

// "Display Fields Selection": the fields of one display type chosen from
// the layout's fields, ordered, given properties and saved. Shown modally
// from the main window's menu; loaded afresh for every showing.
class frmGrdFlds : public QDialog, private FieldSetStatus {
    Q_OBJECT
public:
    static constexpr int32_t kHelpTopic = 10165;

    frmGrdFlds(DisplayTypes& store, DisplayFieldSet& fieldSet, NAACCRLayout& layout, EditorSession& session,
               std::function<void(int32_t)> help, QWidget* parent = nullptr);
    ~frmGrdFlds() override;

    GrdFldsLogic& logic() { return *logic_; }

private:
    void setStatusText(const std::string& text) override;
    void setProgress(int32_t percent, bool showPercent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void guarded(const char* procedure, const std::function<void()>& work);
    void openProperties();

    QListWidget *lstDisplays_, *lstFrom_, *lstTo_;
    QLabel *lblProject_, *pnlStatus_, *lblDragDrop_;
    QProgressBar* pnlBar_;
    std::unique_ptr<ListWidgetItems> displays_, from_, to_;
    std::unique_ptr<GrdFldsLogic> logic_;
    std::function<void(int32_t)> help_;
};

// The properties of one field of the display type: protected, invisible,
// default value. Modal over frmGrdFlds.
class frmDispProp : public QDialog {
    Q_OBJECT
public:
    frmDispProp(GrdFldsLogic& logic, QWidget* parent);

private:
    GrdFldsLogic& logic_;
};

} // namespace quarnel::editor
