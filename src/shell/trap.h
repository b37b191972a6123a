#pragma once
// The error trap's reactions. Every failing console or file operation raises a console::Error; the
// places where a reaction continues catch it and call these.
#include <string_view>

#include "console/console.h"
#include "shell/run_state.h"

namespace shell {

inline constexpr std::string_view fatal_message = "A FATAL error has occurred. Please RE-BOOT.";
inline constexpr std::string_view disk_message = "A DISK error has occurred. Probably bad floppy/open drive.";
inline constexpr std::string_view file_not_found_message = "File not found.";
// Disk reactions nested deeper than this (a reaction re-entered from inside its own notice) end in the
// fatal stop instead of recursing further.
inline constexpr int max_trap_depth = 4;
// Numbers shown for failures that are not console errors.
inline constexpr int out_of_memory_error = 7, internal_error = 51;

// Raised once the fatal-error screen is showing; only the start-up catches it, and the run ends.
// It is deliberately not a std::exception, so that nothing on the way out mistakes it for a failure
// to handle.
struct FatalStopped {};

// Saves the error number and line in the console (the trap's saved error).
void save_error(console::Console& c, int number, int line);

// The fatal stop: the message on rows 12 and 13, the two tones, the scroll window reset.
void show_fatal_screen(console::Console& c, int number, int line);
[[noreturn]] void fatal_stop(console::Console& c, int number, int line);
[[noreturn]] inline void fatal_stop(console::Console& c, const console::Error& e) {
  fatal_stop(c, e.number, e.line);
}

// The disk reaction: the disk message for one second, then the disk notice (whose Y runs the
// installation). A disk error raised inside the notice or the installation it started abandons that
// installation and is answered the same way again. Any other error there ends in the fatal stop.
// Returns when the user has answered the notice; the caller then abandons the failed operation.
void disk_reaction(RunState& rs, const console::Error& e);

// The reaction to an error that reached an enclosing operation (the main menu or the start-up):
// printer errors are dropped, disk errors get the disk reaction, all others the fatal stop. Returns
// when the enclosing operation may carry on after abandoning what failed.
void react_to_error(RunState& rs, const console::Error& e);

}  // namespace shell
