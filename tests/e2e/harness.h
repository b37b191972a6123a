#pragma once
// End-to-end harness: the built program in a pseudo-terminal, its output read by a terminal emulator
// (libvterm), so tests see the screen as a user would.
//
//   e2e::TempDir dir;
//   e2e::Terminal t(e2e::in_dir(dir.path()));
//   ASSERT_TRUE(t.wait_for_text(12, "PARM.OVL File Missing")) << t.dump();
//   t.send(e2e::keys::f(1));
//
// Never sleep for a fixed time: after every step wait for the screen condition it leads to, with a
// deadline; the waits pump the program's output into the emulator. A lone Escape is told from the
// start of a key sequence by a short pause, so send it on its own and wait for its effect before the
// next key.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Whole-file helpers for fixtures and byte comparisons. read_file gives nullopt for a missing file.
std::optional<std::string> read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

// What the keys of an xterm send.
namespace keys {
inline constexpr std::string_view enter = "\r", escape = "\x1b", backspace = "\x7f", tab = "\t",
                                  up = "\x1b[A", down = "\x1b[B", right = "\x1b[C", left = "\x1b[D",
                                  home = "\x1b[H", end = "\x1b[F", ins = "\x1b[2~", del = "\x1b[3~",
                                  page_up = "\x1b[5~", page_down = "\x1b[6~", ctrl_left = "\x1b[1;5D",
                                  ctrl_right = "\x1b[1;5C", ctrl_end = "\x1b[1;5F", ctrl_c = "\x03";
std::string f(int n);  // F1..F12
}  // namespace keys

struct Options {
  std::string cwd = ".";  // working directory of the program
  // "NAME=value" added to (or replacing in) the environment, "NAME" taken out of it. The program's
  // listings run unpaced (VELAIR_LIST_RATE=0) unless this says otherwise.
  std::vector<std::string> env;
  std::string program = VELAIR_PROGRAM;  // the built program
  std::vector<std::string> args;         // its arguments
  int rows = 25, cols = 80;
  // Run the program in a process group of its own in the foreground, under a parent in the same
  // session, as a job-control shell does; only then do stop signals stop it.
  bool job_control = false;
};
inline Options in_dir(std::string cwd) {
  Options o;
  o.cwd = std::move(cwd);
  return o;
}

// A colour as the emulator holds it: an ANSI index 0..15, or -1 for the terminal's default colour.
struct CellInfo {
  std::string text;  // the glyph in UTF-8 (" " for an empty cell)
  int fg = -1, bg = -1;
  bool blink = false;
};

// CPU seconds of a process: utime + stime from /proc/<pid>/stat (clock ticks), and the scheduler's
// nanosecond figure from /proc/<pid>/schedstat where the kernel keeps it; -1 where not known.
struct CpuTime {
  double stat_seconds = -1;
  double sched_seconds = -1;
};
CpuTime cpu_time(pid_t pid);

class Terminal {
 public:
  explicit Terminal(const Options& options);
  ~Terminal();  // ends the program if it still runs
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void send(std::string_view bytes);
  // Changes the pseudo-terminal's size; the program gets SIGWINCH.
  void resize(int rows, int cols);

  // The screen; rows and columns are 1-based.
  std::string row(int r) const;  // all columns, UTF-8, trailing blanks kept
  std::string text(int r, int c, int n) const;
  CellInfo cell(int r, int c) const;
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  std::string dump() const;  // every row numbered, for failure messages

  // Pumps the program's output until pred holds (true) or the deadline passes (false).
  bool wait_until(const std::function<bool()>& pred, double timeout_seconds = 20);
  // Waits until the text stands in row r (from column c when given), or in any row.
  bool wait_for_text(int r, std::string_view text, double timeout_seconds = 20);
  bool wait_for_text_at(int r, int c, std::string_view text, double timeout_seconds = 20);
  bool wait_for_text(std::string_view text, double timeout_seconds = 20);
  // Pumps output until the program has ended; its waitpid status, nullopt after the deadline.
  std::optional<int> wait_exit(double timeout_seconds = 20);

  // Row r as the screen stood after the first `bytes` bytes of output: a picture the program showed
  // and replaced before any wait could look at it.
  std::string replay_row(std::size_t bytes, int r) const;
  // The terminal's line discipline echoes and edits lines, as a shell leaves it (not raw mode).
  bool cooked() const;

  pid_t pid() const { return pid_; }  // the program (signals go here)
  bool running() const { return !status_; }
  std::size_t bytes_received() const { return bytes_received_; }
  // Everything the program wrote, raw (for checks on the byte stream itself).
  const std::string& output() const { return output_; }

 private:
  // Reads what is there, waiting up to timeout_seconds for the first bytes. Returns whether any came.
  bool pump(double timeout_seconds);
  void reap();

  int master_ = -1;
  pid_t pid_ = -1;
  pid_t child_ = -1;  // what forkpty started: the program, or its job-control parent
  std::optional<int> status_;
  bool eof_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_, cols_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  std::size_t bytes_received_ = 0;
  std::string output_;

  friend struct TerminalCallbacks;
};

}  // namespace e2e
