#pragma once

#include "ModGlobal.h"
#include "NAACCRLayout.h"

#include <array>
#include <cstdint>
#include <string>

// What registration reads from and writes into one abstract: the identifying
// fields and the stamp (reference number, received and load dates,
// do-not-release bits).
namespace quarnel::stamp {

struct FieldPlace {
    int32_t start = 0;    // 1-based column
    int32_t length = 0;
};

// The places of the identifying fields in the layout; a field the layout
// does not have fails with the layout's error.
std::array<FieldPlace, kIdentifyingFields.size()> identifyingPlaces(const NAACCRLayout& layout);

// The identifying fields of `record` as they stand (cut where the record ends).
void readIdentifying(const std::string& record, const std::array<FieldPlace, kIdentifyingFields.size()>& places,
                     std::array<std::string, kIdentifyingFields.size()>& out);

// A registration text: cut at its first NUL, trimmed of blanks at both ends.
std::string registrationText(const std::string& field);
// A registration date from a "mmddyyyy" field: "yyyy-mm-dd", or the empty
// text when the field is empty or not a calendar date (99 for an unknown
// month or day included), which the column then does not receive.
std::string registrationDate(const std::string& field);

struct StampPlaces {
    FieldPlace received;   // DtCaseRptRcvd
    FieldPlace loaded;     // DtCaseRptLoad
    FieldPlace unusual;    // FupUnusual
};
StampPlaces stampPlaces(const NAACCRLayout& layout);

// Stamps `record` in place: the reference number at column 5955, the received
// date, `todayMmddyyyy` as the load date, and FupUnusual OR `doNotRelease`
// written zero-padded to the field's width. A record too short for a place,
// or an unusual-follow-up value whose digits do not fit, raises
// std::runtime_error; the changes made before it stay.
void stampAbstract(std::string& record, int32_t absRefId, const std::string& receivedDate,
                   const std::string& todayMmddyyyy, int16_t doNotRelease, const StampPlaces& places);

// The record text as the engine hands it on: every byte below 32 or from 127
// up replaced by a blank.
void blankControlBytes(std::string& record);

} // namespace quarnel::stamp
