#include "UserStore.h"

#include "ComError.h"
#include "Connection.h"
#include "HeldStore.h"
#include "PasswordHash.h"
#include "Recordset.h"
#include "VbHelpers.h"


namespace quarnel::shell {

std::vector<UserRow> ListUsers(Connection& trackDB, bool byName)
{
    auto rs = Recordset::create();
    std::shared_ptr<Connection> c(std::shared_ptr<Connection>{}, &trackDB);
    // Unsorted, the users come in the order they were added; a server table
    // keeps no such order, so there they come by user id.
    const bool server = trackDB.provider() == DbProvider::PostgreSQL;
    rs->open(byName   ? "SELECT userid, username, userpassword FROM UserPassword ORDER BY username"
             : server ? "SELECT userid, username, userpassword FROM UserPassword ORDER BY userid"
                      : "SELECT userid, username, userpassword FROM UserPassword ORDER BY rowid",
             c, adOpenForwardOnly, adLockReadOnly, adCmdText);
    std::vector<UserRow> rows;
    for (; !rs->eof(); rs->moveNext())
        rows.push_back({rs->value("userid").concatText(), rs->value("username").concatText(),
                        rs->value("userpassword").concatText()});
    rs->close();
    return rows;
}

bool CheckPassword(Connection& trackDB, const std::string& userId, const std::string& password)
{
    const Variant stored =
        trackDB.scalar("SELECT userpassword FROM UserPassword WHERE userid = ? COLLATE NOCASE", {Variant(userId)});
    const std::string hash = stored.concatText();
    if (hash.empty())
        return false;
    if (!verifyPassword(hash, password))
        return false;
    // A hash made at a lower cost is replaced by one at the current cost
    // while the password is at hand. Best effort: a locked table leaves the
    // old hash, which still verifies, for the next login.
    if (passwordHashNeedsRenewal(hash)) {
        try {
            const std::string renewed = hashPassword(password);
            retryWhileLocked([&] {
                trackDB.execute("UPDATE UserPassword SET userpassword = ? WHERE userid = ? COLLATE NOCASE AND "
                                "userpassword = ?",
                                {Variant(renewed), Variant(userId), Variant(hash)});
            });
        } catch (const std::exception&) {
        }
    }
    return true;
}

void AddUser(Connection& trackDB, const std::string& name, const std::string& id, const std::string& password)
{
    if (!isUserId(id))
        throw std::invalid_argument("A user ID is three letters or digits.");
    const std::string hash = hashPassword(password);
    retryWhileLocked([&] {
        Transaction t(trackDB);
        if (!trackDB.scalar("SELECT 1 FROM UserPassword WHERE userid = ? COLLATE NOCASE", {Variant(id)}).isEmpty())
            throw DuplicateUserId("The user ID " + id + " is already in use.");
        trackDB.execute("INSERT INTO UserPassword (username, userpassword, userid) VALUES (?, ?, ?)",
                        {Variant(name), Variant(hash), Variant(id)});
        t.commit();
    });
}

void ChangePassword(Connection& trackDB, const std::string& id, const std::string& password)
{
    const std::string hash = hashPassword(password);
    retryWhileLocked([&] {
        trackDB.execute("UPDATE UserPassword SET userpassword = ? WHERE userid = ?", {Variant(hash), Variant(id)});
    });
}

std::string heldForUserText(const std::string& id, int32_t held)
{
    return std::to_string(held) + (held == 1 ? " abstract waits" : " abstracts wait") + " for " + id +
           " in the held store, and only " + id + " can pull " + (held == 1 ? "it" : "them") + " back";
}

std::string passHeldOnText(int32_t held)
{
    const std::string them = held == 1 ? "it" : "them";
    return "pull " + them + " back with File > Select Held Abstracts, and hold " + them +
           " for that colleague or release " + them;
}

AbstractsHeldForUser::AbstractsHeldForUser(const std::string& id, int32_t held)
    : std::runtime_error("The user " + id + " is not deleted: " + heldForUserText(id, held) +
                         ".\r\n\r\nTo pass " + (held == 1 ? "it" : "them") + " to a colleague, log in as " + id +
                         ", " + passHeldOnText(held) + ". Then the user " + id + " can be deleted.")
{
}

std::string setAsideForDeletedUserText(const std::string& id, const std::vector<inprocess::SetAsideFor>& setAside)
{
    const bool one = setAside.size() == 1;
    std::string text = "The user " + id + " is deleted.\r\n\r\nThe tracking database shows " +
                       (one ? std::string("1 abstract") : std::to_string(setAside.size()) + " abstracts") +
                       " set aside for " + id + " in " + (one ? "a registrar's store" : "registrars' stores") +
                       ", to be held for " + id + " at " + (one ? "its" : "their") + " release:";
    for (size_t i = 0; i < setAside.size(); ++i)
        text += (i == 0 ? " " : ", ") + std::to_string(setAside[i].absRefId) + " (set aside by " + setAside[i].by +
                " at " + setAside[i].when + ")";
    return text + ". " + (one ? "Its release holds it" : "Their release holds each") +
           " for the registrar who releases it instead, who can pull it back with File > Select Held Abstracts, "
           "and hold it for a colleague or release it. One taken back into process since stays in process.";
}

std::vector<inprocess::SetAsideFor> DeleteUser(Connection& trackDB, const std::string& id)
{
    std::vector<inprocess::SetAsideFor> setAside;
    // Abstracts held for a user no longer there would wait for no one: the
    // user stays while any does. The held store is kept to this transaction
    // from the count to the delete, so that a hold for the user another
    // workstation is writing is counted (the count waits for it), never
    // stored in between.
    inOneTransaction(trackDB, [&] {
        inprocess::HeldStore held(trackDB);
        held.keepOthersOut();
        if (const int32_t n = held.countHeldFor(id); n > 0)
            throw AbstractsHeldForUser(id, n);
        setAside = held.setAsideFor(id);
        trackDB.execute("DELETE FROM UserPassword WHERE userid = ?", {Variant(id)});
    });
    return setAside;
}

std::optional<std::string> GetAdminPassword(Connection& trackDB)
{
    // The table holds one row (SaveAdminPassword keeps every row alike).
    const Variant v = trackDB.scalar("SELECT AdminPass FROM AdminPass LIMIT 1");
    if (v.isEmpty())
        return std::nullopt;
    return v.concatText();
}

void SaveAdminPassword(Connection& trackDB, const std::string& password)
{
    const std::string hash = hashPassword(password);
    retryWhileLocked([&] {
        trackDB.execute("UPDATE AdminPass SET AdminPass = ?", {Variant(hash)});
    });
}

} // namespace quarnel::shell
