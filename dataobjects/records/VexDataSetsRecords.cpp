// VexDataSets: case record retrieval, NAACCR buffers and abstract writing.
#include "VexDataSets.h"

#include "Abstract.h"
#include "ComError.h"
#include "ConnectionRegistry.h"
#include "Patient.h"
#include "RecordErrors.h"
#include "RecordsetArrays.h"
#include "Tumor.h"
#include "VbHelpers.h"
#include "modGlobals.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

namespace quarnel {

namespace {

// The first table has the bare name: MedicalSum for k = 1, MedicalSum_2 for k = 2.
std::string familyTable(const char* base, int16_t k)
{
    return k == 1 ? std::string(base) : std::string(base) + "_" + std::to_string(k);
}

std::shared_ptr<Connection> registryConnection() { return connectionRegistry().slot(ConnectionRegistry::Registry); }

void openIfClosed(Connection& c)
{
    if (!c.isOpen())
        c.open();
}

// The blank mode: every table of the family open on no rows, in the thread's
// shared array, ready for AddNew.
RecordsetArrays::Array& openBlank(std::optional<RecordsetArrays::Array>& shared, const char* base, int16_t n,
                                  int32_t lockType, std::optional<int32_t> location)
{
    // Recordsets of an earlier blank or whole-table load on this thread are dropped from the array
    // here. The returned reference is to the shared array itself, not to a copy.
    shared = RecordsetArrays::dimensioned(n);
    auto conn = registryConnection();
    for (int16_t k = 1; k <= n; ++k) {
        auto rs = Recordset::create();
        rs->setActiveConnection(conn);
        if (location)
            rs->setCursorLocation(*location);
        // The condition is never true, so the recordset knows its columns but holds no rows.
        rs->open("SELECT * FROM " + familyTable(base, k) + " WHERE 1 = 2", nullptr, adOpenDynamic, lockType, adCmdText);
        (*shared)[static_cast<size_t>(k)] = rs;
    }
    return *shared;
}

// Returns a recordset that is configured but still closed. The caller sets the source and decides
// whether to open it at once.
std::shared_ptr<Recordset> queryRecordset(const std::shared_ptr<Connection>& conn, std::optional<int32_t> location)
{
    auto rs = Recordset::create();
    rs->setActiveConnection(conn);
    rs->setCursorType(adOpenDynamic);
    rs->setLockType(adLockOptimistic);
    if (location)
        rs->setCursorLocation(*location);
    // These provider properties must be set before the open. They keep the cursor usable after a
    // transaction on the connection commits or rolls back.
    if (connectionRegistry().preserveRecordsets) {
        rs->setProperty("Preserve on Commit", Variant(true));
        rs->setProperty("Preserve on Abort", Variant(true));
    }
    return rs;
}

// The value of a record's field written over a NAACCR buffer from `start`,
// never past its end (the Mid statement).
void overwrite(std::string& buffer, int16_t start, const std::string& value)
{
    // Columns count from 1. A bad start throws even when the value is empty.
    if (start < 1 || static_cast<size_t>(start) > buffer.size())
        throw ComError(vb::ErrInvalidCall, "",
                       "A field starts at column " + std::to_string(start) + ", outside the record of " +
                           std::to_string(buffer.size()) + " columns.");
    const size_t from = static_cast<size_t>(start) - 1;
    // The buffer keeps its length. With 10 columns, start 9 and value ABCD, from is 8 and two
    // columns remain, so just AB is written. A value shorter than its field leaves the columns
    // after it untouched.
    buffer.replace(from, std::min(value.size(), buffer.size() - from), value.substr(0, buffer.size() - from));
}

// Items are not trimmed. A,,B gives A, an empty item and B, so callers have to skip empty items;
// an empty list gives no items.
std::vector<std::string> commaList(const std::string& list)
{
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        items.push_back(item);
    return items;
}

std::string fieldOf(const std::string& record, int16_t start, int16_t length)
{
    // A field without a position or beyond the end of a short record reads as empty. One that is
    // partly inside gives the columns that exist.
    if (start < 1 || length <= 0 || static_cast<size_t>(start) > record.size())
        return "";
    return vb::Trim(record.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(length)));
}

// A record date (MMDDCCYY, trimmed) in the database form the records read:
// CCYYMMDD as a whole number, 0 for the zero date. Nothing for a text that
// is not a number, is no date, or (afterToday set) is a date after today.
std::optional<int32_t> storedDate(const std::string& value, bool* afterToday = nullptr)
{
    if (afterToday)
        *afterToday = false;
    // An empty text counts as no date, not as the zero date; the zero date needs a numeric zero.
    if (!vb::IsNumeric(Variant(value)) || value.empty())
        return std::nullopt;
    const double number = vb::roundHalfEven(vb::CDbl(Variant(value)));
    std::string entry = "00/00/0000";
    if (number != 0) {
        // The range keeps the number within eight digits, which with the terminator is exactly
        // what digits holds.
        if (number < 0 || number > 99999999)
            return std::nullopt;
        char digits[9];
        // Padding restores the leading zero lost in the conversion: 03072004 becomes 3072004, then
        // 03072004 again, then 03/07/2004, and is returned as 20040307.
        std::snprintf(digits, sizeof digits, "%08d", static_cast<int>(number));
        entry = std::string(digits, 2) + "/" + std::string(digits + 2, 2) + "/" + std::string(digits + 4, 4);
    }
    const std::string converted = FormatDateValue(entry, "M");
    // H is the answer that stands for a date after today. It is reported through the flag, since
    // the result is empty for a malformed date too.
    if (converted == "H" && afterToday)
        *afterToday = true;
    if (converted.empty() || converted == "H")
        return std::nullopt;
    return vb::CLng(Variant(converted));
}

} // namespace

