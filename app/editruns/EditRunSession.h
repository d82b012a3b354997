#pragma once

#include "EditError.h"
#include "EditSet.h"
#include "EditsEngine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quarnel::editruns {

// The id lists by which the editor moves among the in-process abstracts.
// Position 0 of each list holds 0 and names no abstract; positions 1..n are
// the AbsRefIDs in working order (SortFieldValue, then AbsRefID). Positions
// and counts are full-size integers.
struct AbstractLists {
    std::vector<int32_t> gAllIds{0};
    std::vector<int32_t> gErringIds{0};
    int32_t gAllIndex = 0;
    int32_t gErringIndex = 0;
    int32_t gErringCount = 0;
    int32_t gAllCount = 0;

    int32_t allEntries() const { return static_cast<int32_t>(gAllIds.size()) - 1; }
    int32_t erringEntries() const { return static_cast<int32_t>(gErringIds.size()) - 1; }
};

// The module state of the edit runs. The program owns one beside its
// AppSession; tests build one directly.
//
// Ownership: the engine object and the active edit set are made by
// InitEditsEngine and kept until the process ends; gEditErrors is replaced
// by every run and shared with whoever still reads the previous one.
struct EditRunSession {
    std::shared_ptr<edits::EditsEngine> gEditsEngine;
    std::shared_ptr<edits::EditSet> gEditSet;
    std::shared_ptr<edits::EditErrors> gEditErrors = std::make_shared<edits::EditErrors>();
    // True only while the import-time run of a newly taken-in bundle goes on:
    // failures stored meanwhile are marked OriginalError.
    bool gOriginalRun = false;
    AbstractLists lists;
};

} // namespace quarnel::editruns
