#pragma once

#include "LayoutApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {

// One field of a display set.
class VEXDATA_API DisplayField {
public:
    std::string FieldNumber() const { return fieldNumber_; }
    void setFieldNumber(const std::string& v) { fieldNumber_ = v; }
    int16_t Sequence() const { return sequence_; }
    void setSequence(int16_t v) { sequence_ = v; }
    bool Invisible() const { return invisible_; }
    void setInvisible(bool v) { invisible_ = v; }
    bool Protected() const { return protected_; }
    void setProtected(bool v) { protected_ = v; }
    std::string Default() const { return default_; }
    void setDefault(const std::string& v) { default_ = v; }

private:
    std::string fieldNumber_;
    int16_t sequence_ = 0;
    bool invisible_ = false;
    bool protected_ = false;
    std::string default_;
};

// A named selection of fields for a field grid: an ordered, 1-based
// collection of shared DisplayField references (a field changed after it was
// added is changed in the set), with optional unique keys.
class VEXDATA_API Display {
public:
    // Position outside 1..Count: error 9.
    std::shared_ptr<DisplayField> Item(int16_t Index) const;
    // Replaces the field at that position; its key, if any, stays with the position.
    void setItem(int16_t Index, std::shared_ptr<DisplayField> field);
    int16_t Count() const { return static_cast<int16_t>(fields_.size()); }
    // A key already in the set fails with error 457.
    void Add(std::shared_ptr<DisplayField> objDisplayField, const std::string& strKey = {});
    void Remove(int16_t Index);
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

    std::string Name() const { return name_; }
    void setName(const std::string& v) { name_ = v; }
    bool Default() const { return default_; }
    void setDefault(bool v) { default_ = v; }
    int16_t DisplayID() const { return displayId_; }
    void setDisplayID(int16_t v) { displayId_ = v; }

private:
    size_t position(int16_t Index) const;

    std::vector<std::shared_ptr<DisplayField>> fields_;
    std::vector<std::string> keys_;
    std::string name_;
    bool default_ = false;
    int16_t displayId_ = 0;
};

} // namespace quarnel
