#pragma once
// The headless back end for tests: scripted keys, a tick clock that advances without sleeping,
// the printer in memory, and the screen readable cell by cell.
#include <cerrno>
#include <ctime>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"

namespace console {

// Thrown when a test's program keeps waiting for keys after its script and fallback budget ran out.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("headless key script exhausted") {}
};

class HeadlessBackend : public Backend {
 public:
  // One scripted step: a key, or (idle = true) a pause of `seconds` on the fake clock with no key.
  struct Step {
    RawKey key;
    bool idle = false;
    double seconds = 0;
  };
  std::deque<Step> script;
  // Delivered when the script is empty, so a test never hangs.
  RawKey fallback{key_code::escape, scan::escape};
  int fallback_budget = 200;  // after this many fallback keys: ScriptExhausted
  // Timed waits with no script left also get the fallback key once this many fake seconds have passed
  // without a key, so a screen that waits in steps (a clock) cannot loop for ever either.
  double quiet_limit = 600;
  double quiet = 0;                           // fake seconds waited so far with no script left
  double clock = 0;                           // fake monotonic seconds
  std::tm start_time{};                       // local time at clock 0
  uint8_t flags = 0;                          // keyboard lock flags
  std::vector<std::pair<int, double>> tones;  // (hz, seconds)
  int bells = 0;
  int presents = 0;
  std::vector<std::string> exec_paths;
  int exec_errno = ENOENT;

  HeadlessBackend();
  void present(const Screen& screen) override;
  bool wait_input(std::deque<RawKey>& queue, double timeout_seconds) override;
  double seconds() override { return clock; }
  void idle(std::deque<RawKey>& queue, double seconds) override;
  std::tm local_time() override;
  uint8_t lock_flags() override { return flags; }
  void sound(std::deque<RawKey>& queue, int hz, double seconds) override;
  void bell() override { ++bells; }
  int exec_program(const std::string& host_path) override;

  // Script helpers.
  void type(std::string_view text);  // each byte one key (ASCII keys)
  void key(uint8_t ascii, uint8_t scan_code = 0);
  void extended(uint8_t scan_code);  // NUL + scan code
  void fkey(int n);                  // F1..F10 by scan code
  void pause(double seconds);        // the fake clock advances with no key
  void set_time(int year, int month, int day, int hour, int minute, int second);
};

class MemoryPrinter : public Printer {
 public:
  std::string output;
  bool is_ready = true;
  int fail_with = 0;  // non-zero: every send raises this error number
  bool ready() override { return is_ready; }
  void send(std::string_view bytes) override;
};

// A console wired to a headless back end and a memory printer.
struct HeadlessConsole {
  HeadlessBackend backend;
  MemoryPrinter printer;
  Console con;
  HeadlessConsole();
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;
};

// Screen read-back for assertions. Texts are the code page 437 bytes of the cells.
std::string row_text(const Console& c, int row);                       // all 80 cells
std::string cells_text(const Console& c, int row, int column, int n);  // n cells from (row, column)
std::vector<uint8_t> row_attrs(const Console& c, int row);
std::string screen_dump(const Console& c);  // 25 rows in UTF-8, one per line, for failure messages

}  // namespace console
