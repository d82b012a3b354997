/*
 * Keeps the layout of a NAACCR record in parallel lists that share one field index starting at 1.
 * LoadNCCRFields fills them through loadFields from the control table, text fields first and the
 * other fields after them, and leaves the abstract tables' column lists in the connection
 * registry. LoadCriticalFields adds flags by item number, so it has to run after that load. The
 * getters, setters and look-ups work on the lists in memory, and the memo members use the
 * item-number order of the text fields worked out at the end of the load.
 */
#include "NAACCRLayout.h"

#include "ComError.h"
#include "ConnectionRegistry.h"
#include "MessageBox.h"
#include "Recordset.h"
#include "VbHelpers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quarnel {

namespace {

const std::string kInvalidIndex = "Invalid index";

// Number (from 1) of the lowest set bit of a table mask 0 to 10.
constexpr std::array<int16_t, 11> kLowestBit = {0, 1, 2, 1, 3, 1, 2, 1, 4, 1, 2};

// Runs a text member, turning any failure into the member's own error with
// the description of the failure caught.
template <typename F>
int16_t wrapTextMember(int32_t code, const char* source, F&& body)
{
    // The caller sees the member's own error number and source; only the description of the
    // failure underneath survives. ComError is also a std::exception, so its handler has to come
    // first, or what() would replace description().
    try {
        return body();
    } catch (const ComError& e) {
        throw ComError(comObjectError(code), source, e.description());
    } catch (const std::exception& e) {
        throw ComError(comObjectError(code), source, e.what());
    }
}

template <typename T>
const T& element(const std::vector<T>& list, size_t i)
{
    if (i >= list.size())
        vb::raise(vb::ErrSubscript);
    return list[i];
}

template <typename T>
T& element(std::vector<T>& list, size_t i)
{
    if (i >= list.size())
        vb::raise(vb::ErrSubscript);
    return list[i];
}

// The text-field tables hold 20 fields; a failed load can leave a larger text
// count behind, and the walk must then fail as the table's bound does.
template <typename T, size_t N>
const T& element(const std::array<T, N>& table, size_t i)
{
    if (i >= N)
        vb::raise(vb::ErrSubscript);
    return table[i];
}

// Null and empty equal no number, and are turned away first because toText fails on Null. Text is
// parsed, so a mask stored as text still matches, and text that is no number equals nothing.
bool equalsNumber(const Variant& v, double n)
{
    if (v.isNull() || v.isEmpty())
        return false;
    if (v.isNumber())
        return v.toDouble() == n;
    auto d = vb::parseNumber(v.toText());
    return d && *d == n;
}

// Position of the highest set bit, found by shifting until nothing is left: 5 is 101 in binary and
// takes three shifts, giving 3.
int16_t bitLength(int16_t m)
{
    if (m <= 0)
        vb::raise(vb::ErrInvalidCall);   // the logarithm of 0
    int16_t n = 0;
    for (int v = m; v; v >>= 1)
        ++n;
    return n;
}

} // namespace

// assign drops whatever the lists held, so no value of an earlier load survives. n counts the
// unused element 0: five fields need n = 6, and row then holds 0 in element 0 and -1 in elements 1
// to 5.
void NAACCRLayout::Fields::resize(size_t n)
{
    for (auto* l : {&name, &type, &description, &justification, &unknownValues, &promptingValue, &value, &defaultValue})
        l->assign(n, std::string());
    for (auto* l : {&number, &start, &length, &patGrid, &medGrid, &absGrid, &absTable, &patTable, &medTable,
                    &protection, &row, &invisible, &critical})
        l->assign(n, 0);
    // A field not yet shown has no grid row; element 0 keeps 0.
    std::fill(row.begin() + (n ? 1 : 0), row.end(), int16_t{-1});
}

NAACCRLayout::NAACCRLayout() = default;

void NAACCRLayout::failIndex(int32_t code, const char* source)
{
    throw ComError(comObjectError(code), source, kInvalidIndex);
}

void NAACCRLayout::failIndex9() { vb::raise(vb::ErrSubscript); }

