#pragma once

// Expansion of message templates. A template is text with placeholders:
//
//   %C<n>  "(start column)" of the edit's n-th field   %S<n>  its S name
//   %F<n>  its T name      %L<n>  its L name           %N<n>  "S name/L name"
//   %V<n>  its value, "<BLANK>" when empty             %W<n>  "_ " per character
//   %DC or %D<n>  wording of the last date check      %E  the edit's name
//   %K     the edit's failure count
//
// Code letters may be upper or lower case. Every '%' begins a placeholder;
// there is no escape for a literal percent sign. A position outside 1..99,
// or missing where one is needed, inserts "xxx"; an unknown code letter with
// a valid position inserts nothing. Only the digits directly after the code
// are taken out of the text. Inserted text is never scanned again, so a
// field value holding "%V1" is shown as it is.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ketrel {

inline constexpr int32_t KZi_MessageFieldSlots = 99;

// What a template may show of one field of the edit.
struct KZi_MessageField {
    int32_t start = 0;   // start column as the layout keeps it
    int32_t length = 0;
    std::string sName, lName, tName;
    std::string value;   // the text %V shows, before trailing blanks are cut
};

struct KZi_MessageContext {
    // The field at position 1..99, or null when the position holds no field
    // (valid while the template is expanded).
    std::function<const KZi_MessageField*(int32_t position)> field;
    int32_t dateStatus = 0;
    std::string_view editName;  // valid while the template is expanded
    int32_t failureCount = 0;
};

// Wording of a date-check code for %D; empty for a code without one.
std::string_view KZi_DateStatusWording(int32_t status);

// The template with every placeholder expanded.
std::string KZi_ExpandTemplate(std::string_view tmpl, const KZi_MessageContext& context);

} // namespace ketrel
