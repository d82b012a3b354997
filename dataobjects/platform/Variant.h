#pragma once

#include "PlatformApi.h"

#include <cstdint>
#include <string>
#include <variant>

namespace quarnel {

enum class VarType { Empty, Null, Boolean, Int16, Int32, Double, Text };

// A value as the system's classes pass it around: Empty (never assigned),
// Null (a database null), a Boolean, a 16- or 32-bit integer, a double or an
// 8-bit text. Conversions follow the VB rules: converting Null to anything
// but text-by-concatenation fails with 94, a text that is not a number fails
// with 13, an out-of-range number with 6; integers round half to even.
class QUARNEL_PLATFORM_API Variant {
public:
    Variant() = default;                 // Empty
    Variant(bool b) : v_(b) {}
    Variant(int16_t i) : v_(i) {}
    Variant(int32_t i) : v_(i) {}
    Variant(double d) : v_(d) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(const char* s) : v_(std::string(s)) {}

    static Variant null();
    // A 64-bit integer from a database: Int32 when it fits, else Double.
    static Variant fromInt64(int64_t i);

    VarType type() const;
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isNull() const { return type() == VarType::Null; }
    bool isNumber() const;   // Boolean, integer or double

    // CBool, CInt, CLng, CDbl, CStr.
    bool toBool() const;
    int16_t toInt16() const;
    int32_t toInt32() const;
    double toDouble() const;
    std::string toText() const;
    // The text a Text value holds, without a copy; null for any other type.
    const std::string* heldText() const { return std::get_if<std::string>(&v_); }
    // "" & value: Null and Empty give the empty text, anything else CStr.
    std::string concatText() const;

    // Exact comparison of type and value (for tests and look-ups).
    bool operator==(const Variant& o) const { return v_ == o.v_; }

private:
    struct NullTag {
        bool operator==(const NullTag&) const { return true; }
    };
    using Storage = std::variant<std::monostate, NullTag, bool, int16_t, int32_t, double, std::string>;
    explicit Variant(Storage s) : v_(std::move(s)) {}
    Storage v_;
};

} // namespace quarnel
