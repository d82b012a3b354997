#pragma once

// The name of a variable as compiled logic and the tables' columns keep it.
// The variable stack (Variables.cpp) numbers names; a name given here keeps
// its number for as long as the numbers' epoch stays, so a look-up by it
// costs no hashing.

#include <cstdint>
#include <string_view>

namespace ketrel {

// The epoch of the names' numbers: a new one each time the stack deals them
// afresh (Variables.cpp).
extern uint32_t KZi_NameEpoch;

// A variable name of compiled logic, numbered once (names compare without
// regard to case and by their first 19 characters; KZi_FindVariable numbers
// a name each time it is given one).
class KZi_VariableName {
public:
    KZi_VariableName() = default;
    explicit KZi_VariableName(std::string_view name) : name_(name) {}
    std::string_view text() const { return name_; }
    int32_t id() const { return epoch_ == KZi_NameEpoch ? id_ : numberName(); }
    // The number, for a caller that made sure the name was numbered in the
    // epoch that lasts (compiled logic numbers all its names when a run
    // takes it up: KZi_DecodedLogic::compiled).
    int32_t numbered() const { return id_; }

private:
    int32_t numberName() const;

    std::string_view name_;
    mutable uint32_t epoch_ = 0;
    mutable int32_t id_ = -1;
};

} // namespace ketrel
