#pragma once

#include "QuarnObjectsApi.h"

#include <cstdint>
#include <string>

namespace quarnel {

// What the progress window of abstract registration shows ("Registering
// Bundle and Abstracts"): the frame "Bundle Information" and a status panel.
struct BundleInformation {
    // The first record's reporting hospital, else the source the bundle was
    // registered under.
    std::string reportingHospital;
    std::string recordType;
    int32_t numberOfAbstracts = 0;
    std::string naaccrVersion;
};

// The registration's progress window. The library shows no window: the
// program implements this with its own window, tests record the calls.
class QUARNOBJECTS_API RegistrationProgress {
public:
    virtual ~RegistrationProgress() = default;
    // Fills the frame and shows the window, not modal.
    virtual void show(const BundleInformation& info) = 0;
    // The status panel's text and its percentage (0 to 100).
    virtual void setStatus(const std::string& text, int32_t percent) = 0;
    // Brings the window to the front; called once per record.
    virtual void bringToFront() {}
    // Hides the window, lets the window system process pending events once
    // and unloads the window. Called on every way out of the run.
    virtual void finish() = 0;
};

} // namespace quarnel
