/*
 * Turns a picked code cell into an action on the editor. A cell without a dash goes to the value
 * box as it stands; a cell such as 010-020 is split into its two ends, and the user is asked until
 * an answer fits or the question is cancelled. Enter builds on Pick and clicks the editor's OK
 * itself unless Pick has already done so or was cancelled.
 */
#include "CollabLookupLogic.h"

#include <algorithm>

namespace quarnel::staging {

namespace {

bool allDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares two digit strings as numbers, whatever their leading zeros.
int compareNumbers(const std::string& x, const std::string& y)
{
    // Zeros alone strip to an empty string, so 0 and 000 compare equal and below other numbers.
    const auto strip = [](const std::string& s) {
        const size_t nz = s.find_first_not_of('0');
        return nz == std::string::npos ? std::string() : s.substr(nz);
    };
    const std::string a = strip(x), b = strip(y);
    // Without leading zeros the longer string is the larger number, so nothing is converted and no
    // length can overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool CollabLookupLogic::InRange(const std::string& low, const std::string& high, const std::string& answer)
{
    if (allDigits(low) && allDigits(high) && allDigits(answer)) {
        // Leading zeros count here: for 001-010 the answer 0005 is refused, while 5 is accepted.
        if (answer.size() > std::max(low.size(), high.size()))
            return false;
        return compareNumbers(answer, low) >= 0 && compareNumbers(answer, high) <= 0;
    }
    return !(answer < low) && !(answer > high);
}

CollabLookupLogic::Outcome CollabLookupLogic::Pick(int row, const std::string& code)
{
    if (row <= 0)
        return Outcome::Nothing;
    const size_t dash = code.find('-');
    if (dash == std::string::npos) {
        editor_.SetValueText(code);
        return Outcome::CodeSet;
    }
    const std::string low = code.substr(0, dash);
    // A second dash closes the upper end, so 10-20-30 asks for 10 to 20.
    const size_t end = code.find('-', dash + 1);
    const std::string high = code.substr(dash + 1, end == std::string::npos ? std::string::npos : end - dash - 1);
    for (;;) {
        const std::optional<std::string> answer = ask_(kRangePrompt + code, kTitle, std::string());
        // An empty answer counts as a cancel; an answer out of range asks again.
        if (!answer || answer->empty())
            return Outcome::Cancelled;
        if (InRange(low, high, *answer)) {
            editor_.SetValueText(*answer);
            editor_.ClickOk();
            return Outcome::Accepted;
        }
    }
}

bool CollabLookupLogic::Enter(int row, const std::string& code)
{
    switch (Pick(row, code)) {
    case Outcome::Accepted:
        return true;
    case Outcome::Cancelled:
        return false;
    case Outcome::Nothing:
    case Outcome::CodeSet:
        break;
    }
    // Reached for a single code and for the header row, so OK runs even when nothing was picked.
    editor_.ClickOk();
    return true;
}

void CollabLookupLogic::DoubleClick()
{
    editor_.ClickOk();
    editor_.RepaintEditor();
}

} // namespace quarnel::staging