const std::shared_ptr<Recordset>& RecordsetArrays::slot(Array& a, int16_t k)
{
    // Index 0 passes this check; the loops that fill the arrays start at 1.
    if (k < 0 || static_cast<size_t>(k) >= a.size())
        vb::raise(vb::ErrSubscript);
    // An empty slot is filled on first use, so the result is never null. The reference points into
    // the array and ends with it.
    auto& rs = a[static_cast<size_t>(k)];
    if (!rs)
        rs = Recordset::create();
    return rs;
}

RecordsetArrays& recordsetArrays()
{
    // Each thread has its own set, so recordsets opened on one thread are not seen through this
    // function on another.
    thread_local RecordsetArrays arrays;
    return arrays;
}

NAACCRLayout& VexDataSets::currentLayout()
{
    // Created on first use. Methods that hand layout_ on call this first, which is what makes the
    // pointer non-null there.
    if (!layout_)
        layout_ = std::make_shared<NAACCRLayout>();
    return *layout_;
}

// ---- retrieval ---------------------------------------------------------------

std::shared_ptr<Abstract> VexDataSets::GetAbstract(int32_t lAbsRefID, int32_t lPatientID, int32_t lMedRefID,
                                                   std::string* strWhere)
{
    // The condition is also an output: a caller that passes strWhere gets back the one built last.
    // Without it the text goes to a local string.
    std::string ownWhere;
    std::string& where = strWhere ? *strWhere : ownWhere;
    try {
        const int16_t n = currentLayout().AbsTableCnt();
        RecordsetArrays::Array local = RecordsetArrays::dimensioned(n);
        auto record = std::make_shared<Abstract>();
        record->AttachLayout(layout_);
        auto conn = registryConnection();

        // With no text and the three ids at -1, the record gets empty tables for adding, held in
        // the thread's shared array.
        if (where.empty() && lAbsRefID == -1 && lPatientID == -1 && lMedRefID == -1) {
            record->AttachRecordsets(
                openBlank(recordsetArrays().abstracts, "Abstracts", n, adLockPessimistic, cursorLocation_));
            return record;
        }
        // The id -2 opens the whole tables directly, whatever the other arguments say. They
        // replace the thread's shared abstracts.
        if (lAbsRefID == -2) {
            auto& shared = recordsetArrays().abstracts = RecordsetArrays::dimensioned(n);
            for (int16_t k = 1; k <= n; ++k) {
                auto rs = Recordset::create();
                rs->open(familyTable("ABSTRACTS", k), conn, adOpenDynamic, adLockPessimistic, adCmdTableDirect);
                (*shared)[static_cast<size_t>(k)] = rs;
            }
            record->AttachRecordsets(*shared);
            return record;
        }
        // The id 0 without a text loads the rows of all abstracts through static cursors, in an
        // array of this record's own. The patient and tumour ids are not looked at.
        if (where.empty() && lAbsRefID == 0) {
            openIfClosed(*conn);
            for (int16_t k = 1; k <= n; ++k) {
                auto rs = Recordset::create();
                rs->open("SELECT * FROM " + familyTable("ABSTRACTS", k), conn, adOpenStatic, adLockPessimistic, adCmdText);
                local[static_cast<size_t>(k)] = rs;
            }
            record->AttachRecordsets(local);
            return record;
        }

        // Later tests overrule earlier ones: the MedRefID wins over the PatientID, that over the
        // AbsRefID, and that over the caller's text. The ids 5, 7 and -1 select PatientID = 7.
        std::string condition = where;
        if (lAbsRefID >= 0)
            condition = " AbsRefID = " + std::to_string(lAbsRefID);
        if (lPatientID >= 0)
            condition = " PatientID = " + std::to_string(lPatientID);
        if (lMedRefID >= 0)
            condition = " MedRefID = " + std::to_string(lMedRefID);
        where = condition;
        for (int16_t k = 1; k <= n; ++k) {
            openIfClosed(*conn);
            auto rs = queryRecordset(conn, cursorLocation_);
            local[static_cast<size_t>(k)] = rs;
            if (k == 1) {
                rs->setSource("SELECT * FROM Abstracts WHERE " + condition);
                rs->open();
                // Without a first row there is no key for the other tables. Their slots stay
                // empty, and the record gets a driving table at end of file.
                if (rs->eof())
                    break;
                continue;
            }
            // The key comes from the first row found, so the further tables follow that one
            // abstract even when the condition matches several.
            const Variant key = local[1]->value("AbsRefID");
            where = "AbsRefID = " + key.concatText();
            // The further tables receive source, key and row limit but are left closed; only the
            // first table is queried in this loop.
            rs->setSource("SELECT * FROM " + familyTable("Abstracts", k) + " WHERE AbsRefID = ?");
            rs->setParameters({key});
            rs->setMaxRecords(1);
        }
        record->AttachRecordsets(local);
        return record;
    } catch (...) {
        rethrowAs(comObjectError(0x44C), "VexObjects.VexDatasets.GetAbstract");
    }
}

