#pragma once
// The one error trap: every failing console or file operation raises a numbered error.
// The number chooses the trap's reaction; the line identifies where it arose. An error a public file
// service raises names the place that called the service too.
#include <stdexcept>
#include <string_view>

namespace console {

// A place in the program's sources: a file and a line. `here()` as a default argument is the place
// of the call that leaves it out. An empty place (no file, line 0) is no place.
struct SourcePlace {
  const char* file = "";
  int line = 0;
  static constexpr SourcePlace here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return {file, line};
  }
};

// A source file's name from the project's top folder on ("src/console/files/items.cpp"), the name the
// compiler knows being the build machine's full path; a name from elsewhere is kept whole.
std::string_view project_file(std::string_view file);

struct Error : std::runtime_error {
  int number;
  int line;               // where it was raised: what the fatal stop shows
  const char* file = "";  // the source file of that line, "" when not known
  SourcePlace where;      // the call of the public file service that raised it; no place for others
  Error(int n, int l, const char* in_file = "");
  // Names the call of the public file service the error leaves: the outermost call of one service
  // through another is the last to say so.
  void called_at(SourcePlace caller);

 private:
  void describe();
};

// Raises error `number` to the trap; never returns to the failed operation. The place defaults to
// the source line of the call, a stable number that identifies where the error arose.
[[noreturn]] void report_error(int number, SourcePlace raised = SourcePlace::here());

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
  using namespace err;
  return n == device_timeout || n == device_fault || n == out_of_paper || n == device_unavailable;
}
inline bool is_file_error(int n) {
  using namespace err;
  return n == bad_file_number || n == file_not_found || n == bad_file_mode || n == bad_file_name;
}
inline bool is_disk_error(int n) {
  using namespace err;
  return n == disk_full || n == permission_denied || n == disk_not_ready || n == path_not_found;
}

}  // namespace console
