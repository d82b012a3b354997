#pragma once

#include "LayoutApi.h"
#include "Variant.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel {

enum RecordType : int32_t { vexRecordTypeA = 1, vexRecordTypeC = 2, vexRecordTypeI = 3 };

// One version of the NAACCR record layout: per field its column name, item
// number, start and width in the fixed-width record, prompting and
// justification codes, description, grid flags, split-table numbers and
// protection; per layout the record lengths and version parameters. The
// editor keeps its per-field working state (value, grid row, protection,
// visibility, default) on the same object.
//
// Ownership: VexDataSets makes and keeps the object and hands out shared
// references; the program, the bundle engine and the edits objects hold it
// for the whole run. Only the two loaders touch a database.
//
// Field indexes run from 1 to FieldsCount; index 0 is valid and holds empty
// values. The text fields (prompting "X", at most 20) take the first indexes,
// so index order is not column order. Every per-field list is absent until
// the object is loaded; a bad index fails with the member's own error number
// (members FieldName to IsProtected) or with error 9.
class VEXDATA_API NAACCRLayout {
public:
    static constexpr int kMaxTextFields = 20;
    static constexpr char kMemoSeparator = '\x02';

    NAACCRLayout();

    int16_t RecordLength(int32_t iRecType) const;
    std::string Version() const { return version_; }
    std::string FieldName(int16_t iFieldIndex) const;
    int16_t FieldNumber(int16_t iFieldIndex) const;
    int16_t FieldLength(int16_t iFieldIndex) const;
    int16_t FieldStart(int16_t iFieldIndex) const;
    std::string FieldType(int16_t iFieldIndex) const;
    std::string FieldPrompting(int16_t iFieldIndex) const;
    std::string FieldDescription(int16_t iFieldIndex) const;
    std::string FieldJustification(int16_t iFieldIndex) const;
    int16_t IsPatientField(int16_t iFieldIndex) const;
    int16_t IsAbstractField(int16_t iFieldIndex) const;
    int16_t IsMedicalSummaryField(int16_t iFieldIndex) const;
    int16_t IsProtected(int16_t iFieldIndex) const;
    int16_t FieldsCount() const { return fieldsCount_; }
    std::string NAACCRGlobalValue() const { return globalValue_; }
    std::string NAACCRExchgValue() const { return exchgValue_; }
    void setNAACCRGlobalValue(const std::string& v) { globalValue_ = v; }
    void setNAACCRExchgValue(const std::string& v) { exchgValue_ = v; }

    // Replaces the caller's array by a copy of the text-field item numbers
    // (elements 0 to 20). The result is always Empty.
    Variant getTextFields(std::vector<int16_t>& nTextFields) const;
    // Replaces each caller array by an independent copy of one per-field list.
    void GetControlArrays(std::vector<std::string>& sField_Name, std::vector<int16_t>& iField_Num,
                          std::vector<int16_t>& iField_Start, std::vector<int16_t>& iField_Len,
                          std::vector<std::string>& sField_Type, std::vector<std::string>& sField_Desc,
                          std::vector<std::string>& sField_Just, std::vector<int16_t>& iMedTable,
                          std::vector<int16_t>& iPatTable, std::vector<int16_t>& iAbstable,
                          std::vector<int16_t>& iMedTableNo, std::vector<int16_t>& iPatTableNo,
                          std::vector<int16_t>& iAbsTableNo, std::vector<int16_t>& iField_Protected,
                          std::vector<int16_t>& iField_Invisible, std::vector<std::string>& sField_DefaultVal,
                          std::vector<int16_t>& iField_Critical, std::vector<int16_t>& iField_Row) const;

    std::string MetaFileName() const { return metaFileName_; }
    void setMetaFileName(const std::string& v) { metaFileName_ = v; }
    int16_t TextFieldsCount() const { return textFieldsCount_; }