int16_t NAACCRLayout::RecordLength(int32_t iRecType) const
{
    switch (iRecType) {
    case vexRecordTypeA: return lengthOfAbstract_;
    case vexRecordTypeC: return lengthOfConfidential_;
    case vexRecordTypeI: return lengthOfIncidence_;
    default: throw ComError(comObjectError(0x514), "VexData.NAACCRLayout.RecordLength", "Invalid record type");
    }
}

std::string NAACCRLayout::FieldName(int16_t i) const
{
    return at(f_.name, i, 0x516, "VexData.NAACCRLayout.FieldName");
}

std::string NAACCRLayout::FieldType(int16_t i) const
{
    return at(f_.type, i, 0x51A, "VexData.NAACCRLayout.FieldType");
}

std::string NAACCRLayout::FieldPrompting(int16_t i) const
{
    // The same list as FieldType, and the same source text.
    return at(f_.type, i, 0x51B, "VexData.NAACCRLayout.FieldType");
}

std::string NAACCRLayout::FieldDescription(int16_t i) const
{
    return at(f_.description, i, 0x51C, "VexData.NAACCRLayout.FieldDescription");
}

std::string NAACCRLayout::FieldJustification(int16_t i) const
{
    return at(f_.justification, i, 0x51D, "VexData.NAACCRLayout.FieldJustification");
}

// Returned as stored: loadFields writes -1 for a set flag and 0 for a clear one, so callers should
// test for nonzero and not for 1.
int16_t NAACCRLayout::IsPatientField(int16_t i) const
{
    return at(f_.patGrid, i, 0x51E, "VexData.NAACCRLayout.IsPatientField");
}

int16_t NAACCRLayout::IsAbstractField(int16_t i) const
{
    return at(f_.absGrid, i, 0x51F, "VexData.NAACCRLayout.IsAbstractField");
}

int16_t NAACCRLayout::IsMedicalSummaryField(int16_t i) const
{
    return at(f_.medGrid, i, 0x520, "VexData.NAACCRLayout.IsMedicalSummaryField");
}

int16_t NAACCRLayout::IsProtected(int16_t i) const
{
    return at(f_.protection, i, 0x521, "VexData.NAACCRLayout.IsProtected");
}

Variant NAACCRLayout::getTextFields(std::vector<int16_t>& nTextFields) const
{
    nTextFields.assign(textFieldItem_.begin(), textFieldItem_.end());
    return {};
}

void NAACCRLayout::GetControlArrays(std::vector<std::string>& sField_Name, std::vector<int16_t>& iField_Num,
                                    std::vector<int16_t>& iField_Start, std::vector<int16_t>& iField_Len,
                                    std::vector<std::string>& sField_Type, std::vector<std::string>& sField_Desc,
                                    std::vector<std::string>& sField_Just, std::vector<int16_t>& iMedTable,
                                    std::vector<int16_t>& iPatTable, std::vector<int16_t>& iAbstable,
                                    std::vector<int16_t>& iMedTableNo, std::vector<int16_t>& iPatTableNo,
                                    std::vector<int16_t>& iAbsTableNo, std::vector<int16_t>& iField_Protected,
                                    std::vector<int16_t>& iField_Invisible,
                                    std::vector<std::string>& sField_DefaultVal, std::vector<int16_t>& iField_Critical,
                                    std::vector<int16_t>& iField_Row) const
{
    sField_Name = f_.name;
    iField_Num = f_.number;
    iField_Start = f_.start;
    iField_Len = f_.length;
    sField_Type = f_.type;
    sField_Desc = f_.description;
    sField_Just = f_.justification;
    // The parameters without "No" take the grid flags (-1 or 0), those with "No" the table
    // numbers.
    iMedTable = f_.medGrid;
    iPatTable = f_.patGrid;
    iAbstable = f_.absGrid;
    iMedTableNo = f_.medTable;
    iPatTableNo = f_.patTable;
    iAbsTableNo = f_.absTable;
    iField_Protected = f_.protection;
    iField_Invisible = f_.invisible;
    sField_DefaultVal = f_.defaultValue;
    iField_Critical = f_.critical;
    iField_Row = f_.row;
}

