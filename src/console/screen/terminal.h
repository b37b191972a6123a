#pragma once
// The terminal back end: the console shown in the terminal on standard input and output (a POSIX
// terminal, or the Windows console).
//
// On POSIX, while it runs the terminal is in raw mode (no signal keys, so Ctrl+C is a key), on the alternate
// screen, with auto-wrap and the cursor off. It is restored on every way out: finish(), the
// destructor, exit(), the termination signals (SIGTERM, SIGHUP, SIGINT: restore, then die of the
// signal), the crash signals (restore, then the default action), before exec_program, and around a
// stop (SIGTSTP restores and stops; SIGCONT takes the terminal again and repaints the whole screen).
// On Windows it draws into a screen buffer of its own, reads key events with their scan codes (Ctrl+C
// is a key there too), and gives the console its own buffer and modes back on every way out
// (finish(), the destructor, exit(), the console's close and Ctrl+Break events, before a started
// program runs). A terminal smaller than 80 x 25 gets a notice until it is enlarged. Only one may
// exist at a time.
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#include "console/console.h"

namespace console {

// Raised by the constructor when the terminal cannot be set up; what() is one line for the user.
struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TerminalBackend : public Backend {
 public:
  // Gives the terminal back: normal screen, the modes it had. With keep_screen (the fatal stop) the
  // text of the screen's rows is written again on the normal screen, so it stays readable after the
  // program has ended. Later calls do nothing.
  virtual void finish(const Screen& screen, bool keep_screen) = 0;
};

// Takes the terminal on standard input and output (both must be one; on Windows, the console);
// raises TerminalError when it cannot.
std::unique_ptr<TerminalBackend> open_terminal();

}  // namespace console
