#pragma once

// Tests of primary sites ("C" and three digits) and histologies (four digits)
// against lists written as text, e.g. "C000-C140 C320-C329 C739" or
// "9590-9596 9650-9719". Ranges are inclusive and compare as text.

namespace morvet {

// `field` has `width` characters; each list item is `width` characters or
// two such items joined by "-", items separated by one blank.
bool field_in_list(const char* field, const char* list, int width);

inline bool site_in(const char* site, const char* list) { return field_in_list(site, list, 4); }
inline bool histology_in(const char* histology, const char* list) { return field_in_list(histology, list, 4); }

// Histologies of the blood-forming tissues, for which no surgery of the
// primary site applies.
bool is_hemato_histology(const char* histology);

} // namespace morvet