bool NAACCRLayout::FieldProtected(int16_t i) const
{
    checkIndex9(i);
    return f_.protection[static_cast<size_t>(i)] != 0;
}

// Stores -1 for true, the form loadFields uses, so IsProtected and GetControlArrays report one
// value whichever way the flag was set. The index is checked first because operator[] does not
// check it.
void NAACCRLayout::setFieldProtected(int16_t i, bool value)
{
    checkIndex9(i);
    f_.protection[static_cast<size_t>(i)] = value ? -1 : 0;
}

std::string NAACCRLayout::fieldvalue(int16_t i) const
{
    return at(f_.value, i);
}

void NAACCRLayout::setfieldvalue(int16_t i, const std::string& value)
{
    checkIndex9(i);
    f_.value[static_cast<size_t>(i)] = value;
}

void NAACCRLayout::setFieldInvisible(int16_t i, bool value)
{
    checkIndex9(i);
    f_.invisible[static_cast<size_t>(i)] = value ? -1 : 0;
}

void NAACCRLayout::setFieldRow(int16_t i, int16_t value)
{
    checkIndex9(i);
    f_.row[static_cast<size_t>(i)] = value;
}

std::string NAACCRLayout::FieldDefaultVal(int16_t i) const
{
    return at(f_.defaultValue, i);
}

void NAACCRLayout::setFieldDefaultVal(int16_t i, const std::string& value)
{
    checkIndex9(i);
    f_.defaultValue[static_cast<size_t>(i)] = value;
}

// Scans upwards, so of several fields with one item number the lowest index wins; -1 means that
// none has it.
int16_t NAACCRLayout::IndexByNAACCRItemNo(int16_t iNAACCRItemNo) const
{
    if (fieldsCount_ > 0)
        checkIndex(1, 0x517, "VexData.NAACCRLayout.FieldNumber");
    // Bounded by the list as well as the count. With an empty list, size() - 1 wraps round to the
    // largest size_t, which becomes -1 as an int16_t, so the loop does not run.
    const int16_t n = std::min<int16_t>(fieldsCount_, static_cast<int16_t>(f_.number.size() - 1));
    for (int16_t i = 1; i <= n; ++i)
        if (f_.number[static_cast<size_t>(i)] == iNAACCRItemNo)
            return i;
    return -1;
}

// Letter case is ignored and the lowest index wins, so a text field is found before another field
// of the same name. An unknown name, or a layout not yet loaded, gives -1; FieldIndex turns that
// into an error.
int16_t NAACCRLayout::IndexByFieldName(const std::string& strFieldName) const
{
    if (!loaded_)
        return -1;
    for (int16_t i = 1; i <= fieldsCount_; ++i)
        if (vb::equalsNoCase(f_.name[static_cast<size_t>(i)], strFieldName))
            return i;
    return -1;
}

int16_t NAACCRLayout::FieldIndex(const std::string& FieldName) const
{
    int16_t i = IndexByFieldName(FieldName);
    if (i < 0)
        throw ComError(comObjectError(0x526), "NAACCRLayout", "Invalid Field Name: " + FieldName);
    return i;
}

// Returns an item number, not an index. A text field's number in this table is also its index in
// the field lists, so after a load TextField(3) is the item number of the field at index 3.
int16_t NAACCRLayout::TextField(int16_t FieldIndex) const
{
    if (FieldIndex < 0 || FieldIndex > kMaxTextFields)
        vb::raise(vb::ErrSubscript);
    return textFieldItem_[static_cast<size_t>(FieldIndex)];
}

int16_t NAACCRLayout::ColRecType() const
{
    if (!colRecTypeSet_)
        vb::raise(vb::ErrTypeMismatch);
    return vb::CInt(Variant(colRecType_));
}

void NAACCRLayout::setColRecType(int16_t v)
{
    colRecType_ = std::to_string(v);
    colRecTypeSet_ = true;
}

int16_t NAACCRLayout::FieldPatTable(int16_t i) const
{
    return at(f_.patTable, i);
}

int16_t NAACCRLayout::FieldMedTable(int16_t i) const
{
    return at(f_.medTable, i);
}

