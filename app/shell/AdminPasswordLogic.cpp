/*
 * Checks a typed administrator password against the stored hash and steps through changing it.
 * load must succeed first, because it reads the hash that check and change compare with. Both go
 * through matches, which sits out any wait still due, and both report a wrong password to failed,
 * which sets the next wait. The failure count is the caller's own variable, held by reference, so
 * it must outlive this object.
 */
#include "AdminPasswordLogic.h"

#include "Clock.h"
#include "Login.h"
#include "MessageBox.h"
#include "PasswordHash.h"
#include "UserStore.h"

#include "VbHelpers.h"

namespace quarnel::shell {

namespace {

constexpr const char* kTitle = "Administrator Password";

void invalidPassword()
{
    showMessageBox("Invalid Password.", kTitle, MsgButtons::OK, MsgIcon::Stop);
}

} // namespace

std::string normalisedAdminPassword(const std::string& typed)
{
    return vb::UCase(vb::Trim(typed));
}

AdminPasswordLogic::AdminPasswordLogic(std::shared_ptr<Connection> trackDB, int& failedChecks)
    : trackDB_(std::move(trackDB)), failedChecks_(failedChecks)
{
}

bool AdminPasswordLogic::load()
{
    const auto stored = GetAdminPassword(*trackDB_);
    if (!stored || stored->empty()) {
        showMessageBox("No administrator password is set for this installation. The administrator functions are "
                       "not available until one is set.",
                       kTitle, MsgButtons::OK, MsgIcon::Stop);
        return false;
    }
    storedHash_ = *stored;
    step_ = 1;
    // The run's failures count across openings of the window, and so does
    // the wait they impose.
    if (failedChecks_ > 0)
        nextCheck_ = quarnel::clock().now() + loginDelayAfter(failedChecks_);
    return true;
}

std::chrono::milliseconds AdminPasswordLogic::waitBeforeNextCheck() const
{
    const auto now = quarnel::clock().now();
    if (now >= nextCheck_)
        return std::chrono::milliseconds(0);
    // Rounding up keeps a check from running early: 0.4 ms left gives 1 ms, where rounding down
    // would give 0.
    return std::chrono::ceil<std::chrono::milliseconds>(nextCheck_ - now);
}

void AdminPasswordLogic::failed()
{
    // The count goes up first, so the delay already includes this failure.
    ++failedChecks_;
    nextCheck_ = quarnel::clock().now() + loginDelayAfter(failedChecks_);
}

// Blocks the calling thread for any wait left. It does not count a failure itself; the caller must
// call failed() when it returns false.
bool AdminPasswordLogic::matches(const std::string& typed)
{
    // A check called before its wait is over waits out the rest, so that the
    // password cannot be tried at machine speed.
    if (const auto wait = waitBeforeNextCheck(); wait.count() > 0)
        quarnel::clock().sleep(wait);
    const std::string password = normalisedAdminPassword(typed);
    if (!verifyPassword(storedHash_, password))
        return false;
    // Renewal has to follow a successful check, since only then is the typed text known to be the
    // password. The hash is read back so that later checks use the stored one.
    if (passwordHashNeedsRenewal(storedHash_)) {
        try {
            SaveAdminPassword(*trackDB_, password);
            if (const auto renewed = GetAdminPassword(*trackDB_))
                storedHash_ = *renewed;
        } catch (const std::exception&) {
            // The old hash still verifies; it is renewed at a later check.
        }
    }
    return true;
}

AdminPasswordLogic::Result AdminPasswordLogic::check(const std::string& typed)
{
    if (matches(typed))
        return {Outcome::OpenProtected, {}};
    failed();
    invalidPassword();
    return {failedChecks_ == 3 ? Outcome::Close : Outcome::Stay, {}};
}

AdminPasswordLogic::Result AdminPasswordLogic::change(const std::string& typed)
{
    // step_ moves on only when a step succeeds, so a refused entry repeats the same prompt.
    switch (step_) {
    case 1:
        if (!matches(typed)) {
            failed();
            invalidPassword();
            return {Outcome::Stay, "Enter Old Password"};
        }
        step_ = 2;
        return {Outcome::Stay, "Enter New Password"};
    case 2:
        newPassword_ = normalisedAdminPassword(typed);
        // The length is judged after trimming, so two letters with spaces around them count as 2.
        // A refusal here is not a failed check and adds no wait.
        if (!passwordLengthAccepted(newPassword_)) {
            invalidPassword();
            return {Outcome::Stay, "Enter New Password"};
        }
        step_ = 3;
        return {Outcome::Stay, "Confirm New Password"};
    default:
        // Both sides are normalised, so "Secret1 " confirms "secret1".
        if (normalisedAdminPassword(typed) == newPassword_) {
            SaveAdminPassword(*trackDB_, newPassword_);
            showMessageBox("New password is confirmed.", kTitle, MsgButtons::OK, MsgIcon::Information);
            storedHash_ = *GetAdminPassword(*trackDB_);
            newPassword_.clear();
            step_ = 1;
            return {Outcome::Close, "Enter Old Password"};
        }
        showMessageBox("Password not confirmed.  Try again.", kTitle, MsgButtons::OK, MsgIcon::Stop);
        // A mismatch goes back to choosing the new password; the old one, already proved, isn't
        // asked for again.
        step_ = 2;
        return {Outcome::Stay, "Enter New Password"};
    }
}

} // namespace quarnel::shell
