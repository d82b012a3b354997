/*
 * Presents one record spread over several tables as a single cursor with fields that can be read
 * and written. AttachLayout copies the field arrays and must run before AttachRecordsets, which
 * sizes the slots from the layout's table count. A field access finds the table, brings it onto
 * the driving key if it is stale or closed, then reads or writes the column, formatted if that is
 * switched on. A cursor move first stores pending edits and then flags the secondary tables, so
 * their queries wait until a field needs them. Update stores all open tables in one transaction
 * when table 1 has an open connection.
 */
#include "SplitRecord.h"

#include "ComError.h"
#include "Connection.h"
#include "DbErrors.h"
#include "RecordErrors.h"
#include "VbHelpers.h"
#include "modGlobals.h"

#include <exception>

namespace quarnel {

void LayoutCopies::copyFrom(const NAACCRLayout& layout)
{
    layout.GetControlArrays(sField_Name, iField_Num, iField_Start, iField_Len, sField_Type, sField_Desc, sField_Just,
                            iMedTable, iPatTable, iAbstable, iMedTableNo, iPatTableNo, iAbsTableNo, iField_Protected,
                            iField_Invisible, sField_DefaultVal, iField_Critical, iField_Row);
}

SplitRecord::SplitRecord(const RecordFamily& family) : family_(family) {}

// The caller sees the family's number instead of the original one. Outside a catch block the bare
// throw in rethrowAs would end the program.
void SplitRecord::rethrow(int32_t code, const char* source) const { rethrowAs(comObjectError(code), source); }

// The arrays are a snapshot: a later change to the layout object shows in lookups through layout_,
// such as IndexByFieldName, but not in copies_.
void SplitRecord::AttachLayout(const std::shared_ptr<NAACCRLayout>& layout)
{
    layout_ = layout;
    fieldsCount_ = layout->FieldsCount();
    copies_.copyFrom(*layout);
}

void SplitRecord::AttachRecordsets(const std::vector<std::shared_ptr<quarnel::Recordset>>& recordsets)
{
    // One slot more than there are tables, so that the index equals the table number. With 3
    // tables and an input of 3 elements, slots 1 and 2 are taken over and slot 3 stays null until
    // slot() fills it; surplus input is ignored.
    const int16_t n = ((*layout_).*family_.tableCount)();
    recordsets_.assign(static_cast<size_t>(n) + 1, nullptr);
    stale_.assign(static_cast<size_t>(n) + 1, false);
    for (size_t t = 1; t < recordsets.size() && t <= static_cast<size_t>(n); ++t)
        recordsets_[t] = recordsets[t];
}

std::string SplitRecord::tableName(int16_t t) const
{
    return t == 1 ? std::string(family_.table1) : std::string(family_.table1) + "_" + std::to_string(t);
}

// The reference is to the array's own element, so CloseRecordset empties it and AttachRecordsets
// can invalidate it. Number 0 is accepted and gives the unused slot.
const std::shared_ptr<quarnel::Recordset>& SplitRecord::slot(int16_t t)
{
    if (t < 0 || t > tableCount())
        vb::raise(vb::ErrSubscript);
    auto& rs = recordsets_[static_cast<size_t>(t)];
    if (!rs)
        rs = quarnel::Recordset::create();
    return rs;
}

// Turns a bad index into a subscript error instead of a read outside the vector. Before
// AttachLayout the lists are empty, so any index fails.
template <typename T>
const T& SplitRecord::copyAt(const std::vector<T>& list, int16_t i) const
{
    if (i < 0 || static_cast<size_t>(i) >= list.size())
        vb::raise(vb::ErrSubscript);
    return list[static_cast<size_t>(i)];
}

void SplitRecord::resynchronise(int16_t t)
{
    const auto& rs = slot(t);
    // The same object is closed and opened again, not replaced, so others who share the pointer
    // see the new rows and its cursor and lock types carry over.
    if (rs->state() == adStateOpen)
        rs->close();
    // In SQL a comparison with Null matches no row, so a Null key is refused here instead of
    // giving an empty table that looks like a missing record.
    const Variant key = slot(1)->value(family_.keyColumn);
    if (key.isNull())
        throw ComError(vb::ErrInvalidNull, "",
                       std::string("The ") + family_.keyColumn + " of the current row of " + family_.table1 + " is Null.");
    // The key travels as a parameter and needs no quoting. For patient 57 and table 2 the text is
    // SELECT * FROM Patients_2 WHERE PatientID = ? with 57 bound.
    rs->open("SELECT * FROM " + tableName(t) + " WHERE " + family_.keyColumn + " = ?", nullptr, rs->cursorType(),
             rs->lockType(), adCmdText, {key});
    // Reached only when the open succeeded; after a failure the flag keeps its value and the next
    // use tries again.
    stale_[static_cast<size_t>(t)] = false;
}

void SplitRecord::bringInStep(int16_t t, const std::string& column)
{
    // Routing answers 0 for a column it cannot place, so an unknown name ends here as
    // item-not-found and slot 0 is not read.
    if (t == 0 || t > tableCount())
        throw ComError(dberr::ItemNotFound, "",
                       " Field " + column + " not found in " + family_.table1 + " tables.");
    if (t == 1)
        return;
    // Closed is tested besides stale because newly attached or dropped recordsets can be closed
    // while their flag is still false.
    if (slot(t)->state() == adStateClosed || stale_[static_cast<size_t>(t)])
        resynchronise(t);
}

int16_t SplitRecord::tableFor(int16_t i) const
{
    // The family's key is a column of every table, whatever the layout's
    // mask of a field of that name says: it is read from the driving table.
    const int16_t t = tableOf(i);
    return t == 0 && vb::equalsNoCase(copyAt(copies_.sField_Name, i), family_.keyColumn) ? int16_t{1} : t;
}

// Sends no query. A walk over 1000 rows that reads columns of table 1 alone therefore causes no
// re-opening of the others through these flags.
void SplitRecord::markStale()
{
    for (int16_t t = 2; t <= tableCount(); ++t)
        stale_[static_cast<size_t>(t)] = true;
}

bool SplitRecord::pendingChanges()
{
    if (textsPending())
        return true;
    for (int16_t t = 1; t <= tableCount(); ++t) {
        // Reads the array directly, since slot() would create a recordset merely to learn that it
        // holds no edit.
        const auto& rs = recordsets_[static_cast<size_t>(t)];
        if (rs && rs->state() == adStateOpen && rs->editing())
            return true;
    }
    return false;
}

// If Update throws, the exception leaves the calling move before the cursor is touched, so the
// record stays current with its edits.
void SplitRecord::saveBeforeMove()
{
    if (pendingChanges())
        Update();
}

// ---- field values ----------------------------------------------------------

Variant SplitRecord::formatForRead(int16_t i, const Variant& v) const
{
    const std::string& just = copyAt(copies_.sField_Just, i);
    std::string s = v.concatText();
    // Dates are converted before padding, so the field length applies to the converted text.
    if (just == "D")
        s = FormatDateValue(s, "D");
    // Without strict formatting an empty text stays empty and is not filled up to the field
    // length.
    if (family_.strictFormatting || !s.empty())
        s = PadFieldValue(s, just, copyAt(copies_.iField_Len, i));
    return Variant(s);
}

Variant SplitRecord::formatForWrite(int16_t i, const Variant& v) const
{
    const std::string& just = copyAt(copies_.sField_Just, i);
    // In a family without strict formatting, Null passes through unpadded for fields other than
    // dates. A Null date goes on to CStr and fails there.
    if (v.isNull() && !family_.strictFormatting && just != "D")
        return v;
    std::string s = vb::CStr(v);   // Null fails with 94
    if (just == "D") {
        const std::string date = FormatDateValue(s, "M");
        // A date that cannot be converted is refused, never stored as the
        // converter's empty text or its after-today mark.
        if (!vb::Trim(s).empty() && (date.empty() || date == "H"))
            throw ComError(vb::ErrInvalidCall, "",
                           "'" + s + "' is not a date that field " + copyAt(copies_.sField_Name, i) + " can store" +
                               (date == "H" ? ": it lies after today." : " (mm/dd/ccyy)."));
        s = date;
    }
    if (family_.strictFormatting || !s.empty())
        s = PadFieldValue(s, just, copyAt(copies_.iField_Len, i));
    return Variant(s);
}

Variant SplitRecord::Fields(const Variant& vFieldIndex)
{
    // Numeric text is taken as an index, so a column with an all-digit name can be reached only
    // through FieldByName.
    if (vb::IsNumeric(vFieldIndex))
        return FieldByIndex(vb::CInt(vFieldIndex));
    return FieldByName(vb::CStr(vFieldIndex));
}

void SplitRecord::setFields(const Variant& vFieldIndex, const Variant& varFieldValue)
{
    Variant copy = varFieldValue;   // formatting never reaches the caller's value
    if (vb::IsNumeric(vFieldIndex))
        setFieldByIndex(vb::CInt(vFieldIndex), copy);
    else
        setFieldByName(vb::CStr(vFieldIndex), copy);
}

Variant SplitRecord::FieldByIndex(int16_t i)
{
    try {
        // Tested before tableFor, so a class that holds texts itself needs no table number for
        // them.
        if (isTextField(i))
            return textField(i);
        const std::string& name = copyAt(copies_.sField_Name, i);
        const int16_t t = tableFor(i);
        bringInStep(t, name);
        const Variant v = slot(t)->value(name);
        // Null is returned unformatted, so the caller can still tell it from an empty text. Index
        // 0 is not formatted either.
        return autoFormat_ && !v.isNull() && i > 0 ? formatForRead(i, v) : v;
    } catch (...) {
        rethrow(1230, family_.byIndexReadSource);
    }
}

void SplitRecord::setFieldByIndex(int16_t i, Variant& varVal)
{
    try {
        if (isTextField(i)) {
            setTextField(i, varVal);
            return;
        }
        const std::string& name = copyAt(copies_.sField_Name, i);
        const int16_t t = tableFor(i);
        bringInStep(t, name);
        // The caller's variable is replaced before the store, so it holds the formatted text even
        // if setValue then fails.
        if (autoFormat_)
            varVal = formatForWrite(i, varVal);
        slot(t)->setValue(name, varVal);
    } catch (...) {
        rethrow(1201, family_.byIndexWriteSource);
    }
}

Variant SplitRecord::FieldByName(const std::string& strFieldName)
{
    try {
        const int16_t i = layout_->IndexByFieldName(strFieldName);
        // Below 1 the layout does not name the column. getTable picks the table, and the value
        // goes back unformatted because there is no length or justification to apply.
        if (i < 1) {
            const int16_t t = getTable(strFieldName);
            bringInStep(t, strFieldName);
            return slot(t)->value(strFieldName);
        }
        if (isTextField(i))
            return textField(i);
        const int16_t t = tableFor(i);
        bringInStep(t, strFieldName);
        const Variant v = slot(t)->value(strFieldName);
        return autoFormat_ && !v.isNull() ? formatForRead(i, v) : v;
    } catch (...) {
        rethrow(1231, family_.byNameReadSource);
    }
}

void SplitRecord::setFieldByName(const std::string& strFieldName, Variant& varVal)
{
    try {
        // The hook sees the value before formatting, also for columns the layout lacks. By
        // throwing it can refuse the write before any table is touched.
        beforeNamedWrite(strFieldName, varVal);
        const int16_t i = layout_->IndexByFieldName(strFieldName);
        if (i < 1) {
            const int16_t t = getTable(strFieldName);
            bringInStep(t, strFieldName);
            slot(t)->setValue(strFieldName, varVal);
            return;
        }
        if (isTextField(i)) {
            setTextField(i, varVal);
            return;
        }
        const int16_t t = tableFor(i);
        bringInStep(t, strFieldName);
        // An empty text is stored as it stands, even in a strict family, where a write by index
        // would pad it.
        if (autoFormat_ && !(varVal.type() == VarType::Text && varVal.toText().empty()))
            varVal = formatForWrite(i, varVal);
        slot(t)->setValue(strFieldName, varVal);
    } catch (...) {
        rethrow(1232, family_.byNameWriteSource);
    }
}

// ---- saving and dropping ---------------------------------------------------

void SplitRecord::Update()
{
    std::vector<quarnel::Recordset::PendingChange> pending;
    try {
        // Runs before the changes are captured, so whatever the hook writes into the recordsets is
        // restored with them after a failure.
        beforeUpdate();
        // slot() fills empty slots, which gives one entry per table without gaps: the change of
        // table t is pending[t - 1].
        for (int16_t t = 1; t <= tableCount(); ++t)
            pending.push_back(slot(t)->pendingChange());
        // The tables of one record are stored together or not at all; after
        // a failure every change is pending again, so Update can be retried.
        std::shared_ptr<Connection> conn = slot(1)->activeConnection();
        // Stays null when table 1 has no open connection; the tables are then stored one after
        // another without a common transaction.
        std::unique_ptr<Transaction> tx;
        if (conn && conn->isOpen())
            tx = std::make_unique<Transaction>(*conn);
        try {
            for (int16_t t = 1; t <= tableCount(); ++t)
                if (slot(t)->state() == adStateOpen)
                    slot(t)->update();
            if (tx)
                tx->commit();
        } catch (...) {
            // The uncommitted transaction is dropped first, so the edits are put back on
            // recordsets that are no longer inside it.
            tx.reset();
            for (int16_t t = 1; t <= tableCount(); ++t)
                slot(t)->restorePendingChange(pending[static_cast<size_t>(t) - 1]);
            throw;
        }
        // Runs after the commit and outside the inner try: an exception here is reported under the
        // update's code, but the rows are already stored and no change is restored.
        afterUpdate();
    } catch (...) {
        rethrow(family_.updateCode, family_.updateSource);
    }
}

void SplitRecord::CancelUpdate()
{
    try {
        for (int16_t t = 1; t <= tableCount(); ++t)
            if (slot(t)->state() == adStateOpen)
                slot(t)->cancelUpdate();
        // Reached once all open tables have dropped their edits, so the hook can rely on that.
        afterCancel();
    } catch (...) {
        rethrow(family_.cancelCode, family_.cancelSource);
    }
}

void SplitRecord::AddNew(int32_t key)
{
    // Edits of the previous record must be stored first, as addNew moves each table to another
    // row.
    saveBeforeMove();
    for (int16_t t = 1; t <= tableCount(); ++t) {
        prepareAddNew(t);
        slot(t)->addNew();
        // The key is what ties the new rows together, so each table gets it.
        slot(t)->setValue(family_.keyColumn, Variant(key));
        // With the flag left set, the next field write would re-open the table on the key and lose
        // the new row that has not been stored yet.
        stale_[static_cast<size_t>(t)] = false;
    }
    afterAddNew();
}

// Stores nothing, so call Update first to keep pending edits. The array keeps its size:
// tableCount() still holds, and slot() creates new closed recordsets on demand.
void SplitRecord::CloseRecordset()
{
    for (int16_t t = 1; t <= tableCount(); ++t) {
        auto& rs = recordsets_[static_cast<size_t>(t)];
        if (rs && rs->state() == adStateOpen)
            rs->close();
        rs.reset();
    }
}

// ---- the cursor ------------------------------------------------------------

bool SplitRecord::Eof() { return slot(1)->eof(); }
bool SplitRecord::Bof() { return slot(1)->bof(); }
int32_t SplitRecord::RecordCount() { return slot(1)->recordCount(); }
int16_t SplitRecord::State() { return static_cast<int16_t>(slot(1)->state()); }
bool SplitRecord::SupportsIndex() { return slot(1)->supportsIndex(); }

void SplitRecord::moveDriving(void (quarnel::Recordset::*move)())
{
    saveBeforeMove();
    // Set before the move, so that a move that throws leaves the secondary tables to be re-read
    // instead of wrongly counted as in step.
    markStale();
    const auto& driving = slot(1);
    ((*driving).*move)();
    // Beyond either end there is no current row whose texts could be loaded.
    if (!driving->eof() && !driving->bof())
        reloadTexts();
}

void SplitRecord::MoveNext() { moveDriving(&quarnel::Recordset::moveNext); }
void SplitRecord::MoveLast() { moveDriving(&quarnel::Recordset::moveLast); }
void SplitRecord::MoveFirst() { moveDriving(&quarnel::Recordset::moveFirst); }
void SplitRecord::MovePrevious() { moveDriving(&quarnel::Recordset::movePrevious); }

void SplitRecord::Find(const std::string& strCriteria, int32_t, int16_t, int32_t)
{
    saveBeforeMove();
    markStale();
    const auto& driving = slot(1);
    driving->findCriteria(strCriteria, 0, 1);
    // A search that ends past the last row leaves no record, so the texts are not reloaded.
    if (!driving->eof())
        reloadTexts();
}

// Each table seeks the value for itself instead of following table 1, so the flags are left alone:
// a table already stale is still re-opened when one of its fields is next used.
void SplitRecord::SeekRecord(const Variant& vValue)
{
    saveBeforeMove();
    for (int16_t t = 1; t <= tableCount(); ++t)
        slot(t)->seek(vValue);
}

void SplitRecord::setIndex(const std::string& vNewValue)
{
    for (int16_t t = 1; t <= tableCount(); ++t)
        slot(t)->setIndex(vNewValue);
}

std::vector<std::shared_ptr<quarnel::Recordset>> SplitRecord::Recordsets()
{
    // The secondary tables are opened on table 1's current key, so a closed table 1 is refused
    // before they are tried.
    if (slot(1)->state() == adStateClosed)
        throw ComError(comObjectError(family_.recordsetsCode), family_.recordsetsSource,
                       std::string(family_.className) + " recordsets have not been opened yet");
    for (int16_t t = 2; t <= tableCount(); ++t)
        if (slot(t)->state() == adStateClosed) {
            // resynchronise clears the flag, so the earlier value is put back: opening a table to
            // hand it out does not count as bringing it in step.
            const bool wasStale = stale_[static_cast<size_t>(t)];
            resynchronise(t);
            stale_[static_cast<size_t>(t)] = wasStale;
        }
    // Fills slot 0 as well, so the returned array contains no null pointer.
    slot(0);
    return recordsets_;
}

std::shared_ptr<quarnel::Recordset> SplitRecord::Recordset(int16_t Index)
{
    // An index above the count gets the family's own error; a negative one fails in slot() with
    // the subscript error.
    if (Index > tableCount())
        throw ComError(comObjectError(1206), family_.recordsetSource, " Array out-of-bounds.");
    return slot(Index);
}

std::vector<Variant> SplitRecord::BookMark()
{
    // Entries are indexed by table number. Entry 0 and those of closed tables stay Empty.
    bookmarks_.assign(static_cast<size_t>(tableCount()) + 1, Variant());
    for (int16_t t = 1; t <= tableCount(); ++t) {
        const auto& rs = slot(t);
        if (rs->state() != adStateOpen)
            continue;
        // A secondary table may have no row for the key, and its entry then stays Empty. The
        // driving table is asked without that test.
        if (t == 1)
            bookmarks_[1] = rs->bookmark();
        else if (!rs->eof() && !rs->bof())
            bookmarks_[static_cast<size_t>(t)] = rs->bookmark();
    }
    return bookmarks_;
}

void SplitRecord::setBookMark(const std::vector<Variant>& varBookMark)
{
    saveBeforeMove();
    // Reads missing entries as Empty: an array of 2 elements used on 3 tables positions table 1
    // and gives Empty for tables 2 and 3.
    auto entry = [&](int16_t t) { return static_cast<size_t>(t) < varBookMark.size() ? varBookMark[static_cast<size_t>(t)] : Variant(); };
    const auto& driving = slot(1);
    if (driving->state() == adStateOpen)
        driving->setBookmark(entry(1));
    if (!driving->eof() && !driving->bof())
        reloadTexts();
    // A secondary table counts as in step only when it stands on the driving
    // table's key: a bookmark taken while it was stale, or one it no longer
    // accepts since it was re-opened, leaves it stale for the next use.
    const Variant key = driving->eof() || driving->bof() ? Variant() : driving->value(family_.keyColumn);
    stale_[1] = false;
    for (int16_t t = 2; t <= tableCount(); ++t) {
        const auto& rs = slot(t);
        // A closed table needs no flag, since bringInStep opens it on the current key anyway.
        if (rs->state() != adStateOpen)
            continue;
        bool inStep = false;
        try {
            rs->setBookmark(entry(t));
            // If the driving key is 57 and the bookmark lands on a row with key 41, the table is
            // flagged and later re-opened on 57. With the driving table off its rows, key is Empty
            // and no secondary table counts as in step.
            inStep = !key.isEmpty() && !rs->eof() && !rs->bof() && rs->value(family_.keyColumn) == key;
        } catch (const ComError&) {
        }
        stale_[static_cast<size_t>(t)] = !inStep;
    }
}

// ---- scans -----------------------------------------------------------------

std::string SplitRecord::scan(const std::string& strFieldName, bool greatest)
{
    try {
        // Starts at the current row, so earlier rows do not count. Values compare as text: of 9
        // and 10, the greatest is 9. A Null fails in CStr and ends the scan with the family's
        // error.
        std::string best = vb::CStr(Fields(Variant(strFieldName)));
        while (!Eof()) {
            const std::string v = vb::CStr(Fields(Variant(strFieldName)));
            if (greatest ? v > best : v < best)
                best = v;
            // Leaves the cursor past the last row, and stores pending edits on the way as any move
            // does.
            MoveNext();
        }
        return best;
    } catch (...) {
        rethrow(greatest ? 1234 : 1236, greatest ? family_.maxSource : family_.minSource);
    }
}

std::string SplitRecord::Max(const std::string& strFieldName) { return scan(strFieldName, true); }
std::string SplitRecord::Min(const std::string& strFieldName) { return scan(strFieldName, false); }

namespace {

// One pass over the input, so the ampersands it adds are not escaped again. The three characters
// are those a double-quoted XML attribute value cannot hold as they are.
std::string xmlEscaped(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::string SplitRecord::GetXML()
{
    std::string xml = "<Recordset>\r\n";
    // Begins at the current row, which gets number 1 wherever it stands, and runs to the end; call
    // MoveFirst before it to export the whole set.
    for (int32_t row = 1; !Eof(); ++row) {
        xml += "<Record Row=\"" + std::to_string(row) + "\">\r\n<Fields>\r\n";
        for (int16_t i = 1; i <= layout_->FieldsCount(); ++i) {
            if (!layoutMember(i))
                continue;
            // Index is the layout's number, so it has gaps where fields are not members: members
            // 1, 2 and 5 keep those numbers.
            xml += " <Field Name = \"" + xmlEscaped(layout_->FieldName(i)) + "\" Index = \"" + std::to_string(i) +
                   "\" Value= \"" + xmlEscaped(Fields(Variant(i)).concatText()) + "\"/> ";
        }
        xml += "\r\n</Fields>\r\n</Record>";
        // Stores pending edits first, so an export begun in the middle of an edit writes that edit
        // to the tables.
        MoveNext();
    }
    return xml + "\r\n</Recordset>";
}

// ---- metadata --------------------------------------------------------------

std::string SplitRecord::FieldName(int16_t i) const { return copyAt(copies_.sField_Name, i); }
// These readers do not use rethrow: an index refused by copyAt reaches the caller as the plain
// subscript error, without the family's number or source.
std::string SplitRecord::FieldLength(int16_t i) const { return std::to_string(copyAt(copies_.iField_Len, i)); }
std::string SplitRecord::FieldJustification(int16_t i) const { return copyAt(copies_.sField_Just, i); }
int16_t SplitRecord::FieldStartCol(int16_t i) const { return copyAt(copies_.iField_Start, i); }
bool SplitRecord::FieldExists(int16_t i) const { return membershipOf(i) != 0; }
int16_t SplitRecord::FieldTableNo(int16_t i) const { return tableOf(i); }
std::string SplitRecord::FieldDataType(int16_t i) const { return copyAt(copies_.sField_Type, i); }
std::string SplitRecord::FieldDefaultVal(int16_t i) const { return copyAt(copies_.sField_DefaultVal, i); }
std::string SplitRecord::FieldDescription(int16_t i) const { return copyAt(copies_.sField_Desc, i); }
bool SplitRecord::FieldInvisible(int16_t i) const { return copyAt(copies_.iField_Invisible, i) != 0; }
int16_t SplitRecord::FieldNAACCRNumber(int16_t i) const { return copyAt(copies_.iField_Num, i); }
std::string SplitRecord::FieldPrompting(int16_t i) const { return copyAt(copies_.sField_Type, i); }

// The template's body is in this source file, so calls from elsewhere, such as Patient's tableOf,
// link to these two instantiations. A list of another element type would need its own line.
template const std::string& SplitRecord::copyAt(const std::vector<std::string>&, int16_t) const;
template const int16_t& SplitRecord::copyAt(const std::vector<int16_t>&, int16_t) const;

} // namespace quarnel
