#pragma once
// What the figure programs share: the program in a pseudo-terminal (the end-to-end harness), the
// parameters file they start it with, a failure that shows the screen, and process CPU time (the
// harness's).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/harness.cpp"  // the pseudo-terminal and emulator of the end-to-end tests
#include "goal.h"

namespace bench {

// The default parameters, in white on blue.
inline const std::string parm =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n";

[[noreturn]] inline void fail(const std::string& what, const e2e::Terminal& t) {
  std::fprintf(stderr, "%s\n%s\n", what.c_str(), t.dump().c_str());
  std::exit(1);
}

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

using e2e::cpu_time;
using e2e::CpuTime;

}  // namespace bench
