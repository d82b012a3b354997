/*
 * Links the staging calculation, the editor and two windows that are created on demand. StagingKey
 * checks the item and the year, calculates, shows the result and writes the derived values to the
 * record; CollabLookupKey checks its input and opens the schema table. A window that reports
 * unloaded has its pointer cleared, so the next call builds a new one.
 */
#include "StagingWindows.h"

#include "CollabResultLogic.h"
#include "MessageBox.h"
#include "SchemaTable.h"
#include "VbHelpers.h"
#include "WindowUtils.h"
#include "frmCollabLookup.h"
#include "frmCollabResult.h"

#include <QApplication>
#include <QInputDialog>

namespace quarnel::staging {

std::optional<std::string> QtInputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultAnswer)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), QString::fromLatin1(title.c_str()),
                              QString::fromLatin1(prompt.c_str()), QLineEdit::Normal,
                              QString::fromLatin1(defaultAnswer.c_str()), &ok);
    // Only a cancel gives no value; an accepted empty text comes back as an empty string.
    if (!ok)
        return std::nullopt;
    return answer.toLatin1().toStdString();
}

StagingWindows::StagingWindows(modCollabStaging& staging, StagingEditor& editor, QWidget* mainWindow, InputBoxFn ask)
    : staging_(staging), editor_(editor), mainWindow_(mainWindow),
      lookupLogic_(editor, ask ? std::move(ask) : InputBoxFn(QtInputBox))
{
}

StagingWindows::~StagingWindows()
{
    // The windows use callbacks and logic that belong to this object, so they must go before it
    // does, although mainWindow_ is given as their parent.
    delete result_.data();
    delete lookup_.data();
}

void StagingWindows::SetResultMessage(const std::string& text)
{
    if (result_ == nullptr) {
        result_ = new frmCollabResult(staging_.gCSCalculation(), [this] { editor_.RunEdits(); }, mainWindow_);
        QObject::connect(result_, &frmCollabResult::unloaded, result_, [this] { result_ = nullptr; });
    }
    result_->setMessage(text);
}

void StagingWindows::ShowStagingResult()
{
    // An existing window keeps its message; a new one starts with an empty message.
    if (result_ == nullptr)
        SetResultMessage(std::string());
    result_->showResult(ResultContents(staging_.StagingResult(), staging_.gCSCalculation()));
    editor_.RepaintEditor();
}

bool StagingWindows::StagingKey(int32_t itemNo, std::string& record)
{
    // False means the key is not a staging matter. A refused year still returns true, because the
    // message box has already answered it.
    if (staging_.gCSCalculation() <= 0 || !modCollabStaging::IsDerivedItem(static_cast<int16_t>(itemNo)))
        return false;
    if (!staging_.StagingYearAccepted(record)) {
        showMessageBox(modCollabStaging::kYearRefusal, std::nullopt, MsgButtons::OK, MsgIcon::Information);
        return true;
    }
    // Calculating comes first, because ShowStagingResult reads the result that staging_ holds.
    SetResultMessage(staging_.CalculateStaging(record));
    ShowStagingResult();
    staging_.WriteDerivedToRecord(record, true);
    return true;
}

void StagingWindows::ShowSchemaTable(const std::string& site, const std::string& histology, int16_t table,
                                     const std::string& fieldDescription)
{
    // Read whole first: a library failure leaves any open window as it was.
    const SchemaTableContent content = [&] {
        // The busy pointer lives only inside this lambda, so it ends before the window shows and
        // also when the load throws.
        const widgets::BusyPointer busy;
        return LoadSchemaTable(site, histology, table, fieldDescription);
    }();
    if (lookup_ == nullptr) {
        lookup_ = new frmCollabLookup(lookupLogic_, mainWindow_);
        QObject::connect(lookup_, &frmCollabLookup::unloaded, lookup_, [this] { lookup_ = nullptr; });
    }
    lookup_->Fill(content);
    lookup_->show();
    lookup_->RearrangeControls();
    editor_.RepaintEditor();
}

void StagingWindows::CollabLookupKey(const std::string& site, const std::string& histology, int16_t table,
                                     const std::string& fieldDescription)
{
    // Blanks alone count as missing, but the texts are passed on untrimmed.
    if (vb::Trim(site).empty() || vb::Trim(histology).empty()) {
        showMessageBox(kMissingSiteOrHistology, std::string(CollabLookupLogic::kTitle), MsgButtons::OK,
                       MsgIcon::Information);
        return;
    }
    ShowSchemaTable(site, histology, table, fieldDescription);
}

} // namespace quarnel::staging
