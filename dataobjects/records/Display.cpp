/*
 * Implements a 1-based field collection and fills one from the database. The fields and their keys
 * sit in two parallel vectors, so whatever adds or removes an element must touch both. LoadDisplay
 * reads the heading row first, then appends the field rows in FieldSequence order, over the
 * registry's shared connection.
 */
#include "Display.h"

#include "ComError.h"
#include "ConnectionRegistry.h"
#include "Recordset.h"
#include "VbHelpers.h"
#include "VexDataSets.h"

#include <algorithm>

namespace quarnel {

size_t Display::position(int16_t Index) const
{
    if (Index < 1 || Index > Count())
        vb::raise(vb::ErrSubscript);
    // Callers count from 1 and the vectors from 0: with three fields, 1 to 3 become 0 to 2, while
    // 0 and 4 fail above.
    return static_cast<size_t>(Index) - 1;
}

std::shared_ptr<DisplayField> Display::Item(int16_t Index) const { return fields_[position(Index)]; }

void Display::setItem(int16_t Index, std::shared_ptr<DisplayField> field) { fields_[position(Index)] = std::move(field); }

void Display::Add(std::shared_ptr<DisplayField> objDisplayField, const std::string& strKey)
{
    // Keys clash regardless of case, so "Sex" and "SEX" are the same key. An empty key skips the
    // test, which lets many fields go without one. Failing before either push_back keeps the
    // vectors equally long.
    if (!strKey.empty() && std::find_if(keys_.begin(), keys_.end(), [&](const std::string& k) {
                               return vb::equalsNoCase(k, strKey);
                           }) != keys_.end())
        throw ComError(457, "Display.Add", "This key is already associated with an element of this collection");
    fields_.push_back(std::move(objDisplayField));
    keys_.push_back(strKey);
}

void Display::Remove(int16_t Index)
{
    // Later fields move down one position: after removing 2 of 3, the former third field is
    // Item(2).
    const size_t p = position(Index);
    fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(p));
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(p));
}

std::shared_ptr<Display> VexDataSets::LoadDisplay(int16_t iDisplayID)
{
    auto display = std::make_shared<Display>();
    auto conn = connectionRegistry().slot(ConnectionRegistry::Registry);
    auto rs = Recordset::create();
    rs->open("SELECT * FROM Display WHERE DisplayID = ?", conn, adOpenStatic, adLockUnspecified, adCmdText,
             {Variant(iDisplayID)});
    // An unknown ID is no error: the set comes back with an empty name and DisplayID 0.
    if (!rs->eof()) {
        display->setName(vb::CStr(rs->value("Name")));
        display->setDisplayID(vb::CInt(rs->value("DisplayID")));
    }
    rs->close();
    rs->open("SELECT * FROM displayfields WHERE displayid = ? ORDER BY FieldSequence", conn, adOpenStatic,
             adLockUnspecified, adCmdText, {Variant(iDisplayID)});
    for (; !rs->eof(); rs->moveNext()) {
        auto field = std::make_shared<DisplayField>();
        field->setFieldNumber(vb::CStr(rs->value("NAACCR_Item_no")));
        field->setDefault(vb::CStr(rs->value("Default")));
        field->setProtected(vb::CBool(rs->value("Protected")));
        field->setSequence(vb::CInt(rs->value("FieldSequence")));
        field->setInvisible(vb::CBool(rs->value("Invisible")));
        display->Add(field);
    }
    rs->close();
    return display;
}

} // namespace quarnel
