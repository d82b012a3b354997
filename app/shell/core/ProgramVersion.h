#pragma once

#include <string>

namespace quarnel::shell {

// The program's version, "major.minor.revision".
std::string programVersion();

} // namespace quarnel::shell