void NAACCRLayout::setFieldAbsTable(int16_t i, int16_t value)
{
    checkIndex9(i);
    f_.absTable[static_cast<size_t>(i)] = value;
}

void NAACCRLayout::setFieldPatTable(int16_t i, int16_t value)
{
    checkIndex9(i);
    f_.patTable[static_cast<size_t>(i)] = value;
}

void NAACCRLayout::setFieldMedTable(int16_t i, int16_t value)
{
    checkIndex9(i);
    f_.medTable[static_cast<size_t>(i)] = value;
}

int16_t NAACCRLayout::FieldCriticalFlag(int16_t i) const
{
    return at(f_.critical, i);
}

void NAACCRLayout::setFieldCriticalFlag(int16_t i, int16_t value)
{
    checkIndex9(i);
    f_.critical[static_cast<size_t>(i)] = value;
}

std::string NAACCRLayout::FieldPromptingValue(int16_t i) const
{
    return at(f_.promptingValue, i);
}

std::string NAACCRLayout::ValidateKey(int16_t) const { vb::raise(vb::ErrSubscript); }

std::string NAACCRLayout::UnknownValues(int16_t i) const
{
    return at(f_.unknownValues, i);
}

void NAACCRLayout::setUnknownValues(int16_t i, const Variant& value)
{
    checkIndex9(i);
    std::string text = value.toText();   // Null fails with 94 before anything is stored
    f_.unknownValues[static_cast<size_t>(i)] = std::move(text);
}

int16_t NAACCRLayout::CompressMemoText(std::string& sMemoText, const std::vector<std::string>& sTextStrs) const
{
    // The caller's text is emptied first: a failure part-way must not leave
    // an earlier memo there to be taken for this one.
    sMemoText.clear();
    // sTextStrs is indexed by text field, while the memo follows item-number order: with item
    // numbers 30 and 10 for fields 1 and 2, it becomes text 2, separator, text 1, separator.
    // GetMemoTextArray walks the same order and splits at each separator, so both members must
    // change together and a text must not hold the separator itself.
    return wrapTextMember(0x522, "VexObjects.NAACCRLayOut.CompressMemoText_rtn", [&]() -> int16_t {
        std::string memo;
        for (int16_t r = 1; r <= textFieldsCount_; ++r) {
            memo += vb::Trim(element(sTextStrs, static_cast<size_t>(element(textFieldOrder_, static_cast<size_t>(r)))));
            memo += kMemoSeparator;
        }
        sMemoText = std::move(memo);
        return 0;
    });
}

int16_t NAACCRLayout::GetMemoTextArray(std::string& sMemoText, std::vector<std::string>& sTextStrs) const
{
    // The result tells how the parts matched the fields: 0 for as many, -1 for too few, 1 when a
    // further separator follows the last part read.
    return wrapTextMember(0x523, "VexObjects.NAACCRLayOut.GetMemoTextArray", [&]() -> int16_t {
        const std::string_view sep(&kMemoSeparator, 1);
        if (sMemoText.empty()) {
            for (int16_t i = 1; i <= textFieldsCount_; ++i) {
                element(sTextStrs, static_cast<size_t>(i));
                sTextStrs[static_cast<size_t>(i)].clear();
            }
            return 0;
        }
        int16_t result = 0;
        int32_t p = 0;
        for (int16_t r = 1; r <= textFieldsCount_; ++r) {
            // p is the position of the last separator found, counted from 1. With | as separator
            // and two fields, A|B gives A and p = 2; no separator is found from position 3, so one
            // is appended, p becomes 4, and B is still read whole, with result -1.
            const int32_t start = p + 1;
            p = vb::InStr(start, sMemoText, sep);
            if (p == 0) {
                // Too few parts: the missing ones are empty, and the caller's
                // text receives the separators it lacked.
                result = -1;
                sMemoText += kMemoSeparator;
                p = vb::InStr(start, sMemoText, sep);
            }
            const size_t f = static_cast<size_t>(element(textFieldOrder_, static_cast<size_t>(r)));
            element(sTextStrs, f);
            sTextStrs[f] = vb::Mid(sMemoText, start, p - start);
        }
        // Cannot overwrite a -1: an appended separator is the last character, and p stands on it.
        if (vb::InStr(p + 1, sMemoText, sep) > 0)
            result = 1;
        return result;
    });
}

