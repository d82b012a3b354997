#include "Variant.h"

#include "VbHelpers.h"

#include <limits>

namespace quarnel {

Variant Variant::null() { return Variant(Storage(NullTag{})); }

// 2147483647 stays an Int32 and 2147483648 becomes a Double. Beyond 2^53 a Double can no longer
// hold each whole number exactly.
Variant Variant::fromInt64(int64_t i)
{
    if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(i));
    return Variant(static_cast<double>(i));
}

// The cast holds only while VarType lists its names in the same order as the alternatives of
// Storage; a new type has to go into both at the same place.
VarType Variant::type() const { return static_cast<VarType>(v_.index()); }

bool Variant::isNumber() const
{
    switch (type()) {
    case VarType::Boolean:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Double:
        return true;
    default:
        return false;
    }
}

double Variant::toDouble() const
{
    switch (type()) {
    case VarType::Empty: return 0;
    case VarType::Null: vb::raise(vb::ErrInvalidNull);
    // True counts as -1 in VB, and so it does in toInt16() and toInt32(), which come through here.
    case VarType::Boolean: return std::get<bool>(v_) ? -1.0 : 0.0;
    case VarType::Int16: return std::get<int16_t>(v_);
    case VarType::Int32: return std::get<int32_t>(v_);
    case VarType::Double: return std::get<double>(v_);
    case VarType::Text: {
        auto d = vb::parseNumber(std::get<std::string>(v_));
        if (!d)
            vb::raise(vb::ErrTypeMismatch);
        return *d;
    }
    }
    vb::raise(vb::ErrTypeMismatch);
}

static int64_t roundedInRange(double d, int64_t lo, int64_t hi)
{
    double r = vb::roundHalfEven(d);
    if (!(r >= static_cast<double>(lo) && r <= static_cast<double>(hi)))
        vb::raise(vb::ErrOverflow);   // NaN lands here too
    return static_cast<int64_t>(r);
}

int16_t Variant::toInt16() const
{
    switch (type()) {
    case VarType::Int16: return std::get<int16_t>(v_);
    case VarType::Int32: {
        int32_t i = std::get<int32_t>(v_);
        if (i < std::numeric_limits<int16_t>::min() || i > std::numeric_limits<int16_t>::max())
            vb::raise(vb::ErrOverflow);
        return static_cast<int16_t>(i);
    }
    default:
        return static_cast<int16_t>(roundedInRange(toDouble(), std::numeric_limits<int16_t>::min(),
                                                   std::numeric_limits<int16_t>::max()));
    }
}

int32_t Variant::toInt32() const
{
    switch (type()) {
    case VarType::Int16: return std::get<int16_t>(v_);
    case VarType::Int32: return std::get<int32_t>(v_);
    default:
        return static_cast<int32_t>(roundedInRange(toDouble(), std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
    }
}

bool Variant::toBool() const
{
    switch (type()) {
    case VarType::Boolean: return std::get<bool>(v_);
    case VarType::Text: {
        const std::string t = vb::Trim(std::get<std::string>(v_));
        if (vb::equalsNoCase(t, "True"))
            return true;
        if (vb::equalsNoCase(t, "False"))
            return false;
        return toDouble() != 0;
    }
    default:
        return toDouble() != 0;
    }
}

std::string Variant::toText() const
{
    switch (type()) {
    case VarType::Empty: return {};
    case VarType::Null: vb::raise(vb::ErrInvalidNull);
    case VarType::Boolean: return std::get<bool>(v_) ? "True" : "False";
    case VarType::Int16: return std::to_string(std::get<int16_t>(v_));
    case VarType::Int32: return std::to_string(std::get<int32_t>(v_));
    case VarType::Double: return vb::formatDouble(std::get<double>(v_));
    case VarType::Text: return std::get<std::string>(v_);
    }
    return {};
}

std::string Variant::concatText() const
{
    // Only Null needs this test; toText() already gives the empty text for Empty.
    if (isNull())
        return {};
    return toText();
}

} // namespace quarnel
