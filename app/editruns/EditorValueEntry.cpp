/*
 * Takes a field changed in the value panel on to staging and to the edits engine. Staging reads
 * gCurrentRecord and writes its derived fields back into it, while updateEngineField puts the new
 * text into the engine's own buffer and rerunEdits hands over to the navigation. The pick-list
 * cache, staging object and grid are joined by setters and may be null; the methods that need them
 * then return empty text or false, or do nothing.
 */
#include "EditorValueEntry.h"

#include "ComError.h"
#include "EditSettings.h"
#include "ErrorPane.h"
#include "InProcessState.h"
#include "KetrelBinding.h"
#include "MessageBox.h"
#include "ModEdits.h"
#include "NAACCRLayout.h"
#include "Navigation.h"
#include "PromptCache.h"
#include "SessionObjects.h"
#include "VbHelpers.h"
#include "VexFlexGrid.h"
#include "modCollabStaging.h"

namespace quarnel::editruns {

namespace {

const char* const kSource = "Quarnel";

// The field exempted from the SKIPEMPTY test of multi-field edits after
// every change of a field that is no date.
constexpr const char* kSkipEmptyExempt = "EOD--Extension Prost Path";
constexpr int32_t kExemptFromSkipEmpty = 4;

} // namespace

EditorValueEntry::EditorValueEntry(shell::InProcessState& inProcess, shell::EditSettings& settings,
                                   shell::SessionObjects& objects, EditRuns& runs, Navigation& nav, ErrorPane& pane)
    : inProcess_(inProcess), settings_(settings), objects_(objects), runs_(runs), nav_(nav), pane_(pane)
{
}

std::string EditorValueEntry::pickValue(int32_t k) const
{
    // pickLast is itself a valid index, so the test includes it; an index outside the list, or no
    // cache, gives empty text.
    return cache_ && k >= 0 && k <= cache_->pickLast() ? cache_->value(k) : std::string();
}

std::string EditorValueEntry::pickLabel(int32_t k) const
{
    return cache_ && k >= 0 && k <= cache_->pickLast() ? cache_->label(k) : std::string();
}

bool EditorValueEntry::isStagingInput(int32_t itemNo) const
{
    // A staging object whose gCSCalculation is zero or less counts as no staging, so no field is
    // then an input.
    return staging_ && staging_->gCSCalculation() > 0 &&
           staging::modCollabStaging::IsInputItem(static_cast<int16_t>(itemNo));
}

void EditorValueEntry::recalculateStaging()
{
    if (!staging_)
        return;
    // The calculation comes first because the write-back puts its results into this same record.
    staging_->CalculateStaging(inProcess_.gCurrentRecord);
    staging_->WriteDerivedToRecord(inProcess_.gCurrentRecord, true);
}

bool EditorValueEntry::isStagingOutput(int32_t itemNo) const
{
    return staging_ && staging_->gCSCalculation() > 0 &&
           staging::modCollabStaging::IsDerivedItem(static_cast<int16_t>(itemNo));
}

bool EditorValueEntry::stageForDisplay()
{
    if (!staging_)
        return false;
    // Tested ahead of both paths below, so a refused year neither calculates nor reaches the
    // staging key.
    if (!staging_->StagingYearAccepted(inProcess_.gCurrentRecord)) {
        showMessageBox(staging::modCollabStaging::kYearRefusal, std::string("Quarnel"), MsgButtons::OK,
                       MsgIcon::Information);
        return false;
    }
    // A joined key replaces the calculation and write-back below, and its answer is passed on
    // unchanged.
    if (stagingKey_)
        return stagingKey_(inProcess_.gCurrentRecord);
    staging_->CalculateStaging(inProcess_.gCurrentRecord);
    staging_->WriteDerivedToRecord(inProcess_.gCurrentRecord, true);
    return true;
}

void EditorValueEntry::SetValueCell(int16_t row, const std::string& text)
{
    if (!grid_)
        return;
    // The derived value goes into its cell; the selection stays on the field
    // the value panel edits.
    grid_->setTextMatrix(row, 1, text);
}

void EditorValueEntry::updateEngineField(int32_t layoutIndex, int32_t start, int32_t length,
                                         const std::string& padded, bool isDate)
{
    // Never more than the field's own columns reach the engine's buffer.
    if (static_cast<int32_t>(padded.size()) != length || length <= 0)
        throw ComError(5, kSource, "Invalid procedure call or argument");
    const edits::KetrelApi& kz = edits::ketrel();
    const std::string description = objects_.gNAACCRLayout->FieldDescription(static_cast<int16_t>(layoutIndex));
    const int32_t handle = kz.KZ_FieldHandle(description.c_str(), "S", "");

    const std::string layoutName = settings_.gNAACCRDataExchg;
    const std::string overlapping = pane_.FieldsAtColumn(start, length);
    // The text is a count, then field numbers, each behind a bar. For "2|14|15" the first bar is
    // at 1 and the next at 4, which gives "14"; the second pass finds no further bar and takes
    // "15" to the end. A plain "0" has no bar, so the loop is skipped.
    const size_t bar = overlapping.find('|');
    for (size_t at = bar; at != std::string::npos;) {
        const size_t next = overlapping.find('|', at + 1);
        const std::string number = overlapping.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        int32_t cleared = 0;
        kz.KZ_FieldOptions(kz.KZ_FieldHandleByLocal(static_cast<int32_t>(vb::Val(number)), layoutName.c_str()),
                           &cleared);
        at = next;
    }

    if (isDate) {
        // A date goes in through its field handle with the format "D6" and returns early, so the
        // SKIPEMPTY exemption below is not set for it.
        kz.KZ_UpdateField(handle, padded.c_str(), "D6");
        int32_t cleared = 0;
        kz.KZ_FieldOptions(handle, &cleared);
        return;
    }
    // Other fields are written by column, which is why padded must be exactly length characters.
    kz.KZ_UpdateRecordEx(edits::shared().workRecord, padded.c_str(), start, length);
    int32_t exempt = kExemptFromSkipEmpty;
    kz.KZ_FieldOptions(kz.KZ_FieldHandle(kSkipEmptyExempt, "S", ""), &exempt);
}

void EditorValueEntry::rerunEdits()
{
    nav_.RunEdits();
}

} // namespace quarnel::editruns
