#pragma once

#include <cstdint>
#include <string>

namespace quarnel::edits {

// One field of a failing edit: the NAACCR item number of the layout field
// that starts where the edit's field starts (-1 when none does), and the
// engine's "name = value" text of it.
class ErrorField {
public:
    int32_t FieldNumber() const { return fieldNumber_; }
    void setFieldNumber(int32_t v) { fieldNumber_ = v; }
    const std::string& Description() const { return description_; }
    void setDescription(const std::string& v) { description_ = v; }

private:
    int32_t fieldNumber_ = 0;
    std::string description_;
};

} // namespace quarnel::edits
