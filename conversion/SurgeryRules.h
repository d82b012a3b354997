#pragma once

// Surgery code rules: version 10 codes surgery of the primary site, of the
// regional lymph nodes and of other sites differently from version 9. Each
// rule is a pure function of its fixed-width inputs. Two-digit codes compare
// as text (two blanks come before "00").

namespace morvet {

// Site (4), surgery code (2), one-character code q -> version 10 code (2).
void surgery_code_by_site(const char* site, const char* code, char q, char* out2);
// "98" for a hematopoietic histology, else the code; in place.
void hemato_surgery_code(const char* histology, char* code2);
// Site, node-surgery code p, node count n (2), histology -> 1 character.
char rule_459(const char* site, char p, const char* n, const char* histology);
// Site, histology, surgery code (2), codes p and q -> 1 character.
char rule_460(const char* site, const char* histology, const char* code, char p, char q);
// Site, histology, code p, surgery code (2) -> 1 character.
char rule_866(const char* site, const char* histology, char p, const char* code);
// Surgery code (2), codes p, q, r -> 1 character.
char rule_868(const char* code, char p, char q, char r);
char rule_868_final(char current, const char* code10, char scope, char other);
// Site, histology, date (8), version 10 surgery code (2), codes s1, s2 -> date (8).
void rule_755(const char* site, const char* histology, const char* date, const char* code10, char s1, char s2,
              char* out8);

} // namespace morvet
