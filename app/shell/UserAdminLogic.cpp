/*
 * Turns what is typed and chosen in the user administration window into calls on the user table,
 * and answers with a Reply that says which boxes to empty, how to label the password box and where
 * the focus goes. startAdd or startChange sets the mode and step 0; passwordEntered then needs two
 * accepted entries, handled by adding or changing, before finished reads the list again and ends
 * the mode. Deleting needs no mode. Messages are shown from here, while errors other than a
 * duplicate id or held abstracts pass to the caller.
 */
#include "UserAdminLogic.h"

#include "MessageBox.h"
#include "PasswordHash.h"

#include <algorithm>

namespace quarnel::shell {

namespace {

constexpr const char* kNewUser = "New User";

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    // Text of blanks only gives an empty string; without this test substr would throw for a start
    // of npos.
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void info(const std::string& text, const std::string& title)
{
    showMessageBox(text, title, MsgButtons::OK, MsgIcon::Information);
}

bool nameInRange(const std::string& name)
{
    // Both ends count, 5 and 25. The size is in bytes and blanks are included, as the name is not
    // trimmed.
    return name.size() >= 5 && name.size() <= 25;
}

bool passwordInRange(const std::string& pw)
{
    return passwordLengthAccepted(pw);
}

} // namespace

std::string userListEntry(const std::string& userid, const std::string& username)
{
    // The id must come first, because select cuts it off by position. Id "A12" with name "Ann Lee
    // (x)" gives "A12", 47 blanks and "Ann Lee "; a name without '(' is kept whole, as find then
    // returns npos.
    std::string entry = trim(userid);
    if (entry.size() < 50)
        entry.resize(50, ' ');
    return entry + username.substr(0, username.find('('));
}

UserAdminLogic::UserAdminLogic(std::shared_ptr<Connection> trackDB) : trackDB_(std::move(trackDB)) {}

bool UserAdminLogic::refresh()
{
    entries_.clear();
    // The old choice goes with the old list, so changing refuses a password until select is called
    // again.
    selectedUser_.clear();
    for (const UserRow& r : ListUsers(*trackDB_, false))
        entries_.push_back(userListEntry(r.userid, r.username));
    std::sort(entries_.begin(), entries_.end());
    return !entries_.empty();
}

UserAdminLogic::Selection UserAdminLogic::select(const std::string& entry)
{
    Selection s;
    // The first three characters are the id, and trimming the rest removes the padding. An entry
    // of three characters or fewer gives an empty name.
    s.user = entry.substr(0, 3);
    s.name = entry.size() > 3 ? trim(entry.substr(3)) : std::string();
    selectedUser_ = trim(s.user);
    return s;
}

UserAdminLogic::Reply UserAdminLogic::startAdd()
{
    mode_ = Mode::Adding;
    step_ = 0;
    firstPassword_.clear();
    Reply r;
    r.clearName = r.clearUser = r.clearPass = true;
    r.passLabel = "Password";
    r.focus = Focus::Name;
    return r;
}

UserAdminLogic::Reply UserAdminLogic::startChange()
{
    mode_ = Mode::Changing;
    step_ = 0;
    Reply r;
    r.clearPass = true;
    r.passLabel = "Old Password";
    r.focus = Focus::Pass;
    return r;
}

UserAdminLogic::Reply UserAdminLogic::nameEntered(const std::string& name)
{
    Reply r;
    if (!nameInRange(name)) {
        info("User Name should be in the specified range!", kNewUser);
        r.clearName = true;
        r.focus = Focus::Name;
    } else {
        r.focus = Focus::User;
    }
    return r;
}

// The id is checked before the name, so with both wrong only the id is reported and emptied.
UserAdminLogic::Reply UserAdminLogic::userLeft(const std::string& user, const std::string& name)
{
    Reply r;
    if (!isUserId(user)) {
        info("UserID should be in the specified range!", kNewUser);
        r.clearUser = true;
        r.focus = Focus::User;
    } else if (!nameInRange(name)) {
        info("User Name should be in the specified range!", kNewUser);
        r.clearName = true;
        r.focus = Focus::Name;
    } else {
        r.focus = Focus::Pass;
    }
    return r;
}

UserAdminLogic::Reply UserAdminLogic::passwordEntered(const std::string& text, const std::string& user,
                                                      const std::string& name)
{
    if (mode_ == Mode::Adding)
        return adding(text, user, name);
    if (mode_ == Mode::Changing)
        return changing(text);
    // With no add or change under way the entry is ignored, and the empty Reply leaves the window
    // as it is.
    return {};
}

UserAdminLogic::Reply UserAdminLogic::finished()
{
    Reply r;
    r.clearName = r.clearUser = r.clearPass = true;
    r.passLabel = "Password";
    r.focus = Focus::Add;
    r.refreshed = true;
    // This clears selectedUser_, so finished must come after the store call that uses it.
    refresh();
    step_ = 0;
    mode_ = Mode::None;
    firstPassword_.clear();
    return r;
}

UserAdminLogic::Reply UserAdminLogic::adding(const std::string& text, const std::string& user,
                                             const std::string& name)
{
    Reply r;
    if (step_ == 0) {
        // The box is emptied whether or not the password is accepted, so that the second typing
        // starts afresh.
        r.clearPass = true;
        if (!passwordInRange(text)) {
            info("Password should be in described range!", kNewUser);
            return r;
        }
        firstPassword_ = text;
        step_ = 1;
        r.passLabel = "Confirm Password";
        r.focus = Focus::Pass;
        return r;
    }
    // A mismatch stays at step 1: the confirmation can be typed again, but is still compared with
    // the first password.
    if (text != firstPassword_) {
        showMessageBox("Password incorrect!", "Password change", MsgButtons::OK, MsgIcon::Stop);
        r.clearPass = true;
        return r;
    }
    // The field checks again, for boxes the user never left.
    if (!isUserId(trim(user)) || !nameInRange(name)) {
        // At least one check has just failed, so userLeft shows the message and picks the box to
        // return to. Step 0 then asks for both passwords again.
        Reply bad = userLeft(trim(user), name);
        bad.clearPass = true;
        bad.passLabel = "Password";
        step_ = 0;
        return bad;
    }
    try {
        AddUser(*trackDB_, name, trim(user), text);
    } catch (const DuplicateUserId& e) {
        info(e.what(), kNewUser);
        r.clearUser = r.clearPass = true;
        r.passLabel = "Password";
        r.focus = Focus::User;
        step_ = 0;
        return r;
    }
    info("New User Added !", "Password Change");
    return finished();
}

UserAdminLogic::Reply UserAdminLogic::changing(const std::string& text)
{
    Reply r;
    r.clearPass = true;
    if (step_ == 0) {
        // Step 0 proves the old password. With no user selected it fails with the same message,
        // without asking the database.
        if (selectedUser_.empty() || !CheckPassword(*trackDB_, selectedUser_, text)) {
            showMessageBox("Password incorrect!", "Password change", MsgButtons::OK, MsgIcon::Stop);
            return r;
        }
        step_ = 1;
        r.passLabel = "New Password";
        r.focus = Focus::Pass;
        return r;
    }
    // A new password out of range leaves step 1 in place, so the old one need not be typed again.
    if (!passwordInRange(text)) {
        info("Password should be in described range!", "Password Change");
        return r;
    }
    ChangePassword(*trackDB_, selectedUser_, text);
    info("PassWord Change", "Password Change");
    return finished();
}

UserAdminLogic::Reply UserAdminLogic::deleteSelected(const std::string& user)
{
    Reply r;
    if (showMessageBox("Do you want to delete the selected user?", "User Deletion", MsgButtons::YesNo) !=
        MsgResult::Yes)
        return r;
    // Filled only by a completed delete; it lists abstracts whose later release the deletion
    // affects, which the user is told about.
    std::vector<inprocess::SetAsideFor> setAside;
    try {
        setAside = DeleteUser(*trackDB_, trim(user));
    } catch (const AbstractsHeldForUser& e) {
        // The user stays, as selected.
        info(e.what(), "User Deletion");
        return r;
    }
    if (!setAside.empty())
        info(setAsideForDeletedUserText(trim(user), setAside), "User Deletion");
    r = finished();
    // finished answers for the end of an add or change; after a delete the focus and the password
    // label stay as they were.
    r.focus = Focus::Unchanged;
    r.passLabel.clear();
    return r;
}

} // namespace quarnel::shell