std::shared_ptr<Patient> VexDataSets::GetPatient(int32_t lPatientID, std::string* strWhere)
{
    std::string ownWhere;
    std::string& where = strWhere ? *strWhere : ownWhere;
    try {
        const int16_t n = currentLayout().PatTableCnt();
        auto record = std::make_shared<Patient>();
        record->AttachLayout(layout_);
        // An empty text with the id -1 asks for blank tables, as in GetAbstract, but here with
        // optimistic locking.
        if (where.empty() && lPatientID == -1) {
            record->AttachRecordsets(
                openBlank(recordsetArrays().patients, "Patients", n, adLockOptimistic, cursorLocation_));
            return record;
        }
        // A given id replaces the caller's text, also in the caller's own string.
        if (lPatientID >= 0)
            where = " PatientID = " + std::to_string(lPatientID);
        const std::string condition = where;
        auto conn = registryConnection();
        RecordsetArrays::Array local = RecordsetArrays::dimensioned(n);
        for (int16_t k = 1; k <= n; ++k) {
            auto rs = queryRecordset(conn, std::nullopt);
            local[static_cast<size_t>(k)] = rs;
            // The same condition goes to every table, so a caller's text may use only columns that
            // each of them has.
            rs->setSource("SELECT * FROM " + familyTable("Patients", k) + " WHERE " + condition);
            // Only the first table is opened, which shows whether the patient exists. The others
            // keep their source for a later open.
            if (k == 1) {
                rs->open();
                if (rs->eof())
                    break;
            }
        }
        record->AttachRecordsets(local);
        return record;
    } catch (...) {
        rethrowAs(comObjectError(0x44D), "VexObjects.VexDatasets.GetPatient");
    }
}

