#pragma once
// A headless console whose back end also records what the program did while it waited: a copy of
// the screen at every pause and every wait for input, and how often it slept.
#include <string>
#include <vector>

#include "console/screen/headless.h"
#include "ui/context.h"

namespace ui_test {

struct RecordingBackend : console::HeadlessBackend {
  const console::Console* con = nullptr;
  std::vector<console::Screen> idle_shots;  // the screen at each idle pause
  std::vector<console::Screen> wait_shots;  // the screen at each wait that may block
  int sleeps = 0;                           // waits that may block (a poll waits zero seconds)

  bool wait_input(std::deque<console::RawKey>& queue, double timeout_seconds) override {
    if (timeout_seconds != 0) {
      ++sleeps;
      if (con != nullptr && wait_shots.size() < 64) wait_shots.push_back(con->screen);
    }
    return HeadlessBackend::wait_input(queue, timeout_seconds);
  }
  void idle(std::deque<console::RawKey>& queue, double seconds) override {
    if (con != nullptr) idle_shots.push_back(con->screen);
    HeadlessBackend::idle(queue, seconds);
  }
};

struct Rig {
  RecordingBackend backend;
  console::MemoryPrinter printer;
  console::Console con;
  ui::Context ctx{con, {}, {}, {}};

  Rig() {
    con.backend = &backend;
    con.printer = &printer;
    backend.con = &con;
    backend.fallback_budget = 5;  // a test whose script runs out fails fast instead of spinning
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  std::string cells(int row, int column, int n) const { return console::cells_text(con, row, column, n); }
  uint8_t attr(int row, int column) const { return con.screen.at(row, column).attr; }
  std::string dump() const { return console::screen_dump(con); }
};

// A run of one byte, for expected screen texts.
inline std::string rep(int n, int ch) {
  return std::string(static_cast<std::size_t>(n), static_cast<char>(ch));
}
inline std::string ch(int c) {
  return std::string(1, static_cast<char>(c));
}

}  // namespace ui_test
