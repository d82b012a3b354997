#pragma once

#include "Connection.h"
#include "Variant.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Small helpers shared by the program's windows and modules. StripNulls,
// SQLQuote, ReplaceVariant and Delay live in the platform library
// (ShellText.h, Clock.h), shared with the bundle engine and the edits objects.
namespace quarnel::shell {

// Every occurrence of find replaced, working from the end of the text to its
// start, so the replacement may contain find ("&" -> "&&"). Null stays Null.
Variant ReplaceText(const Variant& text, const Variant& find, const Variant& replacement);

// 1-based position of the last occurrence of find (binary compare), 0 when
// there is none or either is Null.
int32_t FindLast(const Variant& text, const Variant& find);

// True when the table has the column (names compared in upper case). The
// table name must be one of the database's own; an unknown table raises the
// connection's error to the caller.
bool ColumnExists(const std::string& columnName, const std::string& tableName, Connection& connection);

// True when the database has the table (compared in upper case); any failure
// while listing gives false.
bool TableExists(const std::string& tableName, Connection& connection);

// The read-only question for a bundle file: true when the file may be
// written. A file its owner cannot write asks "Quarnel can not process read
// only files." / "Do you want to reset the read only attribute of file?"
// (Yes/No, title "Quarnel"); Yes gives the owner the write permission back
// and true, No false. A missing file raises ComError 53 to the caller.
bool CheckReadOnly(const std::filesystem::path& file);

// What SelectListItem needs of a list or combo box.
class ListControl {
public:
    virtual ~ListControl() = default;
    virtual int32_t listCount() const = 0;
    virtual std::string listItem(int32_t index) const = 0;
    virtual void setListIndex(int32_t index) = 0;
};

// Selects the first item whose text equals `text` (binary) and returns its
// index; -1 and no change when no item has it.
int16_t SelectListItem(ListControl& control, const std::string& text);

// True when one of the loaded windows' names equals `formName` without
// regard to case.
bool IsFormLoaded(const std::vector<std::string>& loadedFormNames, const std::string& formName);

} // namespace quarnel::shell
