/*
 * Keeps the packed text fields of an abstract in step with the Remarks column of its first table,
 * on top of the row handling in SplitRecord. Attaching recordsets, seeking and cancelling unpack
 * Remarks into texts_, and beforeUpdate packs texts_ back into it. textsChanged_ marks edits that
 * are not yet written. The layout must be attached before the recordsets, since it sizes texts_
 * and does the packing and unpacking.
 */
#include "Abstract.h"

#include "VbHelpers.h"

#include <array>

namespace quarnel {

namespace {

// Filled by position, so the entries must keep the member order of RecordFamily; many share a
// type, and two swapped strings would still compile.
const RecordFamily kAbstractFamily = {
    "Abstract", "Abstracts", "AbsRefID", &NAACCRLayout::AbsTableCnt,
    1202, "VexObjects.Abstract.Update", 1203, "VexObjects.Abstract.CancelUpdate",
    1205, "VexData.Abstract.GetRecordsets", "VexData.Abstract.Recordset",
    "VexObjects.Abstract.FieldByIndex", "VexObjects.Abstract.FieldByIndex",
    "VexObjects.Abstract.FieldByName", "VexObjects.Abstract.FieldByName",
    "VexObjects.Abstract.Max", "VexObjects.Abstract.Min",
    true,
};

} // namespace

Abstract::Abstract() : SplitRecord(kAbstractFamily) {}

void Abstract::AttachLayout(const std::shared_ptr<NAACCRLayout>& layout)
{
    SplitRecord::AttachLayout(layout);
    textFieldsCount_ = layout->TextFieldsCount();
    layout->getTextFields(textFieldNums_);
}

void Abstract::AttachRecordsets(const std::vector<std::shared_ptr<quarnel::Recordset>>& recordsets)
{
    SplitRecord::AttachRecordsets(recordsets);
    // One element more than the layout's count, so that numbering can start at 1: three text
    // fields give indexes 0 to 3.
    texts_.assign(static_cast<size_t>(layout_->TextFieldsCount()) + 1, std::string());
    textsChanged_ = false;
    if (recordsets.size() > 1 && recordsets[1] && recordsets[1]->state() == adStateOpen && !recordsets[1]->eof())
        reloadTexts();
}

void Abstract::reloadTexts()
{
    std::string memo = slot(1)->value("Remarks").concatText();
    layout_->GetMemoTextArray(memo, texts_);
    textsChanged_ = false;
}

Variant Abstract::textField(int16_t i) const
{
    if (i < 0 || static_cast<size_t>(i) >= texts_.size())
        vb::raise(vb::ErrSubscript);
    return Variant(texts_[static_cast<size_t>(i)]);
}

void Abstract::setTextField(int16_t i, const Variant& v)
{
    if (i < 0 || static_cast<size_t>(i) >= texts_.size())
        vb::raise(vb::ErrSubscript);
    if (v.isNull())
        return;   // Null never counts as a different value
    std::string text = v.concatText();
    // An equal text leaves the flag alone, so storing a value that is already there creates
    // nothing to save.
    if (text != texts_[static_cast<size_t>(i)]) {
        texts_[static_cast<size_t>(i)] = std::move(text);
        textsChanged_ = true;
    }
}

void Abstract::beforeNamedWrite(const std::string& name, const Variant& v)
{
    if (vb::UCase(name) != "REMARKS")
        return;
    std::string memo = vb::CStr(v);
    // beforeUpdate rebuilds Remarks from texts_, so a memo written by name has to be unpacked
    // here, or the next update would replace it with the old texts.
    layout_->GetMemoTextArray(memo, texts_);
    textsChanged_ = true;
}

void Abstract::beforeUpdate()
{
    std::string memo;
    layout_->CompressMemoText(memo, texts_);
    slot(1)->setValue("Remarks", Variant(memo));
}

void Abstract::afterCancel()
{
    // The text store follows the row again: what was cancelled is gone.
    const auto& driving = slot(1);
    if (driving->state() == adStateOpen && !driving->eof() && !driving->bof())
        reloadTexts();
    // Needed besides the reload, which is skipped when the driving table is closed or stands on no
    // row.
    textsChanged_ = false;
}

void Abstract::afterAddNew()
{
    for (size_t i = 1; i < texts_.size(); ++i)
        texts_[i].clear();
    textsChanged_ = false;
}

void Abstract::SeekRecord(const Variant& vValue)
{
    // Pending texts belong to the row being left and reloadTexts overwrites them, so this has to
    // come before the seek.
    saveBeforeMove();
    markStale();
    const auto& driving = slot(1);
    driving->seek(vValue);
    if (!driving->eof())
        reloadTexts();
}

// Fixed names and prefixes are tried before the layout and win over a layout field of the same
// name: "HeldFor2" gives 1 without a lookup. A name found nowhere gives 0.
int16_t Abstract::getTable(const std::string& name) const
{
    static const std::array<const char*, 15> kFirstTable = {
        "EDITORINIT", "DATEEDITED", "DATECREATED", "DATEOFFLOADED", "COMPLETED", "REMARKS", "STATUS1", "STATUS2",
        "STATUS3", "STATUSDATE1", "STATUSDATE2", "STATUSDATE3", "NAMEX", "MEDREFID", "ABSREFID"};
    const std::string u = vb::UCase(name);
    if (u.rfind("HELDFOR", 0) == 0 || u.rfind("PROJECT", 0) == 0)
        return 1;
    for (const char* fixed : kFirstTable)
        if (u == fixed)
            return 1;
    if (u == "DATEFACUPDATED")
        return 3;
    for (int16_t i = 1; i <= layout_->FieldsCount(); ++i)
        if (vb::equalsNoCase(layout_->FieldName(i), name))
            return layout_->FieldAbsTable(i);
    return 0;
}

bool Abstract::CriticalFieldsMissing()
{
    for (int16_t i = 1; i <= fieldsCount_; ++i) {
        const int16_t mask = layout_->FieldCriticalFlag(i);
        const Variant v = Fields(Variant(i));
        if (v.type() == VarType::Text && v.toText().empty() && mask > 0)
            return true;
    }
    return false;
}

} // namespace quarnel
