#include "console/screen/terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "console/screen/key_decoder.h"
#include "console/screen/renderer.h"
#include "console/screen/screen_text.h"

namespace console {

namespace {

// What the signal handlers need, prepared before any of them is installed. Handlers touch only
// this, with async-signal-safe calls.
struct TerminalState {
  int in = 0, out = 1;
  termios saved{};  // the modes the terminal had
  termios raw{};
  char enter[96] = {};
  char leave[96] = {};
  volatile sig_atomic_t owned = 0;       // a TerminalBackend holds the terminal
  volatile sig_atomic_t raw_active = 0;  // raw mode and the alternate screen are in force
  volatile sig_atomic_t continued = 0;   // came back from a stop: repaint
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t speaker = 0;
  int wake[2] = {-1, -1};  // the self-pipe: handlers write a byte, the input wait polls it
  // A byte may be in the self-pipe: set before a handler writes one and when the input wait sees
  // one, so that a poll while nothing happened costs no read of the pipe.
  volatile sig_atomic_t woken = 0;
};

TerminalState g;

// Decoded keys held beyond the 15-key buffer before the terminal's input is left unread.
constexpr std::size_t key_backlog = 4096;

constexpr int handled_signals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGSEGV,  SIGBUS, SIGFPE,
                                   SIGILL,  SIGABRT, SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE};
struct sigaction previous[std::size(handled_signals)];

void write_raw(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, 100);
        continue;
      }
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void wake_up() {
  g.woken = 1;
  if (g.wake[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t r = ::write(g.wake[1], &b, 1);
  }
}

// Async-signal-safe: gives the terminal its own modes and normal screen back.
void restore_terminal() {
  if (!g.raw_active) return;
  g.raw_active = 0;
  if (g.speaker) ::ioctl(g.out, KIOCSOUND, 0);
  write_raw(g.out, g.leave, std::strlen(g.leave));
  ::tcsetattr(g.in, TCSANOW, &g.saved);
}

// Async-signal-safe: raw mode and the alternate screen again. A process in the background leaves
// the terminal alone (it would be stopped for touching it); it takes it when brought forward.
void take_terminal() {
  if (!g.owned || g.raw_active) return;
  if (::tcgetpgrp(g.in) != ::getpgrp()) return;
  ::tcsetattr(g.in, TCSANOW, &g.raw);
  write_raw(g.out, g.enter, std::strlen(g.enter));
  g.raw_active = 1;
}

void restore_at_exit() {
  restore_terminal();
}

// SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals: restore, then die of the signal.
void on_fatal_signal(int sig) {
  restore_terminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // blocked in this handler: it takes effect on return (a fault also recurs then)
}

void on_stop(int) {
  const int saved_errno = errno;
  restore_terminal();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTSTP, &sa, nullptr);
  take_terminal();
  g.continued = 1;
  wake_up();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  take_terminal();
  g.continued = 1;
  wake_up();
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  g.resized = 1;
  wake_up();
  errno = saved_errno;
}

void install_handlers() {
  for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
    const int sig = handled_signals[i];
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    switch (sig) {
      case SIGTSTP:
        sa.sa_handler = on_stop;
        break;
      case SIGCONT:
        sa.sa_handler = on_continue;
        break;
      case SIGWINCH:
        sa.sa_handler = on_resize;
        break;
      case SIGPIPE:
        sa.sa_handler = SIG_IGN;
        break;  // a closed printer pipe is an error, not death
      default:
        sa.sa_handler = on_fatal_signal;
        break;
    }
    ::sigaction(sig, &sa, &previous[i]);
  }
}

void uninstall_handlers() {
  for (std::size_t i = 0; i < std::size(handled_signals); ++i)
    ::sigaction(handled_signals[i], &previous[i], nullptr);
}

// The terminal went away (end of input, I/O error): end as a hang-up does.
[[noreturn]] void hang_up() {
  restore_terminal();
  ::signal(SIGHUP, SIG_DFL);
  ::raise(SIGHUP);
  ::_exit(129);
}

void set_sequence(char (&dest)[96], const std::string& s) {
  std::size_t n = std::min(s.size(), sizeof dest - 1);
  std::memcpy(dest, s.data(), n);
  dest[n] = 0;
}

