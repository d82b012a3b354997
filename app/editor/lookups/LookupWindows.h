#pragma once

#include "LookupSearch.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::editor {

// A look-up window as the openers see it; the Qt windows implement it and
// tests use a recording one. Ownership: LookupWindows owns every window it
// creates (shared with the caller while it uses one) until the program ends.
class LookupView {
public:
    virtual ~LookupView() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string caption() const = 0;
    virtual void clearSearch() = 0;
    // Replaces the grid's data rows (a fill, or a search that found rows).
    virtual void setRows(const std::vector<LookupRow>& rows, bool fromSearch) = 0;
    // Shown modeless beside the editor, the focus in the search box.
    virtual void showWithFocus() = 0;
    virtual void hideWindow() = 0;
    virtual bool isShown() const = 0;
};

// Which window a factory makes.
enum class LookupWindowId { PrimarySite, HistologyICDO2, HistologyICDO3, Generic, Places };

using LookupViewFactory = std::function<std::shared_ptr<LookupView>(LookupWindowId)>;

// The look-up windows of the editor and the procedures that open, fill,
// search and preload them. Every window searches its own table: the single
// windows theirs, a generic window its Tag, the Tables button's window the
// place table it last showed.
class LookupWindows {
public:
    LookupWindows(Connection& codeValues, Connection& control, LookupViewFactory factory);

    void OpenPrimarySiteLookup(bool refill, bool show, const std::string& table);
    void OpenHistologyICDO2Lookup(bool refill, bool show, const std::string& table);
    void OpenHistologyICDO3Lookup(bool refill, bool show, const std::string& table);
    // The generic window of the item number (as text) or, failing that, the
    // first registered one whose Tag is the table (any case); a new one is
    // made, registered under the item number and filled. `caption` is the
    // selected field's name.
    std::shared_ptr<LookupView> OpenGenericLookup(const std::string& table, bool refill, bool show, int32_t itemNo,
                                                  const std::string& caption);
    // The editor's Tables button for the selected item; false for items
    // without a window.
    bool TablesButton(int32_t itemNo);
    // Start-up preloading over the layout's fields (item number, prompting
    // text) in layout order.
    void PreloadLookupForms(const std::vector<std::pair<int32_t, std::string>>& fields);

    // The word search of a window over its own table: false when nothing
    // matched (the grid keeps its rows; the caller shows "No matching items
    // found.").
    bool SearchLookup(LookupView& window, const std::string& searchText);

    // Hides every window (a field was selected).
    void hideAll();

    // The registry gLookupForms: keys (item numbers as text) in order, and
    // each window's Tag.
    const std::vector<std::pair<std::string, std::shared_ptr<LookupView>>>& registry() const { return registry_; }
    std::string tagOf(const LookupView& window) const;
    std::shared_ptr<LookupView> window(LookupWindowId id) const;

private:
    struct Entry {
        std::shared_ptr<LookupView> view;
        LookupSource source;
    };
    Entry& single(LookupWindowId id, LookupKind kind, const char* table);
    void openSingle(LookupWindowId id, LookupKind kind, const char* caption, bool refill, bool show,
                    const std::string& table);
    Entry* entryOf(const LookupView& window);
    Entry& makeGeneric(const std::string& table, int32_t itemNo);

    Connection& codeValues_;
    Connection& control_;
    LookupViewFactory factory_;
    // Deques: entries stay where they are while windows are added.
    std::deque<std::pair<LookupWindowId, Entry>> singles_;
    std::deque<Entry> generics_;
    std::vector<std::pair<std::string, std::shared_ptr<LookupView>>> registry_;
};

} // namespace quarnel::editor
