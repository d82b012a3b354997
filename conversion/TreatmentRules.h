#pragma once

// Treatment code rules: the radiation fields, the sequence of radiation and
// surgery, the systemic treatment codes and dates and the combined transplant
// and endocrine code of version 10. Each rule is a pure function of its
// fixed-width inputs; s and h are the two one-character radiation codes that
// most rules share, "given" meaning 1 to 5.

namespace morvet {

char rule_885(char h, char s, char q);
void rule_895(char h, char s, const char* t5, char* out5);
void rule_900(char h, char s, const char* t2, char* out2);
void rule_905(char h, char s, const char* t2, char* out2);
char rule_907(char h, char s, char l);
void rule_909(char h, char s, const char* c2, char* out2);

struct SequenceInputs {
    char s, h;
    const char* regional;  // 2
    char q;
    const char* summarySurgery;  // 2
    const char* hospitalSurgery; // 2
    char r1, r2, r3, r4;
    const char* radiationDate; // 8
    const char* surgeryDate;   // 8
};
char rule_875(const SequenceInputs& in);

void rule_876(char a, char b, char r, char c, char d, char* out2);
char rule_473(char current, char p, char q);
// Start and end date (16 characters) from s, h, the date (8) and a day count (3).
void rule_779(char s, char h, const char* date, const char* days, char* out16);

// The eight codes c0..c7 and the dates A, B, C -> date of systemic treatment (8).
void rule_795(const char codes[8], const char* a, const char* b, const char* c, char* out8);
void rule_795_final(char* date8, const char* c1, const char* c2, const char* c3, const char* c4);

// P (2), Q (2), r, s, t, behaviour, histology (4) -> 2 characters.
void rule_1353(const char* p, const char* q, char r, char s, char t, char behaviour, const char* histology,
               char* out2);

} // namespace morvet
