#pragma once

#include "EditorSeams.h"
#include "EditorViews.h"
#include "LookupHost.h"
#include "LookupWindows.h"
#include "PickList.h"
#include "PromptCache.h"

#include <QPointer>

#include <memory>

class QWidget;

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
// button and the doctor search. The window runs it as its prompter and is
// driven through its value panel's view.
//
// Ownership: the program's services own one for the whole run; it owns the
// look-up windows (top-level tool windows) and deletes them before the
// application object goes.
class EditorLookups : public PromptSeam, public LookupHost {
public:
    EditorLookups(shell::AppSession& s, EditorSession& e);
    ~EditorLookups() override;

    // The editing window (the look-up windows open over it) and its value
    // panel, which it drives while the window lasts.
    void attach(QWidget& editorWindow, ValuePanelView& panel);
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
    void ValueTyped(const std::string& text) override;   // the type-ahead
    void ValueEntered() override;                        // OK
    bool F4Lookup() override;
    void ValidationList_Click() override;
    void ValidationList_DblClick() override;
    // The editor's Tables button.
    void cmdTables_Click() override;

    // LookupHost
    void setValueBoxText(const std::string& text) override;
    void runOk() override;
    std::string currentValue() const override;
    void setCurrentValue(const std::string& value) override;
    void setStatus(const std::string& text) override;
    bool closing() const override;
    int32_t editorTop() const override;
    void openHelp(int32_t topic) override;

    // DoctorQueryCheck: the doctor search for the value box.
    void DoctorQueryCheck();

    LookupWindows& windows();
    PromptCache& cache() { return cache_; }
    const PickList& pickList() const { return pick_; }

private:
    // The attached window's value panel; null before the window is attached.
    ValuePanelView* panel() const;
    void showPickList();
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
    ValuePanelView* panel_ = nullptr;
};

} // namespace quarnel::editor
