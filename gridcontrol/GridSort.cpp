/*
 * Works out a sorted order for rows without moving them. Each key cell is parsed once into a
 * number, if it reads as one, and a pointer to its text; one comparison then serves every setting
 * and always answers in ascending sense. The sort itself reverses that answer for descending
 * settings.
 */
#include "GridSort.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <numeric>
#include <optional>

namespace quarnel::grid {

namespace {

std::optional<double> asNumber(const std::string& s)
{
    // Only blanks are trimmed: " -3.5 " gives -3.5, while "1e5", "." and an empty cell give no
    // number.
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::nullopt;
    size_t e = s.find_last_not_of(' ') + 1;
    size_t i = b;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    bool digits = false, point = false;
    for (; i < e; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isdigit(c))
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    return std::strtod(s.substr(b, e - b).c_str(), nullptr);
}

// Where one text is the start of the other, the shorter comes first: "ab" before "ABC".
int compareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// One cell's key, parsed once per sort.
struct Key {
    std::optional<double> number;
    // Points into the caller's cells, which must outlive the key.
    const std::string* text;
};

int compareKeys(const Key& a, const Key& b, int32_t setting)
{
    switch (setting) {
    case flexSortGenericAscending:
    case flexSortGenericDescending:
        if (a.number && b.number)
            return *a.number < *b.number ? -1 : (*a.number > *b.number ? 1 : 0);
        // Exactly one side is a number here, and it goes first; a descending sort therefore puts
        // texts first.
        if (a.number.has_value() != b.number.has_value())
            return a.number ? -1 : 1;
        return a.text->compare(*b.text) < 0 ? -1 : (a.text->compare(*b.text) > 0 ? 1 : 0);
    case flexSortNumericAscending:
    case flexSortNumericDescending: {
        // A cell that is no number counts as 0, so "abc" ties with "0".
        const double x = a.number.value_or(0), y = b.number.value_or(0);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case flexSortStringNoCaseAscending:
    case flexSortStringNoCaseDescending:
        return compareNoCase(*a.text, *b.text);
    default: {
        const int c = a.text->compare(*b.text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
}

} // namespace

int compareGeneric(const std::string& a, const std::string& b)
{
    return compareKeys(Key{asNumber(a), &a}, Key{asNumber(b), &b}, flexSortGenericAscending);
}

std::vector<int32_t> sortOrder(const std::vector<std::vector<std::string>>& keys, int32_t setting)
{
    std::vector<int32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    if (setting < flexSortGenericAscending || setting > flexSortStringDescending)
        return order;
    std::vector<std::vector<Key>> parsed(keys.size());
    for (size_t r = 0; r < keys.size(); ++r)
        for (const std::string& cell : keys[r])
            parsed[r].push_back(Key{asNumber(cell), &cell});
    // Descending settings are the even ones, 2 to 8. Cells "10", "9", "x" give 1, 0, 2 under
    // setting 1 and 2, 0, 1 under setting 2.
    const bool descending = setting % 2 == 0;
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
        const auto& a = parsed[static_cast<size_t>(x)];
        const auto& b = parsed[static_cast<size_t>(y)];
        // Later columns only break ties, and rows of unequal length compare on their shared
        // columns.
        for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
            const int c = compareKeys(a[k], b[k], setting);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });
    return order;
}

} // namespace quarnel::grid
