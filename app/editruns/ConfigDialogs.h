#pragma once

#include "EditConfigStore.h"
#include "EditSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::editruns {

// The name the caller sets to ask the save dialog for open mode.
inline constexpr const char* kOpenRequest = "//OPEN//";

// The list both configuration dialogs show: every stored configuration, the
// default marked with "*", and the text box that names one.
class ConfigListLogic {
public:
    ConfigListLogic(std::shared_ptr<Connection> editDB, edits::EditSet& es) : db_(std::move(editDB)), es_(es) {}

    const std::vector<std::string>& items() const { return items_; }
    int32_t selected() const { return selected_; }
    const std::string& text() const { return text_; }
    void setText(const std::string& t) { text_ = t; }
    // A click on an item: its name (cut before "*") into the text box.
    void Click(int32_t index);

protected:
    // Reads the table afresh; selects the item named `current`.
    void fillList(const std::string& current);
    // Whether the name is among the listed names (exact comparison unless
    // asked otherwise), passing over `skip` when given.
    bool listed(const std::string& name, const std::string* skip = nullptr, bool ignoreCase = false) const;

    std::shared_ptr<Connection> db_;
    edits::EditSet& es_;
    std::vector<std::string> items_;
    int32_t selected_ = -1;
    std::string text_;
};

// frmSaveConfig: "&Open..." (gEditSet.ConfigName "//OPEN//") and
// "Save &As...". The caller reads gEditSet.ConfigName afterwards: empty
// after Cancel.
class SaveConfigLogic : public ConfigListLogic {
public:
    using ConfigListLogic::ConfigListLogic;

    void Activate();
    bool openMode() const { return openMode_; }
    const std::string& caption() const { return caption_; }
    bool makeDefault() const { return makeDefault_; }
    void setMakeDefault(bool on) { makeDefault_ = on; }

    // True when the dialog closes.
    bool Ok();
    void Cancel();

private:
    bool openMode_ = false;
    bool makeDefault_ = false;
    std::string caption_;
};

// frmDelConfig: removes a stored configuration.
class DelConfigLogic : public ConfigListLogic {
public:
    using ConfigListLogic::ConfigListLogic;
    static constexpr const char* kCaption = "Remove Configuration";

    void Activate();
    // True when the dialog closes.
    bool Remove();
};

} // namespace quarnel::editruns