int16_t NAACCRLayout::GetTextFromNAACCRRec(const std::string& NAACCRtext, std::vector<std::string>& sTextStrs) const
{
    // The caller's list is replaced by an empty one first: a failure
    // part-way must not leave an earlier record's texts there.
    sTextStrs.assign(static_cast<size_t>(std::max<int16_t>(textFieldsCount_, 0)) + 1, std::string());
    return wrapTextMember(0x524, "VexObjects.NAACCRLayOut.GetTextFromNAACCRRec", [&]() -> int16_t {
        std::vector<std::string> out(static_cast<size_t>(textFieldsCount_) + 1);
        for (int16_t r = 1; r <= textFieldsCount_; ++r) {
            // The walk follows item-number order, but each text is stored under its field index.
            // The same index serves FieldLength and FieldStart because the text fields occupy the
            // first places of the field lists.
            const int16_t f = element(textFieldOrder_, static_cast<size_t>(r));
            const int16_t len = FieldLength(f);
            if (len > 0)
                element(out, static_cast<size_t>(f)) = vb::Trim(vb::Mid(NAACCRtext, FieldStart(f), len));
        }
        sTextStrs = std::move(out);
        return 0;
    });
}

// A failed load is shown to the user and then thrown on as error 1317 with the same description;
// the original number appears in the message only. What was loaded before the failure is not
// undone.
void NAACCRLayout::LoadNCCRFields(const std::string& strOrderBy)
{
    try {
        loadFields(strOrderBy);
    } catch (const std::exception& e) {
        const auto* ce = dynamic_cast<const ComError*>(&e);
        const int32_t number = ce ? ce->number() : vb::ErrInvalidCall;
        const std::string description = ce ? ce->description() : e.what();
        showMessageBox("Error loading NAACCR fields. The program will terminate after you click ok.\r\nError Code: " +
                           std::to_string(number) + "Error description: " + description,
                       "Control Database Format Error", MsgButtons::OK, MsgIcon::Stop);
        throw ComError(1317, "LoadNCCRFields", description);
    }
}

