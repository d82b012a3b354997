#pragma once

#include "Connection.h"
#include "UserStore.h"

#include <memory>
#include <string>
#include <vector>

namespace quarnel::shell {

// The decisions of the user administration window: its list, the field
// checks, adding a user (password typed twice), changing a password (the old
// one first) and deleting a user. Stored passwords never reach the window.
class UserAdminLogic {
public:
    enum class Mode { None, Adding, Changing };
    enum class Focus { Unchanged, Name, User, Pass, Add };

    // What the window does after a step: boxes to empty, the password label,
    // where the focus goes, whether the list was read again.
    struct Reply {
        bool clearName = false, clearUser = false, clearPass = false;
        std::string passLabel;   // empty: unchanged
        Focus focus = Focus::Unchanged;
        bool refreshed = false;
    };

    explicit UserAdminLogic(std::shared_ptr<Connection> trackDB);

    // Reads the list again; false when the table has no user.
    bool refresh();
    // "id, blanks to 50 characters, name before its first '('", sorted.
    const std::vector<std::string>& entries() const { return entries_; }

    // A list entry chosen: the id and name for the boxes.
    struct Selection {
        std::string user, name;
    };
    Selection select(const std::string& entry);
    const std::string& selectedUser() const { return selectedUser_; }

    Reply startAdd();
    Reply startChange();
    Reply nameEntered(const std::string& name);
    Reply userLeft(const std::string& user, const std::string& name);
    Reply passwordEntered(const std::string& text, const std::string& user, const std::string& name);
    Reply deleteSelected(const std::string& user);

    Mode mode() const { return mode_; }
    int step() const { return step_; }

private:
    Reply adding(const std::string& text, const std::string& user, const std::string& name);
    Reply changing(const std::string& text);
    Reply finished();

    std::shared_ptr<Connection> trackDB_;
    std::vector<std::string> entries_;
    std::string selectedUser_;
    Mode mode_ = Mode::None;
    int step_ = 0;
    std::string firstPassword_;
};

// The list entry of a user.
std::string userListEntry(const std::string& userid, const std::string& username);

} // namespace quarnel::shell