    bool FieldProtected(int16_t iFieldIndex) const;
    void setFieldProtected(int16_t iFieldIndex, bool value);
    std::string fieldvalue(int16_t iFieldIndex) const;
    void setfieldvalue(int16_t iFieldIndex, const std::string& value);
    bool FieldInvisible(int16_t iFieldIndex) const;
    void setFieldInvisible(int16_t iFieldIndex, bool value);
    int16_t FieldRow(int16_t iFieldIndex) const;
    void setFieldRow(int16_t iFieldIndex, int16_t value);
    std::string FieldDefaultVal(int16_t iFieldIndex) const;
    void setFieldDefaultVal(int16_t iFieldIndex, const std::string& value);

    // Linear look-ups from index 1; -1 when absent. Names compare case-blind.
    int16_t IndexByNAACCRItemNo(int16_t iNAACCRItemNo) const;
    int16_t IndexByFieldName(const std::string& strFieldName) const;
    // Element 0 to 20 of the text-field item numbers; outside: error 9.
    int16_t TextField(int16_t FieldIndex) const;
    std::string ControlTable() const { return controlTable_; }

    int16_t LengthOfAbstract() const { return lengthOfAbstract_; }
    void setLengthOfAbstract(int16_t v) { lengthOfAbstract_ = v; }
    int16_t LengthOfIncidence() const { return lengthOfIncidence_; }
    void setLengthOfIncidence(int16_t v) { lengthOfIncidence_ = v; }
    int16_t LengthOfConfidential() const { return lengthOfConfidential_; }
    void setLengthOfConfidential(int16_t v) { lengthOfConfidential_ = v; }
    int16_t ColProjects() const { return colProjects_; }
    void setColProjects(int16_t v) { colProjects_ = v; }
    int16_t ColVersionID() const { return colVersionID_; }
    void setColVersionID(int16_t v) { colVersionID_ = v; }
    // Kept as decimal text; reading it before the first write fails with 13.
    int16_t ColRecType() const;
    void setColRecType(int16_t v);

    int16_t FieldAbsTable(int16_t iFieldIndex) const;
    int16_t AbsTableCnt() const { return absTableCnt_; }
    int16_t PatTableCnt() const { return patTableCnt_; }
    int16_t MedTableCnt() const { return medTableCnt_; }

    // Packs the text values (a list indexed by field index, elements at least
    // 1 to TextFieldsCount) into one MemoText: in item-number order, each
    // value trimmed and followed by the separator of code 2. Returns 0.
    int16_t CompressMemoText(std::string& sMemoText, const std::vector<std::string>& sTextStrs) const;
    // Splits a MemoText back into the caller's list. Returns 0 (one part per
    // text field), -1 (fewer: the missing parts are empty and the missing
    // separators are appended to sMemoText) or 1 (more: extra parts ignored).
    int16_t GetMemoTextArray(std::string& sMemoText, std::vector<std::string>& sTextStrs) const;
    int16_t FieldPatTable(int16_t iFieldIndex) const;
    int16_t FieldMedTable(int16_t iFieldIndex) const;
    // Replaces sTextStrs by the trimmed text fields cut from a record. Returns 0.
    int16_t GetTextFromNAACCRRec(const std::string& NAACCRtext, std::vector<std::string>& sTextStrs) const;
    // As IndexByFieldName, but an absent name fails with 0x80040526.
    int16_t FieldIndex(const std::string& FieldName) const;
    int16_t FieldCriticalFlag(int16_t FieldIndex) const;
    void setFieldCriticalFlag(int16_t FieldIndex, int16_t value);
    // Sets the per-project critical flags from CRITICALFIELDS of the registry database.
    void LoadCriticalFields();
    std::string FieldPromptingValue(int16_t iFieldIndex) const;
    // No operation fills the validation keys: every call fails with error 9.
    std::string ValidateKey(int16_t iFieldIndex) const;
    std::string UnknownValues(int16_t iFieldIndex) const;
    // Stores the value as text; Null fails with 94.
    void setUnknownValues(int16_t iFieldIndex, const Variant& value);