void NAACCRLayout::loadFields(const std::string& strOrderBy)
{
    // Zeroed first so that a failed load leaves no table counts of an earlier layout; they are set
    // again only after all rows have been read.
    absTableCnt_ = patTableCnt_ = medTableCnt_ = 0;

    ConnectionRegistry& reg = connectionRegistry();
    std::shared_ptr<Connection> conn = reg.slot(ConnectionRegistry::Control);
    // The central-registry product reads its own column of the control table.
    const std::string appColumnWanted =
        vb::UCase(reg.applicationName) == "TAVIMOR" ? "CTL_Array_tav" : "CTL_Array_ov";

    // The table and the ordering column come from the database and the
    // caller: they become identifiers only once found among the database's
    // own names.
    auto table = conn->tableName(controlTable_);
    if (!table)
        throw ComError(vb::ErrInvalidCall, "NAACCRLayout",
                       "The control table '" + controlTable_ + "' is not a table of the control database.");
    auto orderBy = conn->columnName(*table, strOrderBy);
    if (!orderBy)
        throw ComError(vb::ErrInvalidCall, "NAACCRLayout",
                       "The ordering column '" + strOrderBy + "' is not a column of the control table " + *table + ".");
    auto appColumn = conn->columnName(*table, appColumnWanted);
    if (!appColumn)
        throw ComError(vb::ErrInvalidCall, "NAACCRLayout",
                       "The control table " + *table + " has no column " + appColumnWanted + ".");
    const std::string qTable = quoteIdentifier(*table);
    const std::string qApp = quoteIdentifier(*appColumn);

    // Counted as the old database compared texts: letter case ignored.
    textFieldsCount_ = vb::CInt(conn->scalar("SELECT COUNT(*) FROM " + qTable +
                                             " WHERE Prompting = 'X' COLLATE NOCASE AND " + qApp + " <> 0"));

    auto rs = Recordset::create();
    rs->open("SELECT * FROM " + qTable + " WHERE " + qApp + " <> 0 ORDER BY " + quoteIdentifier(*orderBy), conn,
             adOpenStatic, adLockReadOnly, adCmdText);
    // A selection without rows counts as a failure. The field lists still hold the previous layout
    // here, as they are resized further down.
    if (rs->eof())
        vb::raise(vb::ErrDivisionByZero);
    const int32_t rows = rs->recordCount();
    if (rows > 32767)
        vb::raise(vb::ErrOverflow);

    fieldsCount_ = 0;
    f_.resize(static_cast<size_t>(rows) + 1);
    loaded_ = true;
    // Names are appended to these lists after a comma, so they have to start afresh here or they
    // would grow with each load.
    for (size_t k = 1; k <= 3; ++k)
        reg.absTableColumns[k] = "AbsRefID";
    int16_t t = 0, o = 0;
    int16_t largestAbs = 0, largestPat = 0, largestMed = 0;

    // Serves the length and start columns too. Null reads as 0, which lowestBit maps to table 0,
    // so a field in no table is not an error.
    auto maskOf = [&](const char* column) -> int16_t {
        Variant v = rs->value(column);
        return v.isNull() ? int16_t{0} : vb::CInt(v);
    };
    // Boolean columns hold 1 or 0 (or a Boolean); a set flag reads as the
    // true value -1 whichever way it was stored. Null fails with 94.
    auto flagOf = [&](const char* column) -> int16_t { return vb::CBool(rs->value(column)) ? -1 : 0; };
    // Turns a mask into the number of its lowest table: 6 is binary 110 and gives 2, 8 gives 4.
    // The look-up list ends at 10, hence the range check.
    auto lowestBit = [](int16_t mask) -> int16_t {
        if (mask < 0 || mask > 10)
            vb::raise(vb::ErrSubscript);
        return kLowestBit[static_cast<size_t>(mask)];
    };

    for (; !rs->eof(); rs->moveNext()) {
        ++fieldsCount_;
        int16_t index;
        if (rs->value("Prompting").concatText() == "X") {
            ++t;
            // More text fields than the table holds, or than were counted:
            // either would put two fields on one index.
            if (t > kMaxTextFields || t > textFieldsCount_)
                vb::raise(vb::ErrSubscript);
            index = t;
            textFieldItem_[static_cast<size_t>(t)] = vb::CInt(Variant(rs->value("NAACCR_Item_No").concatText()));
        } else {
            ++o;
            // The other fields follow the text fields, which is why the text fields are counted
            // before any row is read. With 3 text fields the first other field gets index 4,
            // wherever its row stands in the result.
            index = static_cast<int16_t>(textFieldsCount_ + o);
            const Variant absMask = rs->value("tavabstable");
            // The mask is compared as a whole: 1, 2 and 4 select lists 1, 2 and 3.
            for (int k = 1; k <= 3; ++k)
                if (equalsNumber(absMask, 1 << (k - 1)))
                    reg.absTableColumns[static_cast<size_t>(k)] += "," + rs->value("FieldName").concatText();
        }
        // Reached when fewer rows read as text fields than were counted. With 5 rows, 2 counted
        // and 1 read as text, the fourth other field would get index 2 + 4 = 6, past the end of
        // the lists.
        if (index > rows)
            vb::raise(vb::ErrSubscript);
        const size_t i = static_cast<size_t>(index);

        f_.number[i] = vb::CInt(Variant(rs->value("NAACCR_Item_No").concatText()));
        f_.description[i] = rs->value("Description").concatText();
        f_.name[i] = rs->value("FieldName").toText();
        f_.type[i] = rs->value("Prompting").concatText();
        f_.length[i] = maskOf("FieldLength");
        f_.patGrid[i] = flagOf("patGrid");
        f_.medGrid[i] = flagOf("medGrid");
        f_.absGrid[i] = flagOf("tavabsgrid");
        f_.protection[i] = flagOf("Protected");
        f_.start[i] = maskOf("ColumnStart");
        f_.justification[i] = rs->value("Justification").concatText();
        const int16_t absMask = maskOf("tavabstable");
        const int16_t patMask = maskOf("pattable");
        const int16_t medMask = maskOf("MedTable");
        f_.unknownValues[i] = rs->value("UnknownValues").concatText();
        f_.promptingValue[i] = rs->value("PromptingValue").concatText();
        f_.value[i].clear();
        f_.defaultValue[i].clear();
        f_.row[i] = -1;
        f_.invisible[i] = 0;
        f_.critical[i] = 0;

        // The largest mask also has the highest bit, so the maximum is enough to count the tables:
        // masks 1, 4 and 2 leave 4, and bitLength(4) is 3.
        largestAbs = std::max(largestAbs, absMask);
        largestPat = std::max(largestPat, patMask);
        largestMed = std::max(largestMed, medMask);
        f_.absTable[i] = lowestBit(absMask);
        f_.patTable[i] = lowestBit(patMask);
        f_.medTable[i] = lowestBit(medMask);
    }

    // Text fields in item-number order; equal numbers keep their index order.
    std::vector<int16_t> byItem(static_cast<size_t>(textFieldsCount_));
    // Starts as the field numbers from 1 up and is then sorted by item number. Item numbers 30, 10
    // and 20 for fields 1 to 3 give the order 2, 3, 1.
    std::iota(byItem.begin(), byItem.end(), int16_t{1});
    std::stable_sort(byItem.begin(), byItem.end(), [&](int16_t a, int16_t b) {
        return textFieldItem_[static_cast<size_t>(a)] < textFieldItem_[static_cast<size_t>(b)];
    });
    for (size_t r = 0; r < byItem.size(); ++r)
        textFieldOrder_[r + 1] = byItem[r];

    // bitLength fails on 0, so the layout needs at least one field with a nonzero mask in each of
    // the three table columns. Otherwise the load ends in an error, although the field lists are
    // already filled.
    absTableCnt_ = bitLength(largestAbs);
    patTableCnt_ = bitLength(largestPat);
    medTableCnt_ = bitLength(largestMed);
}

