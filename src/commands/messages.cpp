#include "commands/messages.h"

#include <ostream>

#include "commands/commands.h"
#include "console/error.h"

namespace commands {

void report(std::ostream& err, std::string_view file, std::string_view what) {
  err << program_name << ": " << file << ": " << what << '\n';
}

void report_at(std::ostream& err, std::string_view file, long line, long column, std::string_view what) {
  err << program_name << ": " << file << ':' << line;
  if (column > 0) err << ':' << column;
  err << ": " << what << '\n';
}

std::string error_text(int number) {
  namespace e = console::err;
  switch (number) {
    case e::path_not_found:
      return "no such directory";
    case e::file_not_found:
      return "no such file";
    case e::disk_full:
      return "disk full";
    case e::permission_denied:
      return "permission denied or read-only";
    case e::disk_not_ready:
      return "drive not ready (only C: and host paths are known)";
    case e::device_io:
      return "input/output error";
    case e::bad_file_name:
      return "bad file name";
    case e::too_many_files:
      return "too many open files";
    case e::path_file_access:
      return "cannot be accessed";
    case e::input_past_end:
      return "ends too early";
    case e::bad_record_number:
      return "record number out of range (damaged file)";
    default:
      return "error " + std::to_string(number);
  }
}

}  // namespace commands
