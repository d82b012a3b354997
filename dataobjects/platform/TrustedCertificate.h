#pragma once

#include "PlatformApi.h"

#include <string>
#include <vector>

// The certificate file a workstation checks the tracking database's server
// against (SSL Root Cert): what it says when the check fails, and who else
// may change it.
namespace quarnel {

// Why the server's certificate failed the check against the certificates
// of `trusted`, where the file tells: each of them has ended (named with
// the day it ended, and what the administrator does), none has begun yet
// (the computer's clock), or one is valid, so the server showed another
// certificate (a renewed one this workstation has no copy of, or another
// computer's). Empty when the file holds no certificate this can read.
QUARNEL_PLATFORM_API std::string certificateCheckFailureText(const std::string& trusted);

// The file `file` and the folders on the way to it, each where it really is
// (a link followed) and as the path names it, that an account other than
// root and this process's own may change (a folder: put another file in the
// file's place), each with who may: "<path> (the account A)", "(the group
// G)", "(every account)". A folder that keeps its entries to their owners
// (the sticky bit) counts only by its owner. Empty when none.
QUARNEL_PLATFORM_API std::vector<std::string> changeableByOthers(const std::string& file);

// The commands that make `file` and the folders on the way to it that
// changeableByOthers names root's, writable by root alone: "sudo chown root:
// <folders> <file>; sudo chmod go-w <folders>; sudo chmod 644 <file>".
QUARNEL_PLATFORM_API std::string makeRootsAloneCommands(const std::string& file);

} // namespace quarnel
