/*
 * Stateless helpers for text, names, lists and files, which work only on their arguments and on
 * the file or database these name. ReplaceText rests on FindLast and takes over its rules for Null
 * and empty find text. TableExists and IsFormLoaded compare names after vb::UCase, while
 * SelectListItem wants the exact text.
 */
#include "ShellUtilities.h"

#include "ComError.h"
#include "DbErrors.h"
#include "MessageBox.h"
#include "PlainFile.h"
#include "VbHelpers.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarnel::shell {

namespace fs = std::filesystem;

Variant ReplaceText(const Variant& text, const Variant& find, const Variant& replacement)
{
    if (text.isNull())
        return text;
    std::string s = vb::CStr(text);
    const std::string f = vb::CStr(find);
    const std::string r = vb::CStr(replacement);
    // Replacing "&" by "&&" in "a&b&c": p is 4, head is "a&b" and s becomes "a&b&&c"; then p is 2,
    // head is "a" and s becomes "a&&b&&c".
    int32_t p = FindLast(Variant(s), Variant(f));
    while (p >= 1) {
        const std::string head = s.substr(0, static_cast<size_t>(p - 1));
        s = head + r + s.substr(static_cast<size_t>(p - 1) + f.size());
        // Only the untouched head is searched again. Searching s would find the find text inside
        // the replacement just inserted, and the loop would not end.
        p = FindLast(Variant(head), Variant(f));
    }
    return Variant(s);
}

int32_t FindLast(const Variant& text, const Variant& find)
{
    if (text.isNull() || find.isNull())
        return 0;
    const std::string s = vb::CStr(text);
    const std::string f = vb::CStr(find);
    // An empty find text would be found at every position without end.
    if (f.empty())
        return 0;
    int32_t last = 0;
    // Going on one character after each match counts overlapping ones too: "aa" in "aaa" is found
    // at offsets 0 and 1, so the result is 2.
    for (size_t at = s.find(f); at != std::string::npos; at = s.find(f, at + 1))
        last = static_cast<int32_t>(at) + 1;
    return last;
}

bool ColumnExists(const std::string& columnName, const std::string& tableName, Connection& connection)
{
    // The name is first resolved to the database's own table, and only that result goes into the
    // column lookup.
    const auto table = connection.tableName(tableName);
    if (!table)
        throw ComError(dberr::CommandError, "ColumnExists",
                       "The database has no table named '" + tableName + "'.");
    return connection.columnName(*table, columnName).has_value();
}

bool TableExists(const std::string& tableName, Connection& connection)
{
    // The handler covers the whole listing, so false can also mean that the tables could not be
    // read.
    try {
        const std::string wanted = vb::UCase(tableName);
        for (const std::string& name : connection.tableNames())
            if (vb::UCase(name) == wanted)
                return true;
    } catch (const std::exception&) {
    }
    return false;
}

bool CheckReadOnly(const fs::path& file)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0)
        throw ComError(vb::ErrFileNotFound, "CheckReadOnly", "File not found: " + file.string());
    // The owner's permission bit decides, not what this process may do: mode 0644 returns at once,
    // mode 0444 asks.
    if (st.st_mode & S_IWUSR)
        return true;
    const MsgResult answer = showMessageBox(
        "Quarnel can not process read only files.\rDo you want to reset the read only attribute of file?",
        std::string("Quarnel"), MsgButtons::YesNo, MsgIcon::None);
    if (answer != MsgResult::Yes)
        return false;
    // The file itself, never a link's target.
    const int fd = openPlainFileForReading(file);
    // The mode is read again from the open file, so the bits kept are those of the file being
    // changed. The mask drops the file type: 0444 becomes 0644.
    const int changed = ::fstat(fd, &st) == 0 ? ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR) : -1;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (changed != 0)
        throw std::system_error(error, std::generic_category(), "cannot make " + file.string() + " writable");
    return true;
}

int16_t SelectListItem(ListControl& control, const std::string& text)
{
    const int32_t count = control.listCount();
    for (int32_t i = 0; i < count; ++i) {
        if (control.listItem(i) == text) {
            control.setListIndex(i);
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}

bool IsFormLoaded(const std::vector<std::string>& loadedFormNames, const std::string& formName)
{
    const std::string wanted = vb::UCase(formName);
    for (const std::string& name : loadedFormNames)
        if (vb::UCase(name) == wanted)
            return true;
    return false;
}

} // namespace quarnel::shell
