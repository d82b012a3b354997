#pragma once

#include "NAACCRLayout.h"

#include <filesystem>
#include <string>

namespace quarnel::registry {

// The CREATE TABLE statements of the three case-record families for a
// loaded layout. Table k of a family (Abstracts, Abstracts_2, ...) holds the
// family's key and every non-text field whose table mask has k as its lowest
// bit; table 1 adds the administrative columns the record classes and the
// locks use (Remarks, where the text fields travel, the lock columns, the
// status columns), and table 2 or 3 its last-updated column. Field columns
// are TEXT: the records store what they are given.
std::string familyTablesSql(const NAACCRLayout& layout);

// setup/registry-schema.sql: BaseIDs, CRITICALFIELDS, Display,
// displayfields, LOCKMANAGER, USERS.
std::string fixedTablesSql();

// Creates a registry database in a new file: the fixed tables and the
// families of the layout, in one transaction. std::runtime_error on failure
// (the file is then removed).
void createRegistryDatabase(const std::filesystem::path& file, const NAACCRLayout& layout);

} // namespace quarnel::registry