bool terminal_size(int& rows, int& cols) {
  winsize ws{};
  if (::ioctl(g.out, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

// The notice for a small terminal on a cleared screen, its lines down to the terminal's last row (a
// line past it still moves the cursor down).
std::string small_notice(int rows, int cols) {
  const std::vector<std::string> lines = small_terminal_notice(rows, cols);
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(rows); ++i) {
    out += lines[i];
    if (i + 1 < lines.size()) out += "\r\n";
  }
  return out;
}

class PosixTerminal final : public TerminalBackend {
 public:
  // Takes the terminal on fds 0 (input) and 1 (output); both must be terminals.
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  void present(const Screen& screen) override;
  bool wait_input(std::deque<RawKey>& queue, double timeout_seconds) override;
  double seconds() override;
  void idle(std::deque<RawKey>& queue, double seconds) override;
  std::tm local_time() override;
  uint8_t lock_flags() override;
  void sound(std::deque<RawKey>& queue, int hz, double seconds) override;
  void bell() override;
  int exec_program(const std::string& host_path) override;

  void finish(const Screen& screen, bool keep_screen) override;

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
  double last_look_ = 0;  // seconds() when poll_input last asked the terminal
  bool virtual_console_ = false;  // a Linux virtual console: lock LEDs and the speaker work there
  bool speaker_ = false;          // KIOCSOUND is permitted
};

}  // namespace

PosixTerminal::PosixTerminal() {
  if (!::isatty(0) || !::isatty(1)) throw TerminalError("standard input and output must be a terminal");
  if (g.owned) throw TerminalError("the terminal is already in use");
  g.in = 0;
  g.out = 1;
  if (::tcgetattr(g.in, &g.saved) != 0)
    throw TerminalError(std::string("cannot read the terminal modes: ") + std::strerror(errno));
  g.raw = g.saved;
  g.raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  g.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  g.raw.c_cflag |= CS8;
  g.raw.c_cc[VMIN] = 1;
  g.raw.c_cc[VTIME] = 0;

  const char* term = std::getenv("TERM");
  const bool linux_console = term && std::strncmp(term, "linux", 5) == 0;
  renderer_ = Renderer(linux_console ? CursorStyle::linux_console : CursorStyle::decscusr);
  // Alternate screen, auto-wrap off, cursor hidden, normal cursor keys and keypad.
  set_sequence(g.enter, "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1l\x1b>");
  // The Linux console has no alternate screen: it is cleared instead.
  set_sequence(g.leave, std::string("\x1b[0m") + (linux_console ? "\x1b[?0c\x1b[H\x1b[2J" : "\x1b[0 q") +
                            "\x1b[?7h\x1b[?25h\x1b[?1049l");

  int kb_type = 0;
  virtual_console_ = ::ioctl(g.in, KDGKBTYPE, &kb_type) == 0;
  speaker_ = virtual_console_ && ::ioctl(g.out, KIOCSOUND, 0) == 0;
  g.speaker = speaker_;

  if (::pipe2(g.wake, O_CLOEXEC | O_NONBLOCK) != 0)
    throw TerminalError(std::string("cannot create a pipe: ") + std::strerror(errno));
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(restore_at_exit);
    at_exit_registered = true;
  }
  g.owned = 1;
  install_handlers();
  take_terminal();
  g.resized = 1;  // the first present checks the size
}

PosixTerminal::~PosixTerminal() {
  if (!finished_) finish(last_screen_, false);
  uninstall_handlers();
  ::close(g.wake[0]);
  ::close(g.wake[1]);
  g.wake[0] = g.wake[1] = -1;
}

void PosixTerminal::finish(const Screen& screen, bool keep_screen) {
  if (finished_) return;
  finished_ = true;
  g.owned = 0;
  restore_terminal();
  if (!keep_screen) return;
  const std::string out = screen_text(screen);
  write_raw(g.out, out.data(), out.size());
}

void PosixTerminal::write_out(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(g.out, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{g.out, POLLOUT, 0};
        ::poll(&pfd, 1, 100);
        continue;
      }
      if (errno == EIO) hang_up();
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

bool PosixTerminal::wait_until_large_enough() {
  bool waited = false;
  int rows = 0, cols = 0;
  while (terminal_size(rows, cols) && (rows < screen_rows || cols < screen_cols)) {
    waited = true;
    g.resized = 0;
    write_out(small_notice(rows, cols));
    // Keys typed meanwhile stay in the terminal's buffer until the screen can be shown.
    pollfd pfd{g.wake[0], POLLIN, 0};
    ::poll(&pfd, 1, -1);
    char buf[64];
    while (::read(g.wake[0], buf, sizeof buf) > 0) {
    }
    if (!g.raw_active) take_terminal();
  }
  return waited;
}

void PosixTerminal::repaint() {
  renderer_.invalidate();
  if (have_screen_ && g.raw_active) write_out(renderer_.render(last_screen_));
}

void PosixTerminal::check_events() {
  if (g.woken) {
    // Cleared before the pipe is emptied: a signal in between sets it again.
    g.woken = 0;
    char buf[64];
    while (::read(g.wake[0], buf, sizeof buf) > 0) {
    }
  }
  if (!g.raw_active) take_terminal();
  bool again = false;
  if (g.continued) {
    g.continued = 0;
    again = true;
  }
  if (g.resized) {
    g.resized = 0;
    again = true;
    if (wait_until_large_enough()) again = true;
  }
  if (again) repaint();
}

void PosixTerminal::present(const Screen& screen) {
  last_screen_ = screen;
  have_screen_ = true;
  check_events();
  if (g.raw_active) write_out(renderer_.render(screen));
}

double PosixTerminal::seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PosixTerminal::read_input(double now) {
  char buf[4096];
  ssize_t n = ::read(g.in, buf, sizeof buf);
  if (n > 0) {
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), now);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    hang_up();
  }
}

