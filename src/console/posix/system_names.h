#pragma once
// The names the console takes from POSIX, included by the shared code as VELAIR_SYSTEM_NAMES: the
// host file layer's flags and errors (the system's own), the printer file, the spooler's library.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace console {
// The print spooler's client library (console/printer/spooler.h), loaded at the first readiness check.
inline constexpr const char* system_spooler_library = "libcups.so.2";
// Whether a job of the spooler goes to its destination only (lp:NAME=FILE is a destination's name).
inline constexpr bool system_spooler_output_files = false;
// The printer file in the working directory.
inline constexpr const char* system_printer_file_name = "LPT1.PRN";
// What separates the folders of a path.
inline constexpr char system_path_separator = '/';
// A DOS drive here: C: is the working directory, any other letter none.
inline constexpr const char* system_drive_not_ready = "drive not ready (only C: and host paths are known)";
}  // namespace console
