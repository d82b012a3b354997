#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quarnel::outside {
class UserDefinedFunctions;
}
namespace quarnel::shell {
struct EditSettings;
struct InProcessState;
struct SessionObjects;
struct SessionStores;
}
namespace quarnel::disposition {
class ModSystem;
}

namespace quarnel::intake {

// The progress window frmUDF ("User-defined Functions").
class UdfProgress {
public:
    virtual ~UdfProgress() = default;
    // Brings the window to the front, loading it the first time.
    virtual void bringToFront() = 0;
    virtual void showModeless() = 0;
    virtual int32_t percent() const = 0;
    virtual void setPercent(int32_t percent) = 0;
    virtual void setFunctionCount(const std::string& text) = 0;   // lblNoUDF
    virtual bool loaded() const = 0;
    // Unloads the window; its unload starts the editing.
    virtual void unload() = 0;
};

// The processing after intake: every in-process abstract through the
// user-defined functions, staging for all when configured, then the start
// of editing (through the progress window's unload, so an empty store,
// which never loads the window, starts no editing).
class ProcessAfterIntake {
public:
    ProcessAfterIntake(shell::SessionStores& stores, shell::InProcessState& inProcess,
                       shell::EditSettings& editSettings, shell::SessionObjects& objects, disposition::ModSystem& mod,
                       outside::UserDefinedFunctions& udf, UdfProgress& progress);

    std::function<void()> CalculateStagingAll;

    void ProcessLoadedBundle();
    void CheckAbstractChanged(int32_t absRefId);

private:
    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    shell::EditSettings& editSettings_;
    shell::SessionObjects& objects_;
    disposition::ModSystem& mod_;
    outside::UserDefinedFunctions& udf_;
    UdfProgress& progress_;
};

} // namespace quarnel::intake
