#pragma once

#include <chrono>
#include <functional>
#include <string>

class QWidget;

namespace quarnel::test {

// Answers a modal window the test is about to open: polls from the event
// loop of the window's exec() and runs `act` on it once it is shown. `name`
// is the window's object name; empty means whichever modal window is active.
// A window the action leaves open (a failed step) is closed, so that the
// test goes on to report it. When no such window shows within `bound`, the
// test fails with a message naming it, and the modal window shown in its
// place, if any, is closed, so that the test ends instead of waiting for
// ctest's time-out.
void onModal(const std::string& name, std::function<void(QWidget*)> act,
             std::chrono::milliseconds bound = std::chrono::seconds(10));
// Stops waiting for every window onModal awaits: a command that was refused
// before its window came up.
void forgetModalWaits();

} // namespace quarnel::test
