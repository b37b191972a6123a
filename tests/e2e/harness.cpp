/*
 * Runs a program in a pseudo-terminal and feeds its output to a libvterm emulator, so a test can
 * type keys and look at the resulting screen. Output comes in through pump, which keeps the raw
 * bytes in output_ and hands the same bytes to the emulator that cell and row read. Nothing is
 * read in the background: the screen moves on while a wait runs or send needs room. reap stores
 * the exit status, which ends the waits and tells the destructor there is nothing left to kill.
 * Helpers for scratch files and CPU times stand beside it.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// The steady clock keeps a deadline right even when the system's time of day is changed during a
// wait.
double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Packs a code point into one to four bytes, the lead byte telling the length and each later byte
// carrying six bits. For 0xE9, cp >> 6 is 3 and the low six bits are 0x29, which gives C3 A9.
std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xc0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xe0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    s += static_cast<char>(0xf0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  }
  return s;
}

int colour_index(const VTermColor& c) {
  // The default flags are tested first because libvterm keeps them beside the colour's type: a
  // default colour also counts as indexed or RGB and would come out as a number or -2.
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // an RGB colour: the program never sends one
}

}  // namespace

// libvterm takes plain C function pointers, so these are static and get their Terminal back
// through the user pointer; Terminal names this struct a friend so that they can reach its private
// fields.
struct TerminalCallbacks {
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* t = static_cast<Terminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible_ = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) t->alt_screen_ = val->boolean != 0;
    return 1;
  }
  // Answers the terminal gives (device status and the like) go back to the program.
  static void output(const char* s, std::size_t len, void* user) {
    auto* t = static_cast<Terminal*>(user);
    // master_ is still -1 while the constructor sets up the emulator, before the pseudo-terminal
    // exists.
    if (t->master_ >= 0) {
      [[maybe_unused]] ssize_t r = ::write(t->master_, s, len);
    }
  }
};

namespace {
// The slots go by position, the fourth being the property change; events with a null slot are not
// reported. libvterm keeps the pointer, so the table must outlive every Terminal.
VTermScreenCallbacks screen_callbacks = {nullptr, nullptr, nullptr, &TerminalCallbacks::settermprop,
                                         nullptr, nullptr, nullptr, nullptr};
}

// ---- files ----

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "velair-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so templ must be a writable string and holds the real name
  // only after the call.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // With an error_code remove_all reports a failed removal there instead of throwing out of a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Any failure to open gives nullopt, while an empty file gives an empty string.
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string keys::f(int n) {
  static const char* const seq[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
                                    "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
  // Checked before the table is indexed: f(1) takes seq[0] and f(12) takes seq[11].
  if (n < 1 || n > 12) throw std::out_of_range("no such function key");
  return seq[n - 1];
}

CpuTime cpu_time(pid_t pid) {
  CpuTime t;
  const std::string dir = "/proc/" + std::to_string(pid);
  if (auto stat = read_file(dir + "/stat")) {
    // Fields after the ")" that ends the command name: state is field 3, utime 14, stime 15.
    std::size_t pos = stat->rfind(')');
    std::vector<std::string> fields;
    std::string cur;
    // Skipping ") " makes the state fields[0], so field N lands at index N - 3: utime is
    // fields[11] and stime fields[12]. The search is for the last ")" because a command name may
    // itself contain one. Without any ")" the loop does not run and stat_seconds stays -1.
    for (std::size_t i = pos == std::string::npos ? stat->size() : pos + 2; i < stat->size(); ++i) {
      if ((*stat)[i] == ' ') {
        fields.push_back(cur);
        cur.clear();
      } else {
        cur += (*stat)[i];
      }
    }
    if (fields.size() > 12) {
      const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
      // Clock ticks become seconds: 250 and 50 ticks at 100 a second give 3.0.
      t.stat_seconds = (std::stod(fields[11]) + std::stod(fields[12])) / hz;
    }
  }
  if (auto sched = read_file(dir + "/schedstat")) {
    try {
      // stod stops at the first blank, so just the leading figure is taken, the nanoseconds spent
      // on a CPU. An empty file makes it throw, and sched_seconds stays -1.
      t.sched_seconds = std::stod(*sched) / 1e9;
    } catch (const std::exception&) {
    }
  }
  return t;
}

// ---- the terminal ----

Terminal::Terminal(const Options& o) : rows_(o.rows), cols_(o.cols) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
  // Without this the screen layer has no second buffer for a program that switches to the
  // alternate screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // The size goes in with forkpty, so the program finds the right one at its first look and needs
  // no resize.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  int report[2] = {-1, -1};  // the job-control parent tells the program's pid through it
  if (o.job_control && ::pipe(report) != 0) throw std::runtime_error("pipe failed");
  child_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (child_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (child_ == 0) {
    const rlimit no_core{0, 0};  // crash tests leave no core files
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (::chdir(o.cwd.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    // The program never reaches the machine's own spooler: a test that wants one names its own.
    ::setenv("CUPS_SERVER", "/nonexistent/velair-tests-have-no-spooler", 1);
    for (const char* v : {"LPDEST", "PRINTER", "VELAIR_PRINTER"}) ::unsetenv(v);
    // Tests wait for a listing's end, not at a pace a person reads; the tests of the pace set it.
    ::setenv("VELAIR_LIST_RATE", "0", 1);
    // Applied after the defaults above, so a test can override them: "VELAIR_LIST_RATE" alone
    // removes the variable set to 0 just before. The split is at the first "=", so "A=b=c" sets A
    // to "b=c".
    for (const std::string& e : o.env) {
      const auto eq = e.find('=');
      if (eq == std::string::npos)
        ::unsetenv(e.c_str());
      else
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> arguments{const_cast<char*>(o.program.c_str())};
    for (const std::string& a : o.args) arguments.push_back(const_cast<char*>(a.c_str()));
    arguments.push_back(nullptr);
    char** argv = arguments.data();
    if (!o.job_control) {
      ::execv(o.program.c_str(), argv);
      ::_exit(127);
    }
    // The job-control parent: the program in its own foreground process group.
    ::close(report[0]);
    ::signal(SIGTTOU, SIG_IGN);
    // Parent and child both set the process group and the foreground, so the order in which they
    // run does not matter. SIGTTOU is ignored meanwhile because tcsetpgrp from a background group
    // raises it; the child restores the default, since an ignored signal stays ignored across
    // exec.
    const pid_t job = ::fork();
    if (job == 0) {
      ::close(report[1]);
      ::setpgid(0, 0);
      ::tcsetpgrp(0, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      ::execv(o.program.c_str(), argv);
      ::_exit(127);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(0, job);
    // Sent after the group and the foreground are set, so the constructor does not return before
    // the job is in place.
    [[maybe_unused]] ssize_t w = ::write(report[1], &job, sizeof job);
    ::close(report[1]);
    int st = 0;
    // WUNTRACED makes waitpid return for a stop too; the loop then goes on waiting, so a stopped
    // program does not end its parent.
    while (::waitpid(job, &st, WUNTRACED) == job && WIFSTOPPED(st)) {
    }
    // End the same way the program did.
    if (WIFSIGNALED(st)) {
      ::signal(WTERMSIG(st), SIG_DFL);
      ::kill(::getpid(), WTERMSIG(st));
    }
    ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 125);
  }
  pid_ = child_;
  if (o.job_control) {
    ::close(report[1]);
    // This process has closed its write end, so if the parent dies before reporting, the read ends
    // instead of blocking and job stays -1. A failed fork there also arrives as -1.
    pid_t job = -1;
    if (::read(report[0], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) job = -1;
    ::close(report[0]);
    if (job <= 0) throw std::runtime_error("the job-control parent did not start the program");
    pid_ = job;
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

Terminal::~Terminal() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so no
  // signal is sent. The kill goes to the program but the wait is for child_, since a job-control
  // parent ends by itself after its program.
  if (!status_ && child_ > 0) {
    ::kill(pid_, SIGKILL);
    ::kill(pid_, SIGCONT);
    int st = 0;
    ::waitpid(child_, &st, 0);
  }
  if (master_ >= 0) ::close(master_);
  // This frees screen_ as well, which belongs to vt_.
  if (vt_) vterm_free(vt_);
}

void Terminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(master_, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      // The terminal's input queue is full. Pumping here avoids a deadlock in which the program
      // blocks on its output while this side waits for it to read.
      if (errno == EAGAIN) {
        pump(0.01);  // the program reads as we drain its output
        continue;
      }
      throw std::runtime_error(std::string("write to the terminal: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
}

void Terminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator changes size before the kernel signals the program, so the redraw that follows
  // meets a screen of the new size.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

bool Terminal::pump(double timeout_seconds) {
  if (eof_) {
    reap();
    return false;
  }
  pollfd pfd{master_, POLLIN, 0};
  // The extra millisecond rounds up: 0.0004 s would otherwise become 0 and make the caller's loop
  // spin.
  const int ms = timeout_seconds <= 0 ? 0 : static_cast<int>(timeout_seconds * 1000) + 1;
  if (::poll(&pfd, 1, ms) <= 0) {
    reap();
    return false;
  }
  bool got = false;
  char buf[8192];
  // Reads until the queue is empty, which the non-blocking master reports as EAGAIN, so a
  // predicate sees the latest screen and not one cut at a buffer's end.
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      got = true;
      bytes_received_ += static_cast<std::size_t>(n);
      output_.append(buf, static_cast<std::size_t>(n));
      vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno != EAGAIN)) eof_ = true;  // EIO: the program closed the terminal
    break;
  }
  vterm_screen_flush_damage(screen_);
  reap();
  return got;
}

void Terminal::reap() {
  // waitpid yields an exit status once, so it is kept here and not asked for again. It is the raw
  // status, to be taken apart with WIFEXITED and its kin.
  if (status_ || child_ <= 0) return;
  int st = 0;
  if (::waitpid(child_, &st, WNOHANG) == child_) status_ = st;
}

bool Terminal::wait_until(const std::function<bool()>& pred, double timeout_seconds) {
  const double deadline = now_seconds() + timeout_seconds;
  for (;;) {
    // Tested before any reading, so a condition that already holds succeeds even with a timeout of
    // 0.
    if (pred()) return true;
    const double left = deadline - now_seconds();
    if (left <= 0) return false;
    // After the end of the program's output only its exit can change anything: poll it slowly.
    if (!pump(std::min(left, 0.05)) && eof_ && status_) return pred();
  }
}

bool Terminal::wait_for_text(int r, std::string_view text, double timeout_seconds) {
  return wait_until([&] { return row(r).find(text) != std::string::npos; }, timeout_seconds);
}

bool Terminal::wait_for_text_at(int r, int c, std::string_view text, double timeout_seconds) {
  // Cell by cell from column c: a glyph may take more than one byte.
  auto from_column = [&] {
    std::string got;
    // Stops once enough bytes are gathered: "é1" is three bytes but two cells. Running into the
    // right edge leaves got too short, so it does not match.
    for (int col = c; col <= cols_ && got.size() < text.size(); ++col) got += cell(r, col).text;
    return got == text;
  };
  return wait_until(from_column, timeout_seconds);
}

bool Terminal::wait_for_text(std::string_view text, double timeout_seconds) {
  return wait_until(
      [&] {
        // Each row is searched by itself, so text that wraps onto the next row is not found.
        for (int r = 1; r <= rows_; ++r)
          if (row(r).find(text) != std::string::npos) return true;
        return false;
      },
      timeout_seconds);
}

std::optional<int> Terminal::wait_exit(double timeout_seconds) {
  wait_until([&] { return status_.has_value(); }, timeout_seconds);
  return status_;
}

CellInfo Terminal::cell(int r, int c) const {
  VTermScreenCell vc{};
  CellInfo info;
  // libvterm counts from 0, hence the - 1. A position off the screen gives an empty text, unlike a
  // blank cell, which gives " ".
  if (!vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &vc)) return info;
  info.text.clear();
  // A cell holds a base character and any combining marks, ended by a zero unless the array is
  // full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) info.text += utf8(vc.chars[i]);
  if (info.text.empty()) info.text = " ";
  info.fg = colour_index(vc.fg);
  info.bg = colour_index(vc.bg);
  info.blink = vc.attrs.blink != 0;
  return info;
}

std::string Terminal::row(int r) const {
  std::string s;
  for (int c = 1; c <= cols_; ++c) s += cell(r, c).text;
  return s;
}

std::string Terminal::text(int r, int c, int n) const {
  std::string s;
  // n counts columns, not bytes, and the right edge cuts it: text(2, 78, 5) on 80 columns gives
  // three cells.
  for (int col = c; col < c + n && col <= cols_; ++col) s += cell(r, col).text;
  return s;
}

int Terminal::cursor_row() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.row + 1;
}

int Terminal::cursor_col() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.col + 1;
}

std::string Terminal::replay_row(std::size_t bytes, int r) const {
  // A second emulator leaves the live screen alone, and with no output callback it does not answer
  // the program's old queries again. It takes the present rows_ and cols_. A count from
  // bytes_received() marks a point in output_, and a larger one is cut to its end.
  VTerm* vt = vterm_new(rows_, cols_);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, output_.data(), std::min(bytes, output_.size()));
  vterm_screen_flush_damage(screen);
  std::string s;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell vc{};
    vterm_screen_get_cell(screen, VTermPos{r - 1, c}, &vc);
    std::string g;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) g += utf8(vc.chars[i]);
    s += g.empty() ? " " : g;
  }
  vterm_free(vt);
  return s;
}

bool Terminal::cooked() const {
  termios t{};
  // On Linux the master side reports the settings of the terminal the program uses, so they can be
  // read from here.
  if (::tcgetattr(master_, &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

std::string Terminal::dump() const {
  std::string s = "\n---- screen (cursor " + std::to_string(cursor_row()) + "," +
                  std::to_string(cursor_col()) + (cursor_visible_ ? " shown" : " hidden") + ") ----\n";
  for (int r = 1; r <= rows_; ++r) {
    std::string line = row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Numbers below 10 get a leading blank, so the rows line up under each other.
    s += (r < 10 ? " " : "") + std::to_string(r) + "|" + line + "\n";
  }
  return s;
}

}  // namespace e2e