std::shared_ptr<Tumor> VexDataSets::GetTumor(int32_t lMedRefID, int32_t lPatientID, std::string* strWhere)
{
    std::string ownWhere;
    std::string& where = strWhere ? *strWhere : ownWhere;
    try {
        const int16_t n = currentLayout().MedTableCnt();
        auto record = std::make_shared<Tumor>();
        record->AttachLayout(layout_);
        if (where.empty() && lMedRefID == -1 && lPatientID == -1) {
            record->AttachRecordsets(
                openBlank(recordsetArrays().medicalSum, "MedicalSum", n, adLockPessimistic, std::nullopt));
            return record;
        }
        std::string condition = where;
        bool byPatient = false;
        // The patient is tested last and so wins over the tumour id.
        if (lMedRefID >= 0)
            condition = " MedRefID = " + std::to_string(lMedRefID);
        if (lPatientID >= 0) {
            condition = " PatientID = " + std::to_string(lPatientID);
            byPatient = true;
        }
        where = condition;
        auto conn = registryConnection();
        // A Jet connection gets a server-side cursor and any other a client-side one; the cursor
        // location set on this object is not used here.
        const int32_t location = conn->connectionString().find("Jet") != std::string::npos ? adUseServer : adUseClient;
        RecordsetArrays::Array local = RecordsetArrays::dimensioned(n);
        for (int16_t k = 1; k <= n; ++k) {
            auto rs = queryRecordset(conn, location);
            local[static_cast<size_t>(k)] = rs;
            if (k == 1) {
                // The order matters for a patient with several tumours: the row with the lowest
                // SeqNumCentr comes first, and its key is the one the further tables take below.
                rs->setSource("SELECT * FROM MedicalSum WHERE " + condition + (byPatient ? " ORDER BY SeqNumCentr" : ""));
                rs->open();
                // With no tumour found there is no key to read, so the further tables are not
                // prepared.
                if (rs->eof())
                    break;
                continue;
            }
            const Variant key = local[1]->value("MedRefID");
            where = "MedRefID = " + key.concatText();
            rs->setSource("SELECT * FROM " + familyTable("MedicalSum", k) + " WHERE MedRefID = ?");
            rs->setParameters({key});
        }
        record->AttachRecordsets(local);
        return record;
    } catch (...) {
        rethrowAs(comObjectError(0x44F), "VexObjects.VexDatasets.GetTumor");
    }
}

// ---- NAACCR buffers ----------------------------------------------------------

std::string VexDataSets::CreateFacilityNAACCRBuffer(Abstract& vexAbstract)
{
    // Read before the try block so that both the normal end and the handler can put the caller's
    // setting back.
    const bool saved = vexAbstract.AutoFormatValues();
    try {
        NAACCRLayout& layout = currentLayout();
        // The lower bound of 0 keeps a negative length from turning into a huge unsigned size.
        std::string buffer(static_cast<size_t>(std::max<int16_t>(0, layout.RecordLength(vexRecordTypeA))), ' ');
        vexAbstract.setAutoFormatValues(true);
        for (int16_t i = 1; i <= layout.FieldsCount(); ++i) {
            // Fields without a column in the record are skipped, and so are those without an
            // abstract table unless their type is X.
            if (layout.FieldStart(i) <= 0 || (layout.FieldAbsTable(i) <= 0 && layout.FieldType(i) != "X"))
                continue;
            const Variant v = vexAbstract.Fields(Variant(vb::Trim(layout.FieldName(i))));
            std::string value;
            // A Null leaves the value empty, and the columns keep the blanks the buffer was
            // created with.
            if (!v.isNull()) {
                value = v.concatText();
                if (layout.FieldJustification(i) == "D")
                    value = FormatDateValue(value, "F");
            }
            // Cutting to the field's length keeps a long value out of the next field. Shorter
            // values need no padding, as the buffer starts blank.
            value = vb::Left(value, layout.FieldLength(i));
            overwrite(buffer, layout.FieldStart(i), value);
        }
        vexAbstract.setAutoFormatValues(saved);
        return buffer;
    } catch (...) {
        vexAbstract.setAutoFormatValues(saved);
        rethrowAs(comObjectError(0x453), "VexObjects.VexDatasets.CreateFacilityNAACCRBuffer");
    }
}

