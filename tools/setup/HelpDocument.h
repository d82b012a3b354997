#pragma once

#include "FieldDescription.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::setup {

// One help id of the code look-ups with the codes that carry it.
struct CodeHelp {
    int32_t helpId = 0;
    std::string table;   // "VexSites", "Histology2", "Histology3"
    std::vector<std::pair<std::string, std::string>> codes;   // code (with behaviour), label
};

// The help ids of the primary-site and histology code tables, in help-id order.
std::vector<CodeHelp> ReadCodeHelp(Connection& codeValues);

// The program's help file: the program's own topics (the document
// `programTopics`, written by hand, whose marker "<!-- generated topics -->"
// shows where the rest goes), then one topic per field of `fields`,
// numbered by its NAACCR item number, then one per help id of the code
// look-ups. Topic numbers that would be given twice throw, naming both.
std::string MakeHelpDocument(std::string_view programTopics, const FieldDescription& fields,
                             const std::vector<CodeHelp>& codeHelp);

} // namespace quarnel::setup
