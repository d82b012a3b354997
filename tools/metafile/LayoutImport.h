#pragma once

// Record layouts from a field description table: one row per field with its
// name, item number, start column and length (and optionally type code,
// justification and description). The item number is the field's LocalNum;
// fields whose item is not yet in the data dictionary add an item for it, so
// that a layout and its dictionary come from one description.

#include "MetafileBuilder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::metafile {

struct ImportedField {
    std::string name;
    int itemNumber = 0;
    int start = 0;
    int length = 0;
    std::string type;        // empty: from the justification ("D" gives the date type), else "C"
    std::string justification;
    std::string description;
};

// Reads a tab-separated table whose first row names the columns (case,
// blanks and '_' ignored): name (or "field name"), item (or "item number"),
// start (or "start column"), length; optional type, justification,
// description. Blank lines and lines starting with '#' are skipped, and so
// are rows without an item number (reserved areas).
std::vector<ImportedField> readFieldTable(const std::filesystem::path& path);
std::vector<ImportedField> parseFieldTable(const std::string& text, const std::string& source);

// Adds a layout made of `fields` (in their order) to the builder, and a data
// item for every item number the builder does not know yet. `dateType` is the
// type code of fields whose justification is "D" and whose type is not given.
void importLayout(MetafileBuilder& builder, int id, const std::string& name,
                  const std::vector<ImportedField>& fields, const std::string& dateType = "D1");

} // namespace quarnel::metafile
