#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::shell {
struct EditSettings;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::intake {

// The decisions of the bundle selection window besides its OK command: the
// known reporting sources (Source_Ref), the source a chosen file suggests
// (its first record's reporting hospital, named through hospcodes), and a
// newly typed source recorded once.
class BundleSelection {
public:
    BundleSelection(shell::SessionStores& stores, shell::EditSettings& editSettings, shell::SessionObjects& objects)
        : stores_(stores), editSettings_(editSettings), objects_(objects)
    {
    }

    // SourceId of every Source_Ref row, in order. Fatal on failure.
    std::vector<std::string> PopulateHospitalSourceCombo();
    // The reporting-hospital code of a record's first line: for version 9
    // ("9" in the record-version field) the last 10 of the 15 characters
    // from column 271, else the REPHOSP field.
    std::string reportingHospitalCode(const std::string& firstLine) const;
    // The source shown for a chosen file, trimmed: the hospital's label,
    // else its code; an unreadable file or a blank code gives "".
    std::string suggestedSource(const std::filesystem::path& file);
    // Records `typed`, trimmed, in Source_Ref unless it is blank or the list
    // holds it (trimmed, letter case ignored); returns true when a row was
    // added. `list` gains the entry at `lastAddedIndex` (the end when
    // nothing was added yet).
    bool UpdatePopulateHospitalSourceCombo(const std::string& typed, std::vector<std::string>& list,
                                           int32_t& lastAddedIndex);

private:
    shell::SessionStores& stores_;
    shell::EditSettings& editSettings_;
    shell::SessionObjects& objects_;
};

} // namespace quarnel::intake
