#pragma once

#include "LayoutApi.h"
#include "NAACCRLayout.h"
#include "Recordset.h"
#include "Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {

// What tells the three split-record classes apart: their table family, key,
// table count and the numbers and sources of their errors.
struct RecordFamily {
    const char* className;        // "Abstract"
    const char* table1;           // "Abstracts"; table t >= 2 is table1 + "_" + t
    const char* keyColumn;        // "AbsRefID"
    int16_t (NAACCRLayout::*tableCount)() const;
    int32_t updateCode;
    const char* updateSource;
    int32_t cancelCode;
    const char* cancelSource;
    int32_t recordsetsCode;
    const char* recordsetsSource;
    const char* recordsetSource;
    const char* byIndexReadSource;
    const char* byIndexWriteSource;
    const char* byNameReadSource;
    const char* byNameWriteSource;
    const char* maxSource;
    const char* minSource;
    // Formatting pads an empty value too (the abstract's rule), and a Null
    // written with formatting on fails for every field, not only dates.
    bool strictFormatting;
};

// The per-field arrays a record copies from its layout when it is attached,
// under the names of NAACCRLayout::GetControlArrays' parameters.
struct LayoutCopies {
    std::vector<std::string> sField_Name, sField_Type, sField_Desc, sField_Just, sField_DefaultVal;
    std::vector<int16_t> iField_Num, iField_Start, iField_Len, iMedTable, iPatTable, iAbstable, iMedTableNo,
        iPatTableNo, iAbsTableNo, iField_Protected, iField_Invisible, iField_Critical, iField_Row;
    void copyFrom(const NAACCRLayout& layout);
};

// One case record stored column-wise over a family of tables that share a
// key column. Table 1 drives: its cursor decides the current record, and
// moves touch it alone, marking the other tables stale; a stale or closed
// table is re-opened on the driving key when one of its fields is next used.
//
// Ownership: the record shares its recordsets (with the data-set object's
// per-thread arrays in some modes) and its layout; it owns neither the
// connection nor the layout. Pending changes are stored whole: a move, a
// search or a bookmark first stores every pending change, so no table is
// left holding half an edit.
class VEXDATA_API SplitRecord {
public:
    virtual ~SplitRecord() = default;

    // Library-internal: called by VexDataSets, layout first.
    virtual void AttachLayout(const std::shared_ptr<NAACCRLayout>& layout);
    virtual void AttachRecordsets(const std::vector<std::shared_ptr<quarnel::Recordset>>& recordsets);

    // The current record's field by layout index (a number or numeric text)
    // or by column name.
    Variant Fields(const Variant& vFieldIndex);
    void setFields(const Variant& vFieldIndex, const Variant& varFieldValue);
    Variant FieldByIndex(int16_t iFieldIndex);
    // varVal receives the value as formatted for storing.
    void setFieldByIndex(int16_t iFieldIndex, Variant& varVal);
    Variant FieldByName(const std::string& strFieldName);
    void setFieldByName(const std::string& strFieldName, Variant& varVal);
    bool AutoFormatValues() const { return autoFormat_; }
    void setAutoFormatValues(bool v) { autoFormat_ = v; }

    void Update();
    void CancelUpdate();
    bool Eof();
    bool Bof();
    void MoveNext();
    void MoveLast();
    void MoveFirst();
    void MovePrevious();
    void CloseRecordset();
    void setIndex(const std::string& vNewValue);
    virtual void SeekRecord(const Variant& vValue);
    // lSkip, iDirection and lStart are accepted and not used: the search
    // runs forward from the current row.
    void Find(const std::string& strCriteria, int32_t lSkip = 0, int16_t iDirection = 1, int32_t lStart = 0);
    std::vector<std::shared_ptr<quarnel::Recordset>> Recordsets();
    std::shared_ptr<quarnel::Recordset> Recordset(int16_t Index);
    int32_t RecordCount();
    std::vector<Variant> BookMark();
    void setBookMark(const std::vector<Variant>& varBookMark);
    bool SupportsIndex();
    int16_t State();
    virtual void AddNew(int32_t key);
    std::string GetXML();
    std::string Max(const std::string& strFieldName);
    std::string Min(const std::string& strFieldName);

    // Field metadata from the copies taken at attach time.
    std::string FieldName(int16_t Index) const;
    std::string FieldLength(int16_t Index) const;
    std::string FieldJustification(int16_t Index) const;
    int16_t FieldStartCol(int16_t Index) const;
    bool FieldExists(int16_t Index) const;
    int16_t FieldTableNo(int16_t Index) const;
    std::string FieldDataType(int16_t Index) const;
    std::string FieldDefaultVal(int16_t Index) const;
    std::string FieldDescription(int16_t Index) const;
    bool FieldInvisible(int16_t Index) const;
    int16_t FieldNAACCRNumber(int16_t Index) const;
    std::string FieldPrompting(int16_t Index) const;

protected:
    explicit SplitRecord(const RecordFamily& family);

    int16_t tableCount() const { return static_cast<int16_t>(recordsets_.empty() ? 0 : recordsets_.size() - 1); }
    std::string tableName(int16_t t) const;
    // The recordset of slot t; an empty slot receives a new, closed one.
    const std::shared_ptr<quarnel::Recordset>& slot(int16_t t);
    // Opens a table on the driving table's current key and clears its flag.
    void resynchronise(int16_t t);
    void bringInStep(int16_t t, const std::string& column);
    void markStale();
    // The table a layout field is read from and written to.
    int16_t tableFor(int16_t i) const;
    // Stores every pending change before the driving table moves.
    void saveBeforeMove();
    bool pendingChanges();
    template <typename T>
    const T& copyAt(const std::vector<T>& list, int16_t i) const;
    template <typename T>
    void setCopy(std::vector<T>& list, int16_t i, const T& value) const
    {
        copyAt(list, i);
        list[static_cast<size_t>(i)] = value;
    }

    // What each class decides for itself.
    virtual int16_t tableOf(int16_t i) const = 0;
    virtual int16_t membershipOf(int16_t i) const = 0;
    virtual bool layoutMember(int16_t i) const = 0;   // the layout's own flag, for GetXML
    virtual int16_t getTable(const std::string& name) const = 0;
    virtual bool isTextField(int16_t) const { return false; }
    virtual Variant textField(int16_t) const { return Variant(); }
    virtual void setTextField(int16_t, const Variant&) {}
    virtual void reloadTexts() {}
    virtual void beforeUpdate() {}
    virtual void afterUpdate() {}
    virtual void afterCancel() {}
    virtual bool textsPending() const { return false; }
    virtual void prepareAddNew(int16_t) {}
    virtual void afterAddNew() {}
    virtual void beforeNamedWrite(const std::string&, const Variant&) {}

    Variant formatForRead(int16_t i, const Variant& v) const;
    Variant formatForWrite(int16_t i, const Variant& v) const;
    void moveDriving(void (quarnel::Recordset::*move)());
    std::string scan(const std::string& strFieldName, bool greatest);
    [[noreturn]] void rethrow(int32_t code, const char* source) const;

    const RecordFamily& family_;
    std::shared_ptr<NAACCRLayout> layout_ = std::make_shared<NAACCRLayout>();
    int16_t fieldsCount_ = 0;
    LayoutCopies copies_;
    std::vector<std::shared_ptr<quarnel::Recordset>> recordsets_;
    std::vector<bool> stale_;
    std::vector<Variant> bookmarks_;
    bool autoFormat_ = false;
};

} // namespace quarnel
