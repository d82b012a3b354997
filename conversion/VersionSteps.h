#pragma once

// The chain of single version steps 6 to 7, 7 to 8, 8 to 9 and 9 to 10 that
// brings the record in work_record from its layout version to a later one,
// and the fix-ups for records that already have version 9 or 10.

namespace morvet {

// Versions are the column 19 characters "6" < "7" < "8" < "9" < "A".
// Returns 1 when a step ran, 0 when source and target are equal (after the
// fix-up for 9 and 10), -1 when the target is earlier than the source, -2 for
// an unknown target, -3 for an unknown source, -4 for a source "0" to "5".
// A negative result leaves the record unchanged.
int convert_record_to(char source, char target);

// Position of a layout version in the chain (0 for "6" to 4 for "A"); -1 for
// any other character.
int version_rank(char version);

void convert_6_to_7();
void convert_7_to_8();
void convert_8_to_9();
void convert_9_to_10();
void fixup_version_9();
void fixup_version_10();

} // namespace morvet
