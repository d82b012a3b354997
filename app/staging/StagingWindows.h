#pragma once

#include "CollabLookupLogic.h"
#include "StagingEditor.h"
#include "modCollabStaging.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace quarnel::staging {

class frmCollabLookup;
class frmCollabResult;

// The staging windows of the program and the editor's ways into them: the
// staging key F5 (calculation, result window, write-back) and the schema
// table look-up of F4. Each window is one shared instance, made on first use
// and forgotten when it unloads.
//
// Ownership: the program owns one StagingWindows beside the editor; it
// borrows the staging module and the editor, which outlive it. The windows
// are Qt children of the main window, which deletes any still open.
class StagingWindows {
public:
    static constexpr const char* kMissingSiteOrHistology =
        "Cannot get the lookup since either Primary Site or Histology Type or both are missing.";

    StagingWindows(modCollabStaging& staging, StagingEditor& editor, QWidget* mainWindow, InputBoxFn ask = {});
    ~StagingWindows();

    // frmCollabResult.txtMessage: loads the result window when needed.
    void SetResultMessage(const std::string& text);
    // Fills the result window from the last calculation and shows it.
    void ShowStagingResult();
    // The staging key on the current record: acts only while staging is
    // switched on and `itemNo` is a derived item. A refused year shows its
    // message; otherwise the calculation's message and result are shown and
    // the derived fields written into the record and the editor's grid.
    // False when the key does nothing.
    bool StagingKey(int32_t itemNo, std::string& record);

    // Fills the schema table window with table `table` of the schema that
    // the site and histology select and shows it.
    void ShowSchemaTable(const std::string& site, const std::string& histology, int16_t table,
                         const std::string& fieldDescription);
    // F4 on a "COLLABLOOKUP(n)" field: a missing (blank) site or histology
    // shows kMissingSiteOrHistology titled "Olvanta" instead.
    void CollabLookupKey(const std::string& site, const std::string& histology, int16_t table,
                         const std::string& fieldDescription);

    frmCollabResult* resultWindow() const { return result_; }
    frmCollabLookup* lookupWindow() const { return lookup_; }

private:
    modCollabStaging& staging_;
    StagingEditor& editor_;
    QWidget* mainWindow_;
    CollabLookupLogic lookupLogic_;
    QPointer<frmCollabResult> result_;
    QPointer<frmCollabLookup> lookup_;
};

// The modal input box of the program (QInputDialog).
std::optional<std::string> QtInputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultAnswer);

} // namespace quarnel::staging
