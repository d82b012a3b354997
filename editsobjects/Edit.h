#pragma once

#include <cstdint>
#include <string>

namespace quarnel::edits {

// One edit of the loaded edit set as the engine reported it at load. The
// program changes EditOption; the change reaches the engine through
// EditSet::Update, which then sets EditOldOption to match.
class Edit {
public:
    const std::string& EditName() const { return editName_; }
    void setEditName(const std::string& v) { editName_ = v; }
    int32_t NumFields() const { return numFields_; }
    void setNumFields(int32_t v) { numFields_ = v; }
    // Bits: 1 skip when empty, 2 skip after failure, 8 suppressed, 128 no
    // warning texts; 512 follows the options of the set.
    int32_t EditOption() const { return editOption_; }
    void setEditOption(int32_t v) { editOption_ = v; }
    int32_t EditOldOption() const { return editOldOption_; }
    void setEditOldOption(int32_t v) { editOldOption_ = v; }
    // Position in the loaded set, counted from 0.
    int32_t EditIndex() const { return editIndex_; }
    void setEditIndex(int32_t v) { editIndex_ = v; }
    int32_t Status() const { return status_; }
    void setStatus(int32_t v) { status_ = v; }
    int32_t Errors() const { return errors_; }
    void setErrors(int32_t v) { errors_ = v; }
    int32_t Warnings() const { return warnings_; }
    void setWarnings(int32_t v) { warnings_ = v; }
    int32_t Skips() const { return skips_; }
    void setSkips(int32_t v) { skips_ = v; }

private:
    std::string editName_;
    int32_t numFields_ = 0;
    int32_t editOption_ = 0;
    int32_t editOldOption_ = 0;
    int32_t editIndex_ = 0;
    int32_t status_ = 0;
    int32_t errors_ = 0;
    int32_t warnings_ = 0;
    int32_t skips_ = 0;
};

} // namespace quarnel::edits
