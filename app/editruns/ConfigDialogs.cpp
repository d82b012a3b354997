/*
 * Holds the logic behind the dialogs that open, save and remove stored configurations. Activate
 * must come first: it reads the stored names into the list and sets the text box. Ok and Remove
 * then act on the text, not on the selected item, and report true when the dialog may close.
 * Results reach the caller through the shared EditSet.
 */
#include "ConfigDialogs.h"

#include "MessageBox.h"
#include "VbHelpers.h"

#include <algorithm>

namespace quarnel::editruns {

namespace {

// Cuts the default mark: "Main*" gives "Main". Without an asterisk find returns npos and the whole
// item is kept.
std::string nameOf(const std::string& item) { return item.substr(0, item.find('*')); }

void exclaim(const std::string& text, const std::string& title)
{
    showMessageBox(text, title, MsgButtons::OK, MsgIcon::Exclamation);
}

bool askYesNo(const std::string& text, const std::string& title)
{
    return showMessageBox(text, title, MsgButtons::YesNo, MsgIcon::Exclamation) == MsgResult::Yes;
}

} // namespace

void ConfigListLogic::fillList(const std::string& current)
{
    items_.clear();
    selected_ = -1;
    for (const StoredConfig& c : ListConfigs(db_)) {
        if (c.name == current && selected_ < 0)
            selected_ = static_cast<int32_t>(items_.size());
        items_.push_back(c.isDefault ? c.name + "*" : c.name);
    }
}

// The skip test is exact even when ignoreCase is set. With "Main" listed and skipped, "MAIN" is
// not found; with no skip it is.
bool ConfigListLogic::listed(const std::string& name, const std::string* skip, bool ignoreCase) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const std::string& item) {
        const std::string n = nameOf(item);
        const bool same = ignoreCase ? vb::UCase(n) == vb::UCase(name) : n == name;
        return same && !(skip && n == *skip);
    });
}

void ConfigListLogic::Click(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(items_.size()))
        return;
    selected_ = index;
    text_ = nameOf(items_[static_cast<size_t>(index)]);
}

void SaveConfigLogic::Activate()
{
    // The request is read before the name is cleared. Clearing it lets open mode start with an
    // empty text box.
    openMode_ = es_.ConfigName() == kOpenRequest;
    if (openMode_) {
        es_.setConfigName("");
        caption_ = "Open Configuration";
    } else {
        caption_ = "Save Configuration As";
        makeDefault_ = es_.Default();
    }
    fillList(es_.ConfigName());
    text_ = es_.ConfigName();
}

bool SaveConfigLogic::Ok()
{
    const std::string t = text_;
    if (t.empty()) {
        exclaim("Configuration name cannot be blank.", caption_);
        return false;
    }
    if (t.find('*') != std::string::npos) {
        exclaim("Configuration name cannot contain asterisks.", caption_);
        return false;
    }
    // Skipping the active name lets a save under that name go ahead without the question about
    // replacing.
    const std::string active = es_.ConfigName();
    // Opening needs the exact name. A save finds its row the way the table
    // compares names (without regard to case), so it asks before replacing
    // any configuration that the save would write over.
    const bool found = listed(t, &active, !openMode_);
    if (!openMode_ && found &&
        !askYesNo(t + "\nThis configuration already exists.\nDo you want to replace it?", caption_))
        return false;
    if (openMode_ && !found) {
        exclaim(t + "\nConfiguration name not found!", caption_);
        return false;
    }
    // The edit set changes only after every check has passed, so a refused Ok leaves its name and
    // default flag as they were. Opening leaves the default flag alone.
    if (!openMode_)
        es_.setDefault(makeDefault_);
    es_.setConfigName(t);
    return true;
}

void SaveConfigLogic::Cancel() { es_.setConfigName(""); }

void DelConfigLogic::Activate()
{
    fillList(es_.ConfigName());
    text_ = es_.ConfigName();
}

bool DelConfigLogic::Remove()
{
    const std::string t = text_;
    if (!listed(t)) {
        exclaim(t + "\nConfiguration name not found!", kCaption);
        return false;
    }
    const bool active = t == es_.ConfigName();
    if (!askYesNo(t + "\n\n" + (active ? "Active Configuration Selected!\n" : "") +
                      "Do you want to delete this configuration ?",
                  kCaption))
        return false;
    // The earlier check used the names read by Activate, and the row may have gone since. The
    // dialog then closes, and the edit set stays unchanged.
    if (!RemoveConfig(*db_, t)) {
        exclaim("Configuration " + t + " not found!", kCaption);
        return true;
    }
    // The active configuration no longer has a stored row, so the edit set becomes untitled and
    // loses its default flag.
    if (active) {
        es_.setConfigName(kUntitledConfig);
        es_.setDefault(false);
    }
    return true;
}

} // namespace quarnel::editruns
