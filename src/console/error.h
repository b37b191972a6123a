#pragma once
// The one error trap: every failing console or file operation raises a numbered error.
// The number chooses the trap's reaction; the line identifies where it arose.
#include <stdexcept>
#include <string>

namespace console {

struct Error : std::runtime_error {
  int number;
  int line;
  Error(int n, int l)
      : std::runtime_error("error " + std::to_string(n) + " at line " + std::to_string(l)),
        number(n),
        line(l) {}
};

// Raises error `number` to the trap; never returns to the failed operation. The line defaults to the
// source line of the call, a stable number that identifies where the error arose.
[[noreturn]] inline void report_error(int number, int line = __builtin_LINE()) {
  throw Error(number, line);
}

// The error numbers the system distinguishes.
namespace err {
inline constexpr int device_timeout = 24, device_fault = 25, out_of_paper = 27, bad_file_number = 52,
                     file_not_found = 53, bad_file_mode = 54, file_already_open = 55, device_io = 57,
                     disk_full = 61, input_past_end = 62, bad_record_number = 63, bad_file_name = 64,
                     too_many_files = 67, device_unavailable = 68, permission_denied = 70,
                     disk_not_ready = 71, disk_medium = 72, path_file_access = 75, path_not_found = 76;
}

// The four reactions of the trap, chosen by the number.
inline bool is_printer_error(int n) {
  return n == 24 || n == 25 || n == 27 || n == 68;
}
inline bool is_file_error(int n) {
  return n == 52 || n == 53 || n == 54 || n == 64;
}
inline bool is_disk_error(int n) {
  return n == 61 || n == 70 || n == 71 || n == 76;
}

}  // namespace console
