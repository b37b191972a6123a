#pragma once
// The terminal back end: the console shown in the terminal on standard input and output.
//
// While it runs the terminal is in raw mode (no signal keys, so Ctrl+C is a key), on the alternate
// screen, with auto-wrap and the cursor off. It is restored on every way out: finish(), the
// destructor, exit(), the termination signals (SIGTERM, SIGHUP, SIGINT: restore, then die of the
// signal), the crash signals (restore, then the default action), before exec_program, and around a
// stop (SIGTSTP restores and stops; SIGCONT takes the terminal again and repaints the whole screen).
// A terminal smaller than 80 x 25 gets a notice until it is enlarged. Only one may exist at a time.
#include <deque>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/renderer.h"

namespace console {

// Raised by the constructor when the terminal cannot be set up; what() is one line for the user.
struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TerminalBackend : public Backend {
 public:
  // Takes the terminal on fds 0 (input) and 1 (output); both must be terminals.
  TerminalBackend();
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void present(const Screen& screen) override;
  bool wait_input(std::deque<RawKey>& queue, double timeout_seconds) override;
  double seconds() override;
  void idle(std::deque<RawKey>& queue, double seconds) override;
  std::tm local_time() override;
  uint8_t lock_flags() override;
  void sound(std::deque<RawKey>& queue, int hz, double seconds) override;
  void bell() override;
  int exec_program(const std::string& host_path) override;

  // Gives the terminal back: normal screen, the modes it had. With keep_screen (the fatal stop) the
  // text of the screen's rows is written again on the normal screen, so it stays readable after the
  // program has ended. Later calls do nothing.
  void finish(const Screen& screen, bool keep_screen);

 private:
  // Waits until `until` (seconds(); negative: no limit) or, when stop_at_key, until the queue holds
  // a key; reads and decodes input meanwhile. Returns whether the queue holds a key.
  bool pump(std::deque<RawKey>& queue, double until, bool stop_at_key);
  // The same for a wait of no time, as one pass of pump would do it, with fewer system calls.
  bool poll_input(std::deque<RawKey>& queue);
  void read_input(double now);
  void move_keys(std::deque<RawKey>& queue);
  // Handles what the signal handlers noted (resize, continue after a stop).
  void check_events();
  // Shows the last screen from scratch (after a resize, a stop, a failed exec).
  void repaint();
  // Blocks with a notice while the terminal is smaller than 80 x 25. Returns whether it waited.
  bool wait_until_large_enough();
  void write_out(const std::string& bytes);

  Renderer renderer_;
  KeyDecoder decoder_;
  Screen last_screen_;
  bool have_screen_ = false;
  bool finished_ = false;
  bool virtual_console_ = false;  // a Linux virtual console: lock LEDs and the speaker work there
  bool speaker_ = false;          // KIOCSOUND is permitted
};

}  // namespace console
