#pragma once

// Conversion of one tumour's histology and behaviour from ICD-O-2 to ICD-O-3,
// given its primary site. Table driven: a class letter for each histology
// 8000-9499, a list of special rows, one row of results per histology
// 9500-9999, and four fixed rules that depend on the site.

#include <string>

namespace morvet {

enum IcdoResult {
    kIcdoConverted = 0,
    kIcdoInvalid = 1,        // an input is invalid or there is no ICD-O-3 equivalent
    kIcdoReviewOne = 2,      // converted, review flag "1"
    kIcdoReviewTwo = 3,      // converted, review flag "2"
};

// site: 4 characters ("C" and three digits); histology: 4 digits; behaviour: 1.
// Always writes out_histology (4), out_behaviour (1) and flags (4):
// [0] review flag "0", "1" or "2"; [1] invalid site; [2] invalid histology or
// no ICD-O-3 equivalent; [3] invalid behaviour.
int convert_icdo2_to_icdo3(const char* site, const char* histology, const char* behaviour,
                           char* out_histology, char* out_behaviour, char* flags);

// The tables in the printed form used to check them against their source
// (one line per row); for the tests.
std::string dump_icdo_tables();

} // namespace morvet