std::string VexDataSets::CreateConsolidatedNAACCRBuffer(Patient& vexPatient, Tumor& vexTumor)
{
    const bool savedPatient = vexPatient.AutoFormatValues(), savedTumor = vexTumor.AutoFormatValues();
    try {
        NAACCRLayout& layout = currentLayout();
        std::string buffer(static_cast<size_t>(std::max<int16_t>(0, layout.RecordLength(vexRecordTypeA))), ' ');
        vexPatient.setAutoFormatValues(true);
        vexTumor.setAutoFormatValues(true);
        for (int16_t i = 1; i <= layout.FieldsCount(); ++i) {
            const Variant name(vb::Trim(layout.FieldName(i)));
            std::string value;
            // The patient is asked first, so a field that belongs to both records takes the
            // patient's value. A field of neither is written as blanks.
            if (layout.IsPatientField(i))
                value = vexPatient.Fields(name).concatText();
            else if (layout.IsMedicalSummaryField(i))
                value = vexTumor.Fields(name).concatText();
            if (!value.empty() && layout.FieldJustification(i) == "D")
                value = FormatDateValue(value, "F");
            const int16_t length = layout.FieldLength(i);
            if (length <= 0)
                continue;
            // Leading blanks go too, so values end up left-aligned: for length 5 a blank followed
            // by AB becomes AB and three blanks.
            value = vb::Trim(vb::Left(value, length));
            value.resize(static_cast<size_t>(length), ' ');
            const int16_t start = layout.FieldStart(i);
            // The failing call comes first because the subtraction below is unsigned and needs a
            // start inside the buffer. Unlike in CreateFacilityNAACCRBuffer, a field with a length
            // but no position is an error here.
            if (start < 1 || static_cast<size_t>(start) > buffer.size())
                overwrite(buffer, start, value);   // fails: outside the record
            // The count is the room left including the start column: 10 columns and start 9 leave
            // 2.
            overwrite(buffer, start, value.substr(0, buffer.size() - static_cast<size_t>(start) + 1));
        }
        vexPatient.setAutoFormatValues(savedPatient);
        vexTumor.setAutoFormatValues(savedTumor);
        return buffer;
    } catch (...) {
        vexPatient.setAutoFormatValues(savedPatient);
        vexTumor.setAutoFormatValues(savedTumor);
        rethrowAs(comObjectError(0x454), "VexObjects.VexDatasets.CreateConsolidatedNAACCRBuffer");
    }
}

// ---- writing -----------------------------------------------------------------

