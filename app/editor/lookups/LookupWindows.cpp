/*
 * Opens, fills, searches and hides the editor's look-up windows, making each through the factory
 * when it is first wanted and keeping it from then on. An entry pairs a view with the source that
 * its searches use: the openers set that source, and SearchLookup reads it back. Windows with a
 * fixed id live in singles_; generic ones live in generics_, with registry_ leading from an item
 * number to the shared view. Preloading uses the same openers without showing a window.
 */
#include "LookupWindows.h"

#include "CodeTables.h"
#include "ComError.h"
#include "DbErrors.h"
#include "VbHelpers.h"

#include <algorithm>

namespace quarnel::editor {

LookupWindows::LookupWindows(Connection& codeValues, Connection& control, LookupViewFactory factory)
    : codeValues_(codeValues), control_(control), factory_(std::move(factory))
{
}

// Kind and table count only when the window is first made; for an existing id they are ignored. A
// caller that wants another table must set source.table itself, as openSingle does.
LookupWindows::Entry& LookupWindows::single(LookupWindowId id, LookupKind kind, const char* table)
{
    for (auto& [wid, entry] : singles_)
        if (wid == id)
            return entry;
    singles_.push_back({id, Entry{factory_(id), LookupSource{kind, table}}});
    return singles_.back().second;
}

void LookupWindows::openSingle(LookupWindowId id, LookupKind kind, const char* caption, bool refill, bool show,
                               const std::string& table)
{
    Entry& e = single(id, kind, table.c_str());
    e.view->setCaption(caption);
    if (refill) {
        e.view->clearSearch();
        // The source takes the new table before the fill, because FillLookupRows reads it from the
        // entry. Without refill an existing window keeps both its rows and its table.
        e.source.table = table;
        e.view->setRows(FillLookupRows(codeValues_, e.source), false);
    }
    if (show)
        e.view->showWithFocus();
}

void LookupWindows::OpenPrimarySiteLookup(bool refill, bool show, const std::string& table)
{
    openSingle(LookupWindowId::PrimarySite, LookupKind::PrimarySite, "PSite Lookup", refill, show, table);
}

void LookupWindows::OpenHistologyICDO2Lookup(bool refill, bool show, const std::string& table)
{
    openSingle(LookupWindowId::HistologyICDO2, LookupKind::Histology, "Histology ICDO2 Lookup", refill, show, table);
}

void LookupWindows::OpenHistologyICDO3Lookup(bool refill, bool show, const std::string& table)
{
    openSingle(LookupWindowId::HistologyICDO3, LookupKind::Histology, "Histology ICDO3 Lookup", refill, show, table);
}

LookupWindows::Entry& LookupWindows::makeGeneric(const std::string& table, int32_t itemNo)
{
    generics_.push_back(Entry{factory_(LookupWindowId::Generic), LookupSource{LookupKind::Generic, table}});
    registry_.emplace_back(std::to_string(itemNo), generics_.back().view);
    return generics_.back();
}

std::shared_ptr<LookupView> LookupWindows::OpenGenericLookup(const std::string& table, bool refill, bool show,
                                                             int32_t itemNo, const std::string& caption)
{
    const std::string key = std::to_string(itemNo);
    Entry* e = nullptr;
    if (const auto k = std::find_if(registry_.begin(), registry_.end(), [&](const auto& r) { return r.first == key; });
        k != registry_.end())
        e = entryOf(*k->second);
    // The table's window may have been made for another item. If item 100 opened table Abc, item
    // 200 with ABC gets the same window, and no registry entry is added for 200.
    if (!e)
        for (auto& g : generics_)
            if (vb::equalsNoCase(g.source.table, table)) {
                e = &g;
                break;
            }
    bool created = false;
    if (!e) {
        e = &makeGeneric(table, itemNo);
        e->view->setRows(FillLookupRows(codeValues_, {LookupKind::Generic, table}), false);
        created = true;
    }
    // A window made just above already holds its rows, so refill does not read the table twice.
    if (refill && !created)
        e->view->setRows(FillLookupRows(codeValues_, {LookupKind::Generic, table}), false);
    e->view->setCaption(caption);
    e->source.table = table;
    e->view->clearSearch();
    if (show)
        e->view->showWithFocus();
    return e->view;
}

bool LookupWindows::TablesButton(int32_t itemNo)
{
    switch (itemNo) {
    case 400: {
        Entry& e = single(LookupWindowId::PrimarySite, LookupKind::PrimarySite, "VexSites");
        e.view->setCaption("PSite Lookup");
        e.view->showWithFocus();
        return true;
    }
    case 420:
    case 522: {
        Entry& e = itemNo == 420 ? single(LookupWindowId::HistologyICDO2, LookupKind::Histology, "Histology2")
                                 : single(LookupWindowId::HistologyICDO3, LookupKind::Histology, "Histology3");
        e.view->setCaption("Histology Lookup");
        e.view->showWithFocus();
        return true;
    }
    case 250:
    case 1940: {
        const bool death = itemNo == 1940;
        // Both place items share one window, so caption, rows and table are replaced at each
        // press: after 250 showed BirthPlace, 1940 turns it into Death Place with Place_Deathtab.
        Entry& e = single(LookupWindowId::Places, LookupKind::Generic, "");
        e.view->setCaption(death ? "Death Place" : "BirthPlace");
        e.view->setRows(FillPlaceLookupRows(control_, itemNo), false);
        e.source.table = death ? "Place_Deathtab" : "Place_Birthtab";
        e.view->showWithFocus();
        return true;
    }
    default:
        return false;
    }
}

void LookupWindows::PreloadLookupForms(const std::vector<std::pair<int32_t, std::string>>& fields)
{
    // Only the first preloaded field of each kind reads its table; later ones pass false, which
    // just sets the caption again.
    bool fillICDO2 = true, fillICDO3 = true, fillSites = true;
    for (const auto& [itemNo, prompting] : fields) {
        if (vb::InStr(1, prompting, "preload", vb::TextCompare) == 0)
            continue;
        const LookupPrompt p = parseLookupPrompt(prompting);
        if (vb::equalsNoCase(p.keyword, kKeyHistology2)) {
            OpenHistologyICDO2Lookup(fillICDO2, false, "Histology2");
            fillICDO2 = false;
        } else if (vb::equalsNoCase(p.keyword, kKeyHistology3)) {
            OpenHistologyICDO3Lookup(fillICDO3, false, "Histology3");
            fillICDO3 = false;
        } else if (vb::equalsNoCase(p.keyword, kKeyPrimarySite)) {
            OpenPrimarySiteLookup(fillSites, false, "VexSites");
            fillSites = false;
        } else if (vb::equalsNoCase(p.keyword, kKeySpecialGeneric)) {
            const bool known = std::any_of(generics_.begin(), generics_.end(),
                                           [&](const Entry& g) { return vb::equalsNoCase(g.source.table, p.table); });
            // makeGeneric registers the window but loads no rows. OpenGenericLookup then finds it
            // by item number instead of making another, and refill true does the one fill. The
            // caption is empty for now.
            if (!known) {
                makeGeneric(p.table, itemNo);
                OpenGenericLookup(p.table, true, false, itemNo, std::string());
            }
        }
    }
}

bool LookupWindows::SearchLookup(LookupView& window, const std::string& searchText)
{
    Entry* e = entryOf(window);
    if (!e)
        throw ComError(dberr::BadArguments, "LookupWindows", "The window is not a look-up window of the editor.");
    const auto rows = SearchLookupRows(codeValues_, e->source, searchText);
    if (rows.empty())
        return false;
    window.setRows(rows, true);
    return true;
}

void LookupWindows::hideAll()
{
    for (auto& [id, e] : singles_)
        e.view->hideWindow();
    for (auto& g : generics_)
        if (g.view->isShown())
            g.view->hideWindow();
}

// Matches by address, so two windows on the same table are still told apart. A view that is not
// held here gives null, which SearchLookup turns into an error.
LookupWindows::Entry* LookupWindows::entryOf(const LookupView& window)
{
    for (auto& [id, e] : singles_)
        if (e.view.get() == &window)
            return &e;
    for (auto& g : generics_)
        if (g.view.get() == &window)
            return &g;
    return nullptr;
}

std::string LookupWindows::tagOf(const LookupView& window) const
{
    for (const auto& g : generics_)
        if (g.view.get() == &window)
            return g.source.table;
    return {};
}

std::shared_ptr<LookupView> LookupWindows::window(LookupWindowId id) const
{
    // Makes no window: an id not opened yet gives null, and so does Generic, whose windows are not
    // kept in singles_.
    for (const auto& [wid, e] : singles_)
        if (wid == id)
            return e.view;
    return nullptr;
}

} // namespace quarnel::editor
