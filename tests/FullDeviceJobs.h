// Jobs over the whole device (an image that reaches the device's last blocks) take seconds in
// the optimised build and minutes under the sanitizers. There a test runs the smallest form of
// its job that still shows the behaviour (a scheme whose block count follows "BB: max allowed"
// places a few blocks with a large maximum), or is skipped where nothing smaller shows it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testenv {
// False under the sanitizers, and where NANDALGO_FULL_DEVICE_JOBS=0 asks for the small forms.
inline bool FullDeviceJobs()
{
#if defined(NANDALGO_SANITIZED)
    return false;
#else
    const char* v = std::getenv("NANDALGO_FULL_DEVICE_JOBS");
    return v == nullptr || std::strcmp(v, "0") != 0;
#endif
}

// The engine's maximum of bad blocks per device: the blocks a skip scheme keeps in reserve.
constexpr const char* kMaxBadKey = "BB: max allowed";
}  // namespace testenv

// Skips a test that needs the full-device job under the sanitizers.
#define FULL_DEVICE_JOB_ONLY()                                                                   \
    if (!testenv::FullDeviceJobs()) GTEST_SKIP() << "full-device job: run in the optimised build only"
