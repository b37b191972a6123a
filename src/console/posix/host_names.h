#pragma once
// The POSIX names of the host file layer's flags and errors: the system's own.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace console {
// The printer file in the working directory.
inline constexpr const char* system_printer_file_name = "LPT1.PRN";
}  // namespace console
