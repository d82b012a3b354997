/*
 * Looks up fixed-width codes in lists written as text, advancing by item width instead of
 * splitting the list.
 */
#include "SiteCodes.h"

#include "FieldText.h"

namespace morvet {

bool field_in_list(const char* field, const char* list, int width)
{
    const char* p = list;
    while (*p) {
        const char* low = p;
        const char* high = p;
        // The width alone moves the pointer, so items must have exactly that length. In
        // "C320-C329" it lands on the "-", and the range then takes five more characters.
        p += width;
        if (*p == '-') {
            high = p + 1;
            p += width + 1;
        }
        if (text_between(field, low, high, width))
            return true;
        while (*p == ' ')
            ++p;
    }
    return false;
}

bool is_hemato_histology(const char* histology)
{
    return histology_in(histology, "9720 9750 9760-9764 9800-9820 9826 9831-9897 9910-9920 9931-9964 9980-9989");
}

} // namespace morvet