void PosixTerminal::move_keys(std::deque<RawKey>& queue) {
  // The type-ahead buffer holds 15 keys. Keys beyond it wait in the decoder, and beyond a backlog
  // of its own in the terminal's input, so a pasted or fast-typed answer loses nothing.
  while (decoder_.has_key() && queue.size() < key_buffer_size) queue.push_back(decoder_.take());
}

bool PosixTerminal::pump(std::deque<RawKey>& queue, double until, bool stop_at_key) {
  for (;;) {
    check_events();
    double now = seconds();
    // How long to block: to the deadline, to the escape timeout, not at all when a key is there.
    double wait = until < 0 ? -1 : std::max(0.0, until - now);
    if (stop_at_key && !queue.empty()) wait = 0;
    if (auto d = decoder_.pending_deadline()) {
      const double to_escape = std::max(0.0, *d - now);
      wait = wait < 0 ? to_escape : std::min(wait, to_escape);
    }
    // With a full backlog the input is left in the terminal until the program takes keys.
    const bool take_input = g.raw_active && decoder_.key_count() < key_backlog;
    pollfd fds[2] = {{g.in, POLLIN, 0}, {g.wake[0], POLLIN, 0}};
    timespec ts{};
    timespec* tsp = nullptr;
    if (wait >= 0) {
      ts.tv_sec = static_cast<time_t>(wait);
      ts.tv_nsec = static_cast<long>((wait - std::floor(wait)) * 1e9);
      tsp = &ts;
    }
    // While stopped or in the background the terminal is not ours: only the wake-up pipe counts.
    const int r = ::ppoll(take_input ? fds : fds + 1, take_input ? 2 : 1, tsp, nullptr);
    if (r > 0 && (fds[1].revents & POLLIN)) g.woken = 1;
    if (r > 0 && take_input) {
      if (fds[0].revents & POLLIN)
        read_input(seconds());
      else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
        hang_up();
    }
    now = seconds();
    decoder_.flush_pending(now);
    move_keys(queue);
    if (stop_at_key && !queue.empty()) return true;
    if (until >= 0 && now >= until) return !queue.empty();
  }
}

bool PosixTerminal::poll_input(std::deque<RawKey>& queue) {
  check_events();
  // The signal handlers' notes were read just now, so only the terminal is asked, with one poll
  // that does not wait. A listing looks between every two records: the terminal is asked at most
  // once a millisecond, later than any typist could tell, so that the looks do not cost a listing
  // as much as its rows.
  const double now = seconds();
  if (g.raw_active && decoder_.key_count() < key_backlog && now - last_look_ >= 0.001) {
    last_look_ = now;
    pollfd fd{g.in, POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0) {
      if (fd.revents & POLLIN)
        read_input(now);
      else if (fd.revents & (POLLHUP | POLLERR | POLLNVAL))
        hang_up();
    }
  }
  if (decoder_.pending_deadline()) decoder_.flush_pending(now);
  move_keys(queue);
  return !queue.empty();
}

bool PosixTerminal::wait_input(std::deque<RawKey>& queue, double timeout_seconds) {
  // A look without waiting is what a listing does between two records.
  if (timeout_seconds == 0) return poll_input(queue);
  return pump(queue, timeout_seconds < 0 ? -1 : seconds() + timeout_seconds, true);
}

void PosixTerminal::idle(std::deque<RawKey>& queue, double secs) {
  if (secs <= 0) {
    pump(queue, seconds(), false);
    return;
  }
  pump(queue, seconds() + secs, false);
}

std::tm PosixTerminal::local_time() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

uint8_t PosixTerminal::lock_flags() {
  if (!virtual_console_) return 0;
  char leds = 0;
  if (::ioctl(g.in, KDGKBLED, &leds) != 0) return 0;
  uint8_t flags = 0;
  if (leds & LED_SCR) flags |= 0x10;
  if (leds & LED_NUM) flags |= 0x20;
  if (leds & LED_CAP) flags |= 0x40;
  return flags;
}

void PosixTerminal::sound(std::deque<RawKey>& queue, int hz, double secs) {
  // The PC timer divides 1193180 Hz; out of its range the tone is silent but lasts as long.
  const bool audible = speaker_ && g.raw_active && hz >= 19 && hz <= 1193180;
  if (audible) ::ioctl(g.out, KIOCSOUND, 1193180 / hz);
  idle(queue, secs);
  if (audible) ::ioctl(g.out, KIOCSOUND, 0);
}

void PosixTerminal::bell() {
  write_out("\a");
}

int PosixTerminal::exec_program(const std::string& host_path) {
  restore_terminal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction old_pipe {};
  ::sigaction(SIGPIPE, &dfl, &old_pipe);  // an ignored signal would stay ignored in the new program
  char* argv[] = {const_cast<char*>(host_path.c_str()), nullptr};
  ::execv(host_path.c_str(), argv);
  const int e = errno;
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  take_terminal();
  repaint();
  return e;
}

std::unique_ptr<TerminalBackend> open_terminal() {
  return std::make_unique<PosixTerminal>();
}

}  // namespace console
