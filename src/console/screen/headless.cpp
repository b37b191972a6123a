// The headless back end: keys from a script, a fake clock, the printer in memory.
#include "console/screen/headless.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "console/system.h"
#include "console/text/cp437.h"

namespace console {

// The fake clock is still 0 here, so a test that sets no time always starts from the same fixed
// date.
HeadlessBackend::HeadlessBackend() {
  set_time(1991, 3, 5, 10, 0, 0);
}

void HeadlessBackend::present(const Screen&) {
  ++presents;
}

// Uses up script steps until a key is queued (true) or the timeout is spent (false); a negative
// timeout never expires. With a 3-second pause before a key and a timeout of 2, the first call
// returns false and leaves 1 second of pause; the next moves the clock by 1 and delivers the key.
bool HeadlessBackend::wait_input(std::deque<RawKey>& queue, double timeout_seconds) {
  if (!queue.empty()) return true;
  const bool forever = timeout_seconds < 0;
  double left = forever ? 0 : timeout_seconds;
  for (;;) {
    if (script.empty()) {
      if (!forever) {
        // The quiet time adds up across calls: with a limit of 600, waits of one second get the
        // fallback key on the 600th. A zero timeout just polls and never gets it.
        clock += left;
        quiet += left;
        if (left <= 0 || quiet < quiet_limit) return false;
      }
      // Nothing more will be typed: the program gets the fallback key instead of waiting for ever.
      if (fallback_budget <= 0) throw ScriptExhausted();
      --fallback_budget;
      quiet = 0;
      queue.push_back(fallback);
      return true;
    }
    Step& step = script.front();
    if (!step.idle) {
      if (queue.size() < key_buffer_size) queue.push_back(step.key);
      script.pop_front();
      quiet = 0;
      return true;
    }
    // A pause longer than the wait: the wait times out and the rest of the pause stays for later.
    if (!forever && step.seconds > left) {
      clock += left;
      step.seconds -= left;
      return false;
    }
    // A pause exactly as long as the wait is used up here, so a key right behind it still arrives
    // in this call.
    clock += step.seconds;
    left -= step.seconds;
    script.pop_front();
  }
}

void HeadlessBackend::idle(std::deque<RawKey>&, double s) {
  if (s > 0) clock += s;
}

std::tm HeadlessBackend::local_time() {
  std::tm start = start_time;
  // Only whole seconds count: at clock 59.9 the time is 59 seconds after the start.
  return system::utc_time_of(system::utc_seconds_of(start) + static_cast<std::time_t>(std::floor(clock)));
}

// The tone is recorded even when its length is zero or less; only a positive length moves the
// clock.
void HeadlessBackend::sound(std::deque<RawKey>&, int hz, double s) {
  tones.emplace_back(hz, s);
  if (s > 0) clock += s;
}

int HeadlessBackend::exec_program(const std::string& host_path) {
  exec_paths.push_back(host_path);
  return exec_errno;
}

void HeadlessBackend::type(std::string_view text) {
  for (unsigned char ch : text) {
    uint8_t scan_code = ch == key_code::enter       ? scan::enter
                        : ch == key_code::escape    ? scan::escape
                        : ch == key_code::backspace ? scan::backspace
                                                    : 0;
    key(ch, scan_code);
  }
}

void HeadlessBackend::key(uint8_t ascii, uint8_t scan_code) {
  script.push_back(Step{RawKey{ascii, scan_code}});
}

void HeadlessBackend::extended(uint8_t scan_code) {
  key(0, scan_code);
}

void HeadlessBackend::fkey(int n) {
  extended(static_cast<uint8_t>(scan::f1 + n - 1));
}

void HeadlessBackend::pause(double s) {
  // The empty key is a filler that wait_input never queues, because the step is idle.
  script.push_back(Step{RawKey{}, true, s});
}

// The local time is set as of now on the fake clock.
void HeadlessBackend::set_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Taking off the elapsed seconds makes local_time return the set time now: at clock 90.5,
  // setting 10:00:00 stores 09:58:30.
  start_time = system::utc_time_of(system::utc_seconds_of(t) - static_cast<std::time_t>(std::floor(clock)));
}

void MemoryPrinter::send(std::string_view bytes) {
  // A failing send leaves the output untouched.
  if (fail_with != 0) report_error(fail_with);
  output.append(bytes);
}

HeadlessConsole::HeadlessConsole() {
  // The console points into this same object, so a copy would point at the original's members.
  con.backend = &backend;
  con.printer = &printer;
}

std::string row_text(const Console& c, int row) {
  return cells_text(c, row, 1, screen_cols);
}

std::string cells_text(const Console& c, int row, int column, int n) {
  std::string out;
  // Row and column count from 1. A run past column 80 continues on the next row, and positions off
  // the screen are skipped, so the text can be shorter than n.
  long index = static_cast<long>(row - 1) * screen_cols + (column - 1);
  for (int i = 0; i < n; ++i, ++index)
    if (index >= 0 && index < static_cast<long>(c.screen.cells.size()))
      out += static_cast<char>(c.screen.cells[static_cast<std::size_t>(index)].ch);
  return out;
}

std::vector<uint8_t> row_attrs(const Console& c, int row) {
  std::vector<uint8_t> out;
  if (row < 1 || row > screen_rows) return out;
  for (int col = 1; col <= screen_cols; ++col) out.push_back(c.screen.at(row, col).attr);
  return out;
}

std::string screen_dump(const Console& c) {
  std::string out;
  for (int row = 1; row <= screen_rows; ++row) {
    std::string line;
    for (int col = 1; col <= screen_cols; ++col) line += cp437_utf8(c.screen.at(row, col).ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    char num[16];
    std::snprintf(num, sizeof num, "%2d|", row);
    out += num + line + "\n";
  }
  return out;
}

}  // namespace console
