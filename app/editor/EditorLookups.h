#pragma once

#include "EditorSeams.h"
#include "LookupHost.h"
#include "LookupWindows.h"
#include "PickList.h"
#include "PromptCache.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::staging {
class StagingWindows;
}

namespace quarnel::editor {

struct EditorSession;
class frmDocSearch;

// The editor's code look-ups joined to the program: the prompting cache
// loaded when editing begins, the look-up windows preloaded at start-up, the
// value panel's pick list (prompting, type-ahead, clicks), F4, the Tables
// button and the doctor search. It finds the editing window's controls by
// name, so the window itself only installs it as its prompter.
//
// Ownership: the program's services own one for the whole run; it owns the
// look-up windows (top-level tool windows) and deletes them before the
// application object goes.
class EditorLookups : public QObject, public PromptSeam, public LookupHost {
    Q_OBJECT
public:
    EditorLookups(shell::AppSession& s, EditorSession& e);
    ~EditorLookups() override;

    // Joins the editing window's value box, pick list, OK and Tables buttons.
    void attach(QWidget& editorWindow);
    // The program's staging windows, for F4 on a staging input field; null
    // when none.
    void setStagingWindows(staging::StagingWindows* windows) { staging_ = windows; }

    // Start-up: the windows whose prompting text asks for preloading.
    void PreloadLookupForms();
    // When editing begins: the codes and labels of every table-prompted field.
    int32_t LoadPromptingTables();

    // PromptSeam
    void LoadListRtn() override;
    int32_t FindPromptList(int32_t itemNo) override;

    // LookupHost
    void setValueBoxText(const std::string& text) override;
    void runOk() override;
    std::string currentValue() const override;
    void setCurrentValue(const std::string& value) override;
    void setStatus(const std::string& text) override;
    bool closing() const override;
    int32_t editorTop() const override;
    void openHelp(int32_t topic) override;

    // The F4 key in the value box: opens the look-up the selected field's
    // prompting text names. False when the text names none.
    bool F4Lookup();
    // The editor's Tables button.
    void cmdTables_Click();
    // DoctorQueryCheck: the doctor search for the value box.
    void DoctorQueryCheck();

    LookupWindows& windows();
    PromptCache& cache() { return cache_; }
    const PickList& pickList() const { return pick_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showPickList();
    bool fieldGridVisible() const;
    void typeAhead(const QString& text);
    void ValidationList_Click();
    void ValidationList_DblClick();
    void OpenDoctorLookup();
    void CollabLookup(const std::string& table);

    shell::AppSession& s_;
    EditorSession& e_;
    PromptCache cache_;
    PickList pick_;
    LookupWindows* windowsPtr_ = nullptr;
    std::unique_ptr<LookupWindows> windows_;
    staging::StagingWindows* staging_ = nullptr;
    // Owned by the editing window once it has one (Qt parent), else by us.
    QPointer<frmDocSearch> docSearch_;
    QPointer<QWidget> editor_;
    QPointer<QLineEdit> txtValidationVal_;
    QPointer<QListWidget> ValidationList_;
    QPointer<QPushButton> cmdOk_;
};

} // namespace quarnel::editor
