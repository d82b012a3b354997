#pragma once

#include "Connection.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quarnel::shell {

// The decisions of the administrator-password window: the check that opens
// the protected windows, and the three-step change of the password. The
// password is compared trimmed and in upper case, against its stored hash.
// Every failed check makes the next one wait as the login's does (one
// second, doubling, at most thirty); the window says so and keeps what is
// typed meanwhile.
class AdminPasswordLogic {
public:
    enum class Outcome {
        Stay,            // the window stays open
        OpenProtected,   // correct: close and open the protected window
        Close,           // close without opening anything
    };
    struct Result {
        Outcome outcome = Outcome::Stay;
        std::string panelText;   // the change tab's prompt after this step
    };

    // failedChecks: the run's count of failed checks (kept by the caller
    // across loads of the window).
    AdminPasswordLogic(std::shared_ptr<Connection> trackDB, int& failedChecks);

    // Reads the stored password; false (after its message) when the
    // installation has none, and the window is then not shown.
    bool load();

    Result check(const std::string& typed);
    Result change(const std::string& typed);
    int step() const { return step_; }
    // How long the next check must still wait (zero when it may run now).
    std::chrono::milliseconds waitBeforeNextCheck() const;

private:
    bool matches(const std::string& typed);
    void failed();

    std::shared_ptr<Connection> trackDB_;
    int& failedChecks_;
    std::string storedHash_;
    int step_ = 1;
    std::string newPassword_;
    std::chrono::system_clock::time_point nextCheck_{};
};

// The password as the window stores and compares it: trimmed, upper case.
std::string normalisedAdminPassword(const std::string& typed);

} // namespace quarnel::shell
