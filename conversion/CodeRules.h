#pragma once

// One-field code rules: each turns one version 9 code into the version 10 code
// of one field and writes it into a caller field of the stated width. Every
// rule writes its whole output for every input: where no code applies, the
// field's unknown code is written.

namespace morvet {

// 15 -> 10 characters: "0099999999" for the unknown forms, else the last ten.
void facility_number_10(const char* in15, char* out10);
// State (2), county (3) -> county (3).
void fix_county_code(const char* state, const char* county, char* out3);
void rule_411(const char* in2, char* out2);
char rule_440(char code);
void rule_445(const char* in2, char* out2);
// Diagnosis year, code (2), second code (2) -> code (2).
void rule_539(int year, const char* code, const char* second, char* out2);
char rule_572(char code);
void rule_593(char code, char* out2);
void rule_1202(char code, char* out2);
void rule_811(const char* date, char code, char* out8);
void rule_464(char code, char reason, char* out2);
void rule_464_alt(char code, char* out2);
void rule_466(char code, char reason, char* out2);
void rule_468(char code, char* out2);

enum class RecodeKind { Code = 0, Flag = 1, Date = 2 };
// Code (2) and date (8) -> 2, 1 or 8 characters by kind.
void recode_code_date(const char* code, const char* date, RecodeKind kind, char* out);

// Date A (8), code C (4), date B (8), date of diagnosis D (8) -> date (8).
void rule_416(const char* a, const char* c, const char* b, const char* d, char* out8);

} // namespace morvet
