#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quarnel::shell {

// Start and length of a key field of the record layout.
struct KeyField {
    std::string name;
    int32_t start = 0;
    int32_t length = 0;
};

// What the edits are run with: the current NAACCR parameters (start-up),
// the switches of the first edit configuration (InitDbs) and the layout's
// key and sort fields the editor keeps (start-up).
struct EditSettings {
    std::string gNAACCRVersion, gNAACCRMetafile, gNAACCRDataExchg, gNAACCRGlobalValues;

    int16_t gCSCalculation = 0;
    int16_t gErrorOption = 1;

    std::array<KeyField, 17> gKeyFields{};
    int32_t gSortFieldStart = 0, gSortFieldLength = 0;
    std::string gSortFieldType;
};

} // namespace quarnel::shell
