#pragma once

#include <cstdint>
#include <string>

namespace quarnel::edits {

// One field of the engine's exchange layout: its LocalNum, columns and
// engine handle. Description is the program's to fill.
class EditField {
public:
    int32_t fldnum() const { return fldnum_; }
    void setFldnum(const int32_t& v) { fldnum_ = v; }
    int16_t start() const { return start_; }
    void setStart(const int16_t& v) { start_ = v; }
    int16_t length() const { return length_; }
    void setLength(const int16_t& v) { length_ = v; }
    int16_t handle() const { return handle_; }
    void setHandle(const int16_t& v) { handle_ = v; }
    const std::string& Description() const { return description_; }
    void setDescription(const std::string& v) { description_ = v; }

private:
    int32_t fldnum_ = 0;
    int16_t start_ = 0;
    int16_t length_ = 0;
    int16_t handle_ = 0;
    std::string description_;
};

} // namespace quarnel::edits
