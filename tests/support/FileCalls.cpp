/*
 * Gives the tests a C++ face over the C functions that hold the counters and settings.
 */
#include "FileCalls.h"

extern "C" {
// C linkage carries no parameter types, so these declarations must be kept equal to the
// definitions by hand.
void quarnel_file_calls_arm(const char* root, long killAt);
void quarnel_file_calls_disarm(void);
long quarnel_file_calls_count(void);
const char* quarnel_file_calls_last(void);
void quarnel_file_calls_fail(const char* path, const char* what, int error);
void quarnel_file_calls_stop_failing(void);
long quarnel_file_calls_failed(void);
}

namespace quarnel::test {

void armFileCalls(const std::filesystem::path& root, long killAt)
{
    // The C side compares paths as text, so links and ".." are resolved first; the tail need not
    // exist yet.
    const std::filesystem::path real = std::filesystem::weakly_canonical(root);
    quarnel_file_calls_arm(real.c_str(), killAt);
}

void disarmFileCalls() { quarnel_file_calls_disarm(); }

long fileCalls() { return quarnel_file_calls_count(); }

std::string lastFileCall() { return quarnel_file_calls_last(); }

void failFileCalls(const std::filesystem::path& path, const std::string& what, int error)
{
    const std::filesystem::path real = std::filesystem::weakly_canonical(path);
    quarnel_file_calls_fail(real.c_str(), what.c_str(), error);
}

void stopFailingFileCalls() { quarnel_file_calls_stop_failing(); }

long failedFileCalls() { return quarnel_file_calls_failed(); }

} // namespace quarnel::test
