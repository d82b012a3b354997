#pragma once

#include "CStageRecord.h"
#include "Connection.h"
#include "FieldValueGrid.h"
#include "NAACCRLayout.h"
#include "StagingLibrary.h"
#include "TempDir.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::test {

// The version 10 record layout, loaded from a control database made from the
// field description that ships with the system. `controlSql` runs on the
// control database before the layout is loaded (to change a field's
// justification, say).
std::shared_ptr<NAACCRLayout> version10Layout(const std::vector<std::string>& controlSql = {});

// An invented abstract: a blank version 10 record of type A with the fields
// of an ordinary breast case diagnosed in 2006 (schema Breast, AJCC stage
// IIB, both summary stages regional by nodes).
std::string breastAbstract(const NAACCRLayout& layout);
// The same record with some fields replaced.
std::string abstractWith(const NAACCRLayout& layout, const std::map<std::string, std::string>& fields);

// The grid as the staging write-back sees it: every cell set, in order.
class RecordingGrid : public staging::FieldValueGrid {
public:
    void SetValueCell(int16_t row, const std::string& text) override { cells.emplace_back(row, text); }
    std::vector<std::pair<int16_t, std::string>> cells;
};

// A staging library whose calculation a test scripts: it records the input
// record and answers with the outputs, return code and message given; the
// version and table calls are the built library's. Installed for the
// object's lifetime.
class ScriptedLibrary {
public:
    ScriptedLibrary();
    ~ScriptedLibrary();

    void output(cstage::FieldPos f, const std::string& bytes) { outputs[f.offset] = {f, bytes}; }

    int32_t returnCode = 0;
    std::string message;   // written raw, without an added NUL when it fills the field
    std::map<uint16_t, std::pair<cstage::FieldPos, std::string>> outputs;
    std::array<char, cstage::kRecordSize> lastInput{};
    int calls = 0;
    int failOnCall = 0;   // the call (from 1) that raises a ComError instead
    std::string version = "7.5";
};

} // namespace quarnel::test
