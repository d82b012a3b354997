#pragma once

#include <cstdint>
#include <string>

namespace quarnel::edits {

// One per-edit exception as the program composes it before saving a
// configuration: the edit's name and its option word (same bits as
// Edit::EditOption).
class EditException {
public:
    const std::string& EditName() const { return editName_; }
    void setEditName(const std::string& v) { editName_ = v; }
    int16_t EditOption() const { return editOption_; }
    void setEditOption(int16_t v) { editOption_ = v; }

private:
    std::string editName_;
    int16_t editOption_ = 0;
};

} // namespace quarnel::edits
