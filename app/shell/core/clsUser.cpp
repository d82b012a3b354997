/*
 * Builds the menu-permission string from the databases and passes status text on to the main
 * window. mnuStatus asks both databases through databaseHasRow, which turns a failure into a
 * report, and then hands the answers with a callback for the editor to BuildMnuStatus. The string
 * kept from an earlier read is never used as input.
 */
#include "clsUser.h"

#include "ComError.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "ErrorReporter.h"
#include "ReportedCall.h"
#include "StoredFailures.h"

namespace quarnel::shell {

std::string BuildMnuStatus(bool S, bool R, const std::function<bool()>& G)
{
    auto bit = [](bool b) { return b ? '1' : '0'; };
    std::string s;
    // With S and R true and no abstract open the result is "010011". With S false the conditions
    // stop early, so G is not called at all.
    s += bit(!S);
    s += bit(S && !G());
    s += bit(S && G());
    s += bit(!S);
    s += bit(R);
    s += bit(s[0] == '1' || !G());
    return s;
}

void clsUser::setStatus(const std::string& text)
{
    // Stored first, so status() is right even when no panel is connected.
    status_ = text;
    if (context_.showStatus)
        context_.showStatus(text);
}

namespace {

// True when `hasRow` finds a row in the database. Any failure is the user
// object's fatal report.
bool databaseHasRow(const std::function<std::shared_ptr<Connection>()>& connection, const char* procedure,
                    const std::function<bool(Connection&)>& hasRow)
{
    return ReportedCall("ClsUser", procedure, "Recordset Creation Error / Database Closing Error.", [&] {
        // An unset callback and a null connection both end in error 91 inside the reported call,
        // like a failed query.
        const auto db = connection ? connection() : nullptr;
        if (!db)
            throw ComError(91, "clsUser", "the database is not open");
        return hasRow(*db);
    });
}

} // namespace

bool clsUser::chkStatusOfDB(const std::string&)
{
    return databaseHasRow(context_.inProcessDB, "chkStatusOfDB",
                          [](Connection& db) { return !inprocess::InProcessTables(db).isEmpty(); });
}

bool clsUser::chkStatusOfRepDB()
{
    return databaseHasRow(context_.editDB, "chkStatusOfRepDB",
                          [this](Connection& db) { return inprocess::StoredFailures(db, user_).any(); });
}

std::string clsUser::mnuStatus()
{
    const bool S = chkStatusOfDB("Inproces");
    const bool R = chkStatusOfRepDB();
    // Without a callback, no abstract counts as open.
    auto G = [this] { return context_.abstractOpen ? context_.abstractOpen() : false; };
    mnuStatus_ = BuildMnuStatus(S, R, G);
    return mnuStatus_;
}

} // namespace quarnel::shell