void NAACCRLayout::LoadCriticalFields()
{
    // Cleared first because the loop below only adds bits; without this, projects no longer in the
    // table would stay flagged after a second run.
    for (int16_t i = 1; i <= fieldsCount_; ++i)
        setFieldCriticalFlag(i, 0);
    int16_t i = 1;

    auto rs = Recordset::create();
    // The order brings the rows of one item together for the cursor below. Only speed rests on it,
    // as each scan starts again from 0.
    rs->open("SELECT * FROM CRITICALFIELDS ORDER BY NAACCR_Item_No",
             connectionRegistry().slot(ConnectionRegistry::Registry), adOpenStatic, adLockReadOnly, adCmdText);
    for (; !rs->eof(); rs->moveNext()) {
        const int16_t item = vb::CInt(rs->value("NAACCR_Item_No"));
        const Variant project = rs->value("projectID");
        if (FieldNumber(i) != item) {
            // The cursor stays where the previous row found its field, so
            // consecutive rows of one item need no scan.
            for (i = 0; i <= fieldsCount_ && FieldNumber(i) != item; ++i) {
            }
            if (i > fieldsCount_) {
                showMessageBox("ERROR: NAACCR_Item_No " + std::to_string(item) + " in project " + project.concatText() +
                               " not found in arrays in LoadCritFieldCheck");
                FieldNumber(i);   // fails with "Invalid index"
            }
        }
        // Project n owns bit n - 1: project 1 gives 1, project 3 gives 4, and a field critical for
        // both ends up with 5. Project 15 gives 16384, the highest single bit a positive int16_t
        // can hold.
        const double bit = std::pow(2.0, vb::CDbl(project) - 1);
        const int16_t flag = vb::CInt(Variant(bit));
        setFieldCriticalFlag(i, static_cast<int16_t>(FieldCriticalFlag(i) | flag));
    }
    rs->close();
}

} // namespace quarnel
