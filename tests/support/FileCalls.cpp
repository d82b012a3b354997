#include "FileCalls.h"

extern "C" {
void quarnel_file_calls_arm(const char* root, long killAt);
void quarnel_file_calls_disarm(void);
long quarnel_file_calls_count(void);
const char* quarnel_file_calls_last(void);
}

namespace quarnel::test {

void armFileCalls(const std::filesystem::path& root, long killAt)
{
    const std::filesystem::path real = std::filesystem::weakly_canonical(root);
    quarnel_file_calls_arm(real.c_str(), killAt);
}

void disarmFileCalls() { quarnel_file_calls_disarm(); }

long fileCalls() { return quarnel_file_calls_count(); }

std::string lastFileCall() { return quarnel_file_calls_last(); }

} // namespace quarnel::test