    // For the library's own use.
    void setVersion(const std::string& v) { version_ = v; }
    void setControlTable(const std::string& v) { controlTable_ = v; }
    void setFieldAbsTable(int16_t iFieldIndex, int16_t value);
    void setFieldPatTable(int16_t iFieldIndex, int16_t value);
    void setFieldMedTable(int16_t iFieldIndex, int16_t value);
    // Reads the fields of ControlTable() over the control connection, ordered
    // by the column strOrderBy. On failure shows "Control Database Format
    // Error" and fails with 1317.
    void LoadNCCRFields(const std::string& strOrderBy);

private:
    struct Fields {
        std::vector<std::string> name, type, description, justification, unknownValues, promptingValue, value,
            defaultValue;
        std::vector<int16_t> number, start, length, patGrid, medGrid, absGrid, absTable, patTable, medTable,
            protection, row, invisible, critical;
        void resize(size_t n);
    };

    bool validIndex(int16_t i) const { return loaded_ && i >= 0 && i <= fieldsCount_; }
    // The checks run on every field read (hundreds per record in an edit
    // run), so their passing path is inline.
    void checkIndex(int16_t i, int32_t code, const char* source) const
    {
        if (!validIndex(i)) [[unlikely]]
            failIndex(code, source);
    }
    void checkIndex9(int16_t i) const
    {
        if (!validIndex(i)) [[unlikely]]
            failIndex9();
    }
    [[noreturn]] static void failIndex(int32_t code, const char* source);
    [[noreturn]] static void failIndex9();
    // The element of a per-field list, after the index check of the member
    // (its own error number and source, or error 9).
    template <typename T>
    const T& at(const std::vector<T>& list, int16_t i, int32_t code, const char* source) const
    {
        checkIndex(i, code, source);
        return list[static_cast<size_t>(i)];
    }
    template <typename T>
    const T& at(const std::vector<T>& list, int16_t i) const
    {
        checkIndex9(i);
        return list[static_cast<size_t>(i)];
    }
    void loadFields(const std::string& strOrderBy);

    std::string version_, controlTable_, metaFileName_, globalValue_, exchgValue_;
    int16_t lengthOfAbstract_ = 0, lengthOfIncidence_ = 0, lengthOfConfidential_ = 0;
    int16_t colVersionID_ = 0, colProjects_ = 0;
    std::string colRecType_;
    bool colRecTypeSet_ = false;
    int16_t fieldsCount_ = 0, textFieldsCount_ = 0;
    int16_t absTableCnt_ = 0, patTableCnt_ = 0, medTableCnt_ = 0;

    bool loaded_ = false;
    Fields f_;
    std::array<int16_t, kMaxTextFields + 1> textFieldItem_{};
    std::array<int16_t, kMaxTextFields + 1> textFieldOrder_{};
};

// The field reads an edit run makes for every field of every record, inline.
inline int16_t NAACCRLayout::FieldNumber(int16_t i) const
{
    return at(f_.number, i, 0x517, "VexData.NAACCRLayout.FieldNumber");
}

inline int16_t NAACCRLayout::FieldLength(int16_t i) const
{
    return at(f_.length, i, 0x518, "VexData.NAACCRLayout.FieldLength");
}

inline int16_t NAACCRLayout::FieldStart(int16_t i) const
{
    return at(f_.start, i, 0x519, "VexData.NAACCRLayout.FieldStart");
}

inline bool NAACCRLayout::FieldInvisible(int16_t i) const { return at(f_.invisible, i) != 0; }
inline int16_t NAACCRLayout::FieldRow(int16_t i) const { return at(f_.row, i); }
inline int16_t NAACCRLayout::FieldAbsTable(int16_t i) const { return at(f_.absTable, i); }

} // namespace quarnel
