#pragma once

#include "Connection.h"

#include <functional>
#include <memory>
#include <string>

namespace quarnel::shell {

// The menu-permission string: six characters "1" (command available) or "0"
// (refused), from three facts about the moment of the call:
//   S  the user's in-process store holds an abstract,
//   R  stored edit results exist,
//   G  an abstract is open in the editor. The editor's field grid stays on
//      screen, reduced to its header, once the abstracts on screen have left
//      (a partial release): G reads whether an abstract is open, not whether
//      the grid is, so that the rest can be resumed.
// G is asked anew at every position that uses it; S and R once.
std::string BuildMnuStatus(bool inProcessHasRows, bool editResultsExist, const std::function<bool()>& abstractOpen);

// The logged-in user: id, working folders, the status text shown in the main
// window and the menu-permission string, rebuilt from the databases at every
// read of mnuStatus.
class clsUser {
public:
    // Where the user's data lives, and where the status text is shown.
    struct Context {
        std::function<std::shared_ptr<Connection>()> inProcessDB;   // the in-process store
        std::function<std::shared_ptr<Connection>()> editDB;        // ImportEditResult
        std::function<bool()> abstractOpen;        // an abstract open in the editor
        std::function<void(const std::string&)> showStatus;   // the main window's pnlStatus
    };

    explicit clsUser(Context context) : context_(std::move(context)) {}

    const std::string& User() const { return user_; }
    void setUser(const std::string& id) { user_ = id; }
    const std::string& InProcessAbsDir() const { return inProcessAbsDir_; }
    void setInProcessAbsDir(const std::string& d) { inProcessAbsDir_ = d; }
    const std::string& RawAbsDir() const { return rawAbsDir_; }
    void setRawAbsDir(const std::string& d) { rawAbsDir_ = d; }
    const std::string& AccBunDir() const { return accBunDir_; }
    void setAccBunDir(const std::string& d) { accBunDir_ = d; }
    const std::string& ArchBunDir() const { return archBunDir_; }
    void setArchBunDir(const std::string& d) { archBunDir_ = d; }
    const std::string& HeldAbsDir() const { return heldAbsDir_; }
    void setHeldAbsDir(const std::string& d) { heldAbsDir_ = d; }
    const std::string& QuarnedAbsDir() const { return quarnedAbsDir_; }
    void setQuarnedAbsDir(const std::string& d) { quarnedAbsDir_ = d; }
    const std::string& RejAbsDir() const { return rejAbsDir_; }
    void setRejAbsDir(const std::string& d) { rejAbsDir_ = d; }

    // Stores the text and shows it in the main window's status panel.
    void setStatus(const std::string& text);
    const std::string& status() const { return status_; }

    // Rebuilds the menu-permission string and returns it. A failed query is
    // fatal (module "ClsUser").
    std::string mnuStatus();

    Context& context() { return context_; }

private:
    bool chkStatusOfDB(const std::string& dbName);
    bool chkStatusOfRepDB();

    Context context_;
    std::string user_, inProcessAbsDir_, rawAbsDir_, accBunDir_, archBunDir_, heldAbsDir_, quarnedAbsDir_,
        rejAbsDir_, status_, mnuStatus_;
};

} // namespace quarnel::shell
