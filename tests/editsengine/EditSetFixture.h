#pragma once

// Small metafiles of edit sets for the tests of runs, queries and the
// debugger, assembled with the byte-level fixture builder.
//
// Every metafile holds one layout "LAYOUT1" (id 7) over a 20-byte record:
//
//   LocalNum  S name   type  columns
//   400       SITE     C     1-4
//   390       DXDATE   D1    5-12
//   220       SEX      C     13
//   485       GRADE    C     14
//   230       AGE      C     15-17
//
// and a dictionary item 999 "NOTBOUND" that no layout carries.

#include "MetafileFixture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ketrel::test {

inline constexpr int32_t kSite = 400, kDxDate = 390, kSex = 220, kGrade = 485, kAge = 230, kNotBound = 999;
inline constexpr int32_t kRecordLength = 20;

struct FixtureEdit {
    std::string name;
    int32_t message = 0;
    std::vector<int32_t> fields;  // LocalNums
    std::string byteCode;         // without the closing NUL
    std::string description;      // empty: no memo
    std::string help;
};

struct FixtureSet {
    std::string name;
    std::vector<int> edits;  // indexes into the edits
};

struct EditSetMetafile {
    std::vector<FixtureEdit> edits;
    std::vector<FixtureSet> sets;
    std::vector<std::pair<int32_t, std::string>> messages;
    // Added to each set's exact byte-code pool size (-1: one byte short).
    int64_t byteCodePoolSlack = 0;
    // An EDIT_NAME index over the compiled edits (one leaf: up to about 8 edits).
    bool nameIndex = true;

    MetafileFixture build() const;
};

// Byte code that returns failed, passed, or the warning value.
std::string failLogic();
std::string passLogic();
std::string warnLogic();

// Starts the engine on the metafile (written into `folder`), binds LAYOUT1
// to a fresh record buffer and answers its RecordHnd.
int32_t startWith(const MetafileFixture& metafile, const std::string& folder);

} // namespace ketrel::test
