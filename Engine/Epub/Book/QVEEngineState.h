#pragma once
// What the start and stop entry points keep, for the tests of this library.
#include <cstdint>

namespace qve_engine {
int32_t StartCount();
// How often start-up has run since the program began.
int32_t StartupRuns();
bool IsStarted();
}  // namespace qve_engine