std::shared_ptr<Abstract> VexDataSets::AddAbstract(const std::string& strNAACCRRec, bool, const std::vector<int16_t>&,
                                                   int32_t AbsRefID)
{
    NAACCRLayout& layout = currentLayout();
    const Variant key(AbsRefID);
    // Indexed by table number, with element 0 unused. Each list starts with the key, so the column
    // list of each table must name the key column first and the others in field order.
    std::array<std::vector<Variant>, 4> values{std::vector<Variant>{key}, std::vector<Variant>{key},
                                               std::vector<Variant>{key}, std::vector<Variant>{key}};
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i) {
        // The key is already in place; adding it again would shift the values after it against
        // their columns.
        if (layout.FieldType(i) == "X" || vb::UCase(layout.FieldName(i)) == "ABSREFID")
            continue;
        std::string value = fieldOf(strNAACCRRec, layout.FieldStart(i), layout.FieldLength(i));
        if (layout.FieldJustification(i) == "D") {
            // Stored as the records read dates back (CCYYMMDD); a text that is
            // no date keeps its record form rather than being lost.
            if (const auto date = storedDate(value))
                value = std::to_string(*date);
        } else if (!value.empty()) {
            // Empty values are not padded and are stored as empty text.
            value = PadFieldValue(value, layout.FieldJustification(i), layout.FieldLength(i));
        }
        const int16_t t = layout.FieldAbsTable(i);
        // A field assigned to another table number is not stored.
        if (t >= 1 && t <= 3)
            values[static_cast<size_t>(t)].push_back(Variant(value));
    }

    auto conn = registryConnection();
    const auto& columnLists = connectionRegistry().absTableColumns;
    // The three rows of one abstract are stored together or not at all.
    Transaction tx(*conn);
    // The column names come from the connection registry and the values from the layout. Their
    // number and order have to agree, since the placeholders are matched by position alone.
    for (int16_t t = 1; t <= 3; ++t) {
        std::string columns, marks;
        for (const std::string& column : commaList(columnLists[static_cast<size_t>(t)])) {
            // An empty item gets neither a column nor a placeholder, which keeps the two lists
            // equally long.
            if (column.empty())
                continue;
            columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column);
            marks += marks.empty() ? "?" : ", ?";
        }
        conn->execute("INSERT INTO " + familyTable("Abstracts", t) + " (" + columns + ") VALUES (" + marks + ")",
                      values[static_cast<size_t>(t)]);
    }
    tx.commit();
    // The result is null after a successful insert as well, so success shows only in the absence
    // of an exception.
    return nullptr;
}

int32_t VexDataSets::BaseID(const std::string& strTable) { return GetNextBaseID(strTable); }

void VexDataSets::UpdateAbstract(int32_t lAbsRefID, const std::string& strBuffer)
{
    NAACCRLayout& layout = currentLayout();
    // GetAbstract gives the ids -2, -1 and 0 meanings of their own, so it takes a positive id to
    // select a single abstract.
    auto record = GetAbstract(lAbsRefID, -1, -1);
    auto conn = registryConnection();
    // The whole record or nothing: the stores after every 100 fields are
    // part of one transaction.
    Transaction tx(*conn);
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i) {
        std::string value = fieldOf(strBuffer, layout.FieldStart(i), layout.FieldLength(i));
        const std::string type = layout.FieldType(i);
        // Stays unset when the buffer has nothing usable for the field. The stored value is then
        // kept, so blanks in the buffer do not clear a field.
        std::optional<Variant> write;
        if (type == "D") {
            bool afterToday = false;
            // A malformed or blank date is passed over, while one after today stops the whole
            // update before the commit.
            if (const auto date = storedDate(value, &afterToday))
                write = Variant(*date);
            else if (afterToday)
                throw ComError(vb::ErrTypeMismatch, "VexObjects.VexDatasets.UpdateAbstract",
                               "The date " + value + " of field " + layout.FieldName(i) + " lies after today.");
        } else if (type == "N" || type == "#") {
            // Text that is no number is treated like a blank and not written.
            if (value.empty() || !vb::IsNumeric(Variant(value)))
                value.clear();
            // SeqNoHosp is the exception: without a number it is set to 99 instead of keeping its
            // stored value.
            if (type == "N" && layout.FieldName(i) == "SeqNoHosp" && !vb::IsNumeric(Variant(value)))
                value = "99";
            if (!value.empty())
                write = Variant(value);
        } else if (type == "S" || type == "T" || type == "P" || type == "H" || type == "X") {
            if (!value.empty())
                write = Variant(value);
        }
        if (write)
            record->setFields(Variant(i), *write);
        // With 250 fields this stores after 100 and 200; the Update after the loop stores the last
        // 50.
        if (i % 100 == 0)
            record->Update();
    }
    // Has to come before the commit, or the fields set since the last multiple of 100 would not be
    // part of the transaction.
    record->Update();
    tx.commit();
}

} // namespace quarnel
