#pragma once

#include "EditSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::editruns {

// Per-edit option words (Edit::EditOption).
inline constexpr int32_t KZ_EDSETOPTION = 512;   // follow the options of the edit set
inline constexpr int32_t kOptionSuppress = 8;
inline constexpr int32_t kOptionSkipEmpty = 1;
inline constexpr int32_t kOptionSkipFail = 2;
inline constexpr int32_t kOptionSuppressWarn = 128;

inline constexpr const char* kUntitledConfig = "Untitled";
inline constexpr const char* kDefaultFlagColumn = "QNDefault";

// The five flags of an EditConfigExceptions row for one option word.
struct ExceptionFlags {
    bool noskip = false;
    bool suppress = false;
    bool skipEmpty = false;
    bool skipFail = false;
    bool suppressWarn = false;
};
ExceptionFlags exceptionFlags(int16_t option);

// What SaveConfig writes beside the edit set itself.
struct ConfigExtras {
    int16_t errorOption = 0;   // the error-message check box, 0 or 1
    bool crAtEnd = false;      // gCRAtEnd
};

// One stored configuration as the dialogs list it.
struct StoredConfig {
    std::string name;
    bool isDefault = false;
};

// Fills the edit set's EditExceptions from its edits: one per edit whose
// option is not KZ_EDSETOPTION, in the order of the edits. Returns the count.
int16_t MkEditExcept(edits::EditSet& es);

// Stores the configuration under `name` in EditConfigOptions and its
// per-edit exceptions in EditConfigExceptions, as one transaction of the
// edits database: a failure leaves the stored configurations as they were
// (and so exactly the old default) and reaches the caller. An existing row
// of that name keeps its configid. Runs MkEditExcept. Returns the configid.
int32_t StoreConfig(Connection& editDB, edits::EditSet& es, const std::string& name, const ConfigExtras& extras);

// Every EditConfigOptions row in the order of the table.
std::vector<StoredConfig> ListConfigs(const std::shared_ptr<Connection>& editDB);

// Deletes the configuration of that exact name and its exceptions, as one
// transaction. False when there is no such row.
bool RemoveConfig(Connection& editDB, const std::string& name);

} // namespace quarnel::editruns
