#pragma once

#include <cstdint>

namespace cstage {

// Stages one staging record in place (CStageRecord.h): chooses the schema
// by site and histology, looks every input code up in its table, derives
// the AJCC categories and stage group (schemas with AJCC staging; the others
// answer "88", not applicable) and both SEER summary stages, and writes the
// outputs, the return code and the message. Returns the return code.
int32_t stageRecord(char* record);

} // namespace cstage
