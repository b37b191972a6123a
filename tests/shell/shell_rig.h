#pragma once
// Test rig of the shell tests: a headless console that keeps every picture it presents, a run state
// on it, and a temporary working directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/screen/headless.h"
#include "shell/run_state.h"
#include "support/test_system.h"

namespace shell_test {

// A headless back end that keeps a copy of every screen it is asked to show, and when it showed it.
class RecordingBackend : public console::HeadlessBackend {
 public:
  std::vector<console::Screen> frames;
  std::vector<double> frame_clock;  // the fake clock at each frame
  // A test whose script runs out ends soon rather than beeping through minutes of fake time.
  RecordingBackend() {
    fallback_budget = 20;
    quiet_limit = 30;
  }
  void present(const console::Screen& screen) override {
    frames.push_back(screen);
    frame_clock.push_back(clock);
    HeadlessBackend::present(screen);
  }
};

struct Rig {
  RecordingBackend backend;
  console::MemoryPrinter printer;
  console::Console con;
  std::unique_ptr<shell::RunState> rs;
  Rig() {
    con.backend = &backend;
    con.printer = &printer;
    rs = std::make_unique<shell::RunState>(con);
  }
  ui::Context& ctx() { return rs->ctx; }
};

inline std::string frame_text(const console::Screen& s, int row, int column, int n) {
  std::string out;
  for (int col = column; col < column + n && col <= console::screen_cols; ++col)
    out += static_cast<char>(s.at(row, col).ch);
  return out;
}
inline std::string frame_row(const console::Screen& s, int row) {
  return frame_text(s, row, 1, console::screen_cols);
}
inline bool frame_blank_except(const console::Screen& s, int except_row) {
  for (int row = 1; row <= console::screen_rows; ++row)
    if (row != except_row && frame_row(s, row) != std::string(console::screen_cols, ' ')) return false;
  return true;
}
// The text of the row centred as the toolkit centres it, padded with blanks to 80 columns.
inline std::string centred_row(const std::string& text) {
  const std::size_t col = text.size() >= 79 ? 1 : (80 - text.size()) / 2;
  std::string row(col - 1, ' ');
  row += text;
  row.resize(80, ' ');
  return row;
}
inline std::string dump(const console::Screen& s) {
  std::string out;
  for (int row = 1; row <= console::screen_rows; ++row) out += frame_row(s, row) + "|\n";
  return out;
}

// A temporary directory that is the working directory while the test runs.
class TempDirTest : public ::testing::Test {
 protected:
  std::filesystem::path dir, old_dir;
  void SetUp() override {
    old_dir = std::filesystem::current_path();
    dir = test_support::make_temp_dir("shell_test_");
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }
  static std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string out;
    char buf[4096];
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
      out.append(buf, static_cast<std::size_t>(in.gcount()));
    return out;
  }
  // A host directory as the parameters name it: the absolute path with a trailing separator.
  std::string dos_dir(const std::string& sub = "") const {
    return (sub.empty() ? dir : dir / sub).string() + "/";
  }
};

}  // namespace shell_test

namespace shell_test {

// The menu selector empties the key buffer before it waits, so a key meant for a menu comes after a
// short pause on the fake clock.
inline void menu_key(console::HeadlessBackend& b, std::string_view keys) {
  b.pause(0.05);
  b.type(keys);
}

// The frames for which pred holds, in the order they were shown.
template <class Pred>
std::vector<const console::Screen*> frames_where(const std::vector<console::Screen>& frames, Pred pred) {
  std::vector<const console::Screen*> out;
  for (const auto& f : frames)
    if (pred(f)) out.push_back(&f);
  return out;
}

// How long (fake seconds) the first picture for which pred holds stays up: from its first frame to the
// first later frame for which pred no longer holds. Nothing when it is never shown or never replaced.
template <class Pred>
std::optional<double> seconds_shown(const RecordingBackend& b, Pred pred) {
  std::size_t i = 0;
  while (i < b.frames.size() && !pred(b.frames[i])) ++i;
  if (i == b.frames.size()) return std::nullopt;
  for (std::size_t j = i + 1; j < b.frames.size(); ++j)
    if (!pred(b.frames[j])) return b.frame_clock[j] - b.frame_clock[i];
  return std::nullopt;
}

// One second of the program's waits: 18 ticks of the PC timer.
inline constexpr double one_second_wait = 18 / console::ticks_per_second;

inline bool is_menu(const console::Screen& s) {
  return frame_text(s, 1, 33, 13) == "VELAIR MODULE" && frame_text(s, 16, 28, 15) == " 6  EXIT TO DOS";
}

}  // namespace shell_test
