#pragma once

#include "SplitRecord.h"

namespace quarnel {

// A facility abstract over the tables Abstracts, Abstracts_2, ..., keyed by
// AbsRefID. Its text fields travel packed into the Remarks column of the
// first table; while the record stands on a row they live in a text store,
// written back by Update.
class VEXDATA_API Abstract : public SplitRecord {
public:
    Abstract();

    void AttachLayout(const std::shared_ptr<NAACCRLayout>& layout) override;
    void AttachRecordsets(const std::vector<std::shared_ptr<quarnel::Recordset>>& recordsets) override;

    // Seeks on the driving table's index; the other tables follow on use.
    void SeekRecord(const Variant& vValue) override;
    void Filter(const std::string&) {}
    // Always the empty text; writing changes nothing.
    std::string FieldByNAACCRNum(int16_t) const { return {}; }
    void setFieldByNAACCRNum(int16_t, const std::string&) {}
    // True when a field critical for any project holds the empty text.
    bool CriticalFieldsMissing();

    int16_t FieldRow(int16_t Index) const { return copyAt(copies_.iField_Row, Index); }
    void setFieldRow(int16_t Index, int16_t v) { setCopy(copies_.iField_Row, Index, v); }
    int16_t FieldStart(int16_t Index) const { return copyAt(copies_.iField_Start, Index); }
    void setFieldStart(int16_t Index, int16_t v) { setCopy(copies_.iField_Start, Index, v); }
    std::string FieldType(int16_t Index) const { return copyAt(copies_.sField_Type, Index); }
    void setFieldType(int16_t Index, const std::string& v) { setCopy(copies_.sField_Type, Index, v); }

protected:
    int16_t tableOf(int16_t i) const override { return copyAt(copies_.iAbsTableNo, i); }
    int16_t membershipOf(int16_t i) const override { return copyAt(copies_.iAbstable, i); }
    bool layoutMember(int16_t) const override { return true; }
    int16_t getTable(const std::string& name) const override;
    bool isTextField(int16_t i) const override { return copyAt(copies_.sField_Type, i) == "X"; }
    Variant textField(int16_t i) const override;
    void setTextField(int16_t i, const Variant& v) override;
    void reloadTexts() override;
    void beforeUpdate() override;
    void afterUpdate() override { textsChanged_ = false; }
    void afterCancel() override;
    bool textsPending() const override { return textsChanged_; }
    void afterAddNew() override;
    void beforeNamedWrite(const std::string& name, const Variant& v) override;

private:
    std::vector<std::string> texts_;
    std::vector<int16_t> textFieldNums_;
    int16_t textFieldsCount_ = 0;
    bool textsChanged_ = false;
};

} // namespace quarnel
