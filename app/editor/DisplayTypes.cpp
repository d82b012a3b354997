/*
 * Stores display types with their ordered field sets and applies them to the record grid.
 * DisplayTypes fills the list of types, adds and deletes them, and rebuilds the grid while noting
 * each field's row in the layout, -1 for a field without one. DisplayFieldSet loads a type's set
 * into the layout, the session's tables and two lists, and saves it back from the tables and the
 * target list. Load a set before saving it, since the flags and defaults written come from those
 * tables.
 */
#include "DisplayTypes.h"

#include "ComError.h"
#include "Connection.h"
#include "DbErrors.h"
#include "ErrorReporter.h"
#include "FieldGrid.h"
#include "NAACCRLayout.h"
#include "Recordset.h"
#include "VbHelpers.h"
#include "VexFlexGrid.h"

#include <algorithm>
#include <charconv>

namespace quarnel::editor {

namespace {

// The layout takes 16-bit indexes, so the value passed must fit one.
int16_t ix(int32_t i)
{
    return static_cast<int16_t>(i);
}

// Null reads as No.
bool flag(const Variant& v)
{
    return !v.isNull() && !v.isEmpty() && v.toBool();
}

// The first layout field with the item number, or 0.
int32_t fieldOfItem(const NAACCRLayout& layout, int32_t itemNo)
{
    for (int32_t i = 1; i <= layout.FieldsCount(); ++i)
        if (layout.FieldNumber(ix(i)) == itemNo)
            return i;
    return 0;
}

// The order of FIELDSEQUENCE becomes the order of grid rows and list entries. The cursor is static
// because ApplyDisplayFields needs recordCount, which a forward-only ADO cursor does not supply.
std::shared_ptr<Recordset> fieldRows(const std::shared_ptr<Connection>& db, int32_t displayId)
{
    auto rs = Recordset::create();
    rs->open("SELECT * FROM DISPLAYFIELDS WHERE DISPLAYID = ? ORDER BY FIELDSEQUENCE", db, adOpenStatic,
             adLockReadOnly, adCmdText, {Variant(displayId)});
    return rs;
}

// The row must already exist. The value cell is left blank, and the index cell leads back to the
// layout field.
void writeFieldRow(grid::VexFlexGrid& grid, const NAACCRLayout& layout, int32_t row, int32_t field)
{
    grid.setTextMatrix(row, kColName, layout.FieldName(ix(field)));
    grid.setTextMatrix(row, kColValue, "");
    grid.setTextMatrix(row, kColItemNo, std::to_string(layout.FieldNumber(ix(field))));
    grid.setTextMatrix(row, kColIndex, std::to_string(field));
}

} // namespace

DisplayTypes::DisplayTypes(std::shared_ptr<Connection> editDB, NAACCRLayout& layout)
    : db_(std::move(editDB)), layout_(layout)
{
}

void DisplayTypes::LoadDisplay(ItemList& list, bool withAllFields)
{
    try {
        // Cleared before the query, so a failure leaves only the entries added up to then.
        list.Clear();
        if (withAllFields)
            list.AddItem(kAllFieldsName, kAllFieldsId);
        auto rs = Recordset::create();
        rs->open("SELECT * FROM DisplayTypes", db_, adOpenForwardOnly, adLockReadOnly, adCmdText);
        for (; !rs->eof(); rs->moveNext())
            list.AddItem(rs->value("DISPLAYNAME").concatText(), rs->value("DISPLAYID").toInt32());
    } catch (const std::exception&) {
        shell::ReportError(shell::kSystemModule, "LoadDisplay", "Error in LoadDisplay", true);
    }
}

bool DisplayTypes::DisplayFieldsExist(int32_t displayId)
{
    // Relies on scalar giving an empty value when no row is found.
    return !db_->scalar("SELECT displayid FROM DISPLAYFIELDS WHERE DISPLAYID = ?", {Variant(displayId)}).isEmpty();
}

void DisplayTypes::ApplyDisplayFields(int32_t displayId, grid::VexFlexGrid& grid)
{
    auto rs = fieldRows(db_, displayId);
    // A type without fields changes neither the layout nor the grid.
    if (rs->eof())
        return;
    const int32_t count = layout_.FieldsCount();
    // Every field is reset, not just those of the set, so nothing of the display shown before
    // carries over.
    for (int32_t i = 1; i <= count; ++i) {
        layout_.setFieldRow(ix(i), -1);
        layout_.setFieldProtected(ix(i), false);
        layout_.setFieldInvisible(ix(i), false);
        layout_.setFieldDefaultVal(ix(i), "");
    }
    InitAbstractGrid(grid);
    // Room for every record plus the heading row, cut back at the end. With 10 records, one of
    // them a text field and two invisible, 11 rows are made, r ends at 8 and 7 field rows remain.
    grid.setRows(rs->recordCount() + 1);
    int32_t r = 1;
    for (; !rs->eof(); rs->moveNext()) {
        const int32_t field = fieldOfItem(layout_, rs->value("NAACCR_Item_No").toInt32());
        if (field == 0 || layout_.FieldType(ix(field)) == "X")
            continue;
        if (flag(rs->value("Protected")))
            layout_.setFieldProtected(ix(field), true);
        const Variant def = rs->value("defaultval");
        if (!def.isNull() && !def.isEmpty()) {
            layout_.setFieldDefaultVal(ix(field), def.concatText());
            // The default fills only an empty value and never replaces one the record has. This
            // comes before the test for invisible fields, so they receive their default as well.
            if (layout_.fieldvalue(ix(field)).empty())
                layout_.setfieldvalue(ix(field), def.concatText());
        }
        if (flag(rs->value("Invisible"))) {
            layout_.setFieldInvisible(ix(field), true);
            continue;
        }
        writeFieldRow(grid, layout_, r, field);
        layout_.setFieldRow(ix(field), ix(r));
        ++r;
    }
    grid.setRows(r);
    FitFieldColumns(grid);
}

void DisplayTypes::ApplyAllFieldsDisplay(grid::VexFlexGrid& grid)
{
    const int32_t count = layout_.FieldsCount();
    InitAbstractGrid(grid);
    grid.setRows(count + 1);
    int32_t r = 1;
    for (int32_t i = 1; i <= count; ++i) {
        const std::string type = layout_.FieldType(ix(i));
        // Only these four types get a row; the rest are marked as having none.
        if (type == "S" || type == "T" || type == "F" || type == "M") {
            writeFieldRow(grid, layout_, r, i);
            layout_.setFieldRow(ix(i), ix(r));
            ++r;
        } else {
            layout_.setFieldRow(ix(i), -1);
        }
    }
    grid.setRows(r);
    FitFieldColumns(grid);
}

int32_t DisplayTypes::AddDisplayType(const std::string& name)
{
    Transaction t(*db_);
    // Gaps are not filled: with ids 3 and 5 stored the next is 6, unless that is the id kept for
    // "ALL FIELDS". Reading the maximum and inserting share one transaction.
    const Variant max = db_->scalar("SELECT Max(DISPLAYID) AS DispID FROM DISPLAYTYPES");
    int32_t id = max.isNull() || max.isEmpty() ? 1 : max.toInt32() + 1;
    if (id == kAllFieldsId)
        ++id;
    // Checked after the step over the reserved id, so that step cannot lead past the limit.
    if (id > kLastDisplayId)
        throw ComError(dberr::CommandError, "Quarnel",
                       "No display type can be added: display type ids end at " + std::to_string(kLastDisplayId) +
                           ", and the largest is in use.");
    db_->execute("INSERT INTO DISPLAYTYPES (DISPLAYID, DISPLAYNAME) VALUES (?, ?)", {Variant(id), Variant(name)});
    t.commit();
    return id;
}

int32_t DisplayTypes::DeleteDisplayType(const std::string& displayIdText)
{
    int32_t id = 0;
    // The whole text must be one integer: "12" passes, while "12a", " 12" and an empty text raise
    // the type mismatch before anything is deleted.
    const auto [end, ec] = std::from_chars(displayIdText.data(), displayIdText.data() + displayIdText.size(), id);
    if (displayIdText.empty() || ec != std::errc() || end != displayIdText.data() + displayIdText.size())
        throw ComError(13, "Quarnel", "Type mismatch");
    // Both deletes are committed together, so a type never goes without its field rows.
    Transaction t(*db_);
    db_->execute("DELETE FROM displayfields WHERE displayid = ?", {Variant(id)});
    db_->execute("DELETE FROM displaytypes WHERE displayid = ?", {Variant(id)});
    t.commit();
    return 0;
}

// Layout and session are held by reference and must outlive this object.
DisplayFieldSet::DisplayFieldSet(std::shared_ptr<Connection> editDB, NAACCRLayout& layout, EditorSession& session)
    : db_(std::move(editDB)), layout_(layout), e_(session)
{
}

void DisplayFieldSet::resetTables()
{
    // One entry more than there are fields, so the 1-based layout index can be used directly;
    // entry 0 stays unused.
    const size_t n = static_cast<size_t>(std::max<int32_t>(0, layout_.FieldsCount())) + 1;
    e_.gDispProtected.assign(n, false);
    e_.gDispInvisible.assign(n, false);
    e_.gDispDefault.assign(n, std::string());
}

// The tab divides the description from the flags: "Sex" protected and invisible gives "Sex", a tab
// and "p,i"; with default 1 the tail is "p,i,=1". The tab is there even without flags, so
// text.back() is valid.
std::string DisplayFieldSet::entryText(const std::string& description, bool isProtected, bool invisible,
                                       const std::string& defaultValue)
{
    std::string text = description + "\t";
    if (isProtected)
        text += "p,";
    if (invisible)
        text += "i,";
    if (!defaultValue.empty())
        text += "=" + defaultValue;
    if (text.back() == ',')
        text.pop_back();
    return text;
}

// Expects lstFrom to be filled already, with layout indexes as item data. Fields of the set move
// from there to lstTo, so that none is offered twice.
void DisplayFieldSet::LoadDisplayFieldSet(int32_t displayId, ItemList& lstFrom, ItemList& lstTo)
{
    for (int32_t i = 1; i <= layout_.FieldsCount(); ++i) {
        layout_.setFieldDefaultVal(ix(i), "");
        layout_.setFieldProtected(ix(i), false);
        layout_.setFieldInvisible(ix(i), false);
    }
    resetTables();
    lstTo.Clear();
    for (auto rs = fieldRows(db_, displayId); !rs->eof(); rs->moveNext()) {
        const int32_t j = fieldOfItem(layout_, rs->value("NAACCR_Item_No").toInt32());
        if (j == 0)
            continue;
        const size_t k = static_cast<size_t>(j);
        const bool isProtected = flag(rs->value("Protected"));
        const bool invisible = flag(rs->value("Invisible"));
        const Variant def = rs->value("defaultval");
        const bool hasDefault = !def.isNull() && !def.isEmpty();
        if (isProtected) {
            layout_.setFieldProtected(ix(j), true);
            e_.gDispProtected[k] = true;
        }
        if (invisible) {
            layout_.setFieldInvisible(ix(j), true);
            e_.gDispInvisible[k] = true;
        }
        if (hasDefault) {
            layout_.setFieldDefaultVal(ix(j), def.concatText());
            e_.gDispDefault[k] = def.concatText();
        }
        lstTo.AddItem(entryText(vb::Trim(layout_.FieldDescription(ix(j))), isProtected, invisible,
                                hasDefault ? def.concatText() : std::string()),
                      j);
        if (const int32_t from = lstFrom.findData(j); from >= 0)
            lstFrom.RemoveItem(from);
    }
}

void DisplayFieldSet::SaveDisplayFieldSet(int32_t displayId, const ItemList& lstTo, FieldSetStatus& status)
{
    const int32_t n = lstTo.ListCount();
    // The old set is deleted and written anew in one transaction. An empty lstTo therefore just
    // clears the set.
    Transaction t(*db_);
    db_->execute("DELETE FROM DISPLAYFIELDS WHERE DISPLAYID = ?", {Variant(displayId)});
    if (n > 0) {
        status.setProgress(0, true);
        status.setStatusText(" Updating ...");
        int32_t percent = 0;
        for (int32_t i = 1; i <= n; ++i) {
            if (percent < 100) {
                // Widened to 64 bits so that the product cannot overflow.
                percent = static_cast<int32_t>(static_cast<int64_t>(i) * 100 / n);
                status.setProgress(percent, true);
            }
            const int32_t j = lstTo.ItemData(i - 1);
            // An index beyond the session's tables reads as no flag and no default.
            const auto at = [&](const auto& table, auto none) {
                return j >= 0 && static_cast<size_t>(j) < table.size() ? table[static_cast<size_t>(j)] : none;
            };
            const std::string def = at(e_.gDispDefault, std::string());
            // The entry's place in the list, counted from 1, becomes its FieldSequence. An empty
            // default is stored as null, which loading reads as none.
            db_->execute("INSERT INTO DISPLAYFIELDS (DisplayID, NAACCR_Item_No, FieldSequence, Protected, Invisible, "
                         "defaultval) VALUES (?, ?, ?, ?, ?, ?)",
                         {Variant(displayId), Variant(static_cast<int32_t>(layout_.FieldNumber(ix(j)))), Variant(i),
                          Variant(static_cast<int32_t>(at(e_.gDispProtected, false) ? 1 : 0)),
                          Variant(static_cast<int32_t>(at(e_.gDispInvisible, false) ? 1 : 0)),
                          def.empty() ? Variant::null() : Variant(def)});
        }
    }
    t.commit();
    status.setStatusText(" Display field set is updated.");
    if (n > 0)
        status.setProgress(0, false);
}

// Position -1 files the entry by its item data; any other value inserts it at that place.
void MoveListItem(ItemList& source, ItemList& target, int32_t position, const std::function<void()>& hideDragLabel)
{
    const int32_t k = source.ListIndex();
    if (k < 0)
        return;
    const bool sameList = &source == &target;
    if (sameList && (position == -1 || position == k))
        return;
    const int32_t d = source.ItemData(k);
    std::string t = source.List(k);
    source.RemoveItem(k);
    if (position != -1) {
        // Within one list the removal shifts later entries up by one: dragging entry 1 to position
        // 4 inserts it at 3.
        const int32_t at = sameList && k < position ? position - 1 : position;
        target.AddItem(t, d, std::min(at, target.ListCount()));
        target.setListIndex(std::min(at, target.ListCount() - 1));
    } else {
        // The flags after the tab belong to a display set, so an entry filed by item data keeps
        // its description alone.
        if (const size_t tab = t.find('\t'); tab != std::string::npos)
            t.erase(tab);
        // Goes before the first entry with larger item data, which needs the target to be sorted
        // that way already; at stays -1 when there is none.
        int32_t at = -1;
        for (int32_t i = 0; i < target.ListCount(); ++i)
            if (target.ItemData(i) > d) {
                at = i;
                break;
            }
        target.AddItem(t, d, at);
    }
    if (hideDragLabel)
        hideDragLabel();
    // Selects the entry that moved into the gap, or the last one, so that repeated moves can go
    // on.
    if (!sameList && source.ListCount() > 0)
        source.setListIndex(std::min(k, source.ListCount() - 1));
}

} // namespace quarnel::editor
