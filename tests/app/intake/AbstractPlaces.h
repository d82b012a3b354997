#pragma once

// Where the abstracts of one installation are, read from its stores and
// files the way a test checks them (not through the program's gates): in
// process or set aside in the registrar's store, in the shared held store,
// in a release file, in RejAbs.BUN. An abstract found in two places is
// listed twice.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::intake::test {

// In the in-process store, set aside in it until the release (held for a
// user, or to be rejected), or where a release put it.
enum class Where { InProcess, Held, SetAside, Released, HeldStore, Rejected };

const char* whereName(Where w);

struct Place {
    Where where;
    std::string record;
    std::string heldFor;   // Held, HeldStore: for whom
};

// Every abstract the session's stores and the installation's release files
// and RejAbs.BUN hold, by reference number, each place it is found in. A
// release file holding anything but whole records (of `recordLength`, CR LF
// after each) is a test failure.
std::map<int32_t, std::vector<Place>> abstractPlaces(shell::AppSession& s, size_t recordLength = 6694);

// The places as text ("in process and in the release file"; "nowhere").
std::string placesText(const std::vector<Place>& places);

} // namespace quarnel::intake::test
