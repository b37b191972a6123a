#pragma once
// The names the console takes from Windows, included by the shared code as VELAIR_SYSTEM_NAMES: the
// printer file, the spooler's library, and the POSIX names of the host file layer's flags and errors
// that the Windows C library lacks (the Windows host file layer reads them; nothing passes them to the
// C library).
#include <fcntl.h>

#include <cerrno>

#ifndef O_DIRECTORY
#define O_DIRECTORY 0x00200000
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0x00400000
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0x00800000
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0  // no descriptor is handed to a started program
#endif
#ifndef LOCK_SH
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#endif
#ifndef EDQUOT
#define EDQUOT 10069  // the sockets library's number for it; no Windows call reports a quota apart
#endif

namespace console {
// The print spooler's client library (console/printer/spooler.h), loaded at the first readiness check.
inline constexpr const char* system_spooler_library = "winspool.drv";
// Whether a document can go into a file in place of the printer's port (lp:NAME=FILE).
inline constexpr bool system_spooler_output_files = true;
// The printer file in the working directory.
inline constexpr const char* system_printer_file_name = "PRINTER.PRN";
// What separates the folders of a path as its users write it ("/" is taken too).
inline constexpr char system_path_separator = '\\';
// A DOS drive here is the machine's drive of that letter.
inline constexpr const char* system_drive_not_ready = "drive not ready (no such drive on this machine)";
}  // namespace console
