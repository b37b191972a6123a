#pragma once
// What the figure programs share: the program in a pseudo-terminal (the end-to-end harness), the
// parameters file they start it with, a failure that shows the screen, and process CPU time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// CPU seconds of a process: utime + stime from /proc/<pid>/stat (clock ticks), and the scheduler's
// nanosecond figure from /proc/<pid>/schedstat where the kernel keeps it; -1 where not known.
struct CpuTime {
  double stat_seconds = -1;
  double sched_seconds = -1;
};

inline CpuTime cpu_time(pid_t pid) {
  CpuTime t;
  const std::string dir = "/proc/" + std::to_string(pid);
  if (auto stat = e2e::read_file(dir + "/stat")) {
    // Fields after the ")" that ends the command name: state is field 3, utime 14, stime 15.
    std::size_t pos = stat->rfind(')');
    std::vector<std::string> fields;
    std::string cur;
    for (std::size_t i = pos == std::string::npos ? stat->size() : pos + 2; i < stat->size(); ++i) {
      if ((*stat)[i] == ' ') {
        fields.push_back(cur);
        cur.clear();
      } else {
        cur += (*stat)[i];
      }
    }
    if (fields.size() > 12) {
      const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
      t.stat_seconds = (std::stod(fields[11]) + std::stod(fields[12])) / hz;
    }
  }
  if (auto sched = e2e::read_file(dir + "/schedstat")) {
    try {
      t.sched_seconds = std::stod(*sched) / 1e9;
    } catch (const std::exception&) {
    }
  }
  return t;
}

}  // namespace bench
