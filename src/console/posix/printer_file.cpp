/*
 * Appends printer output to a host path, which may be a regular file, a device or a FIFO. The path
 * is opened for each send and closed after it, except for a FIFO, whose descriptor stays in fd_
 * between calls so that its reader meets no end of file. Both the readiness check and the send
 * first test that kept descriptor, drop it once the reader has gone, and open the path anew. A
 * full pipe is waited for until timeout_ seconds pass without progress, and a failed write closes
 * the descriptor before the error is reported.
 */
#include "console/printer/printer_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <utility>

#include "console/error.h"
#include "console/posix/pipe_signal.h"

namespace console {

namespace {

double monotonic_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool is_fifo(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Whether a kept FIFO can take bytes now: nothing when its reader has gone.
enum class PipeState { writable, full, broken };
PipeState pipe_state(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  // Tested before POLLOUT, because a pipe whose reader has gone can show both and would pass for
  // writable.
  if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return PipeState::broken;
  return (p.revents & POLLOUT) ? PipeState::writable : PipeState::full;
}

[[noreturn]] void raise_send_error(int e) {
  switch (e) {
    case EPIPE:
    case ENXIO:
    case ENODEV:
    case EBADF:
      report_error(err::device_unavailable);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      report_error(err::out_of_paper);
    default:
      report_error(err::device_fault);
  }
}

}  // namespace

FilePrinter::FilePrinter(std::string host_path, double timeout_seconds)
    : path_(std::move(host_path)), timeout_(timeout_seconds) {}

FilePrinter::~FilePrinter() {
  drop();
}

int FilePrinter::open_now(int& error) {
  int fd;
  do {
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once with ENXIO instead of
    // waiting for one.
    fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  error = fd < 0 ? errno : 0;
  return fd;
}

void FilePrinter::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FilePrinter::ready() {
  if (fd_ >= 0) {
    PipeState s = pipe_state(fd_);
    if (s != PipeState::broken) return s == PipeState::writable;
    drop();  // the reader went away; a new one may be waiting
  }
  int error;
  int fd = open_now(error);
  if (fd < 0) return false;
  // Anything but a FIFO is ready once it opens; the check may thus create an empty file.
  if (!is_fifo(fd)) {
    ::close(fd);
    return true;
  }
  fd_ = fd;
  return pipe_state(fd_) == PipeState::writable;
}

void FilePrinter::send(std::string_view bytes) {
  if (fd_ >= 0 && pipe_state(fd_) == PipeState::broken) drop();
  int fd = fd_;
  if (fd < 0) {
    int error;
    fd = open_now(error);
    if (fd < 0)
      report_error(error == ENOSPC || error == EDQUOT ? err::out_of_paper : err::device_unavailable);
    if (is_fifo(fd)) fd_ = fd;
  }
  // A kept descriptor must be closed through drop(), which also resets fd_; any other is closed
  // directly.
  bool kept = fd == fd_;

  int failure = 0;
  bool timed_out = false;
  {
    PipeSignalGuard guard;
    std::size_t done = 0;
    double last_progress = monotonic_seconds();
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        // Each accepted piece restarts the time-out: with 5 seconds, a reader that makes room
        // every 4 never runs into it.
        last_progress = monotonic_seconds();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        failure = errno;
        break;
      }
      // The reader is not taking bytes: wait for room, up to the time-out since the last progress.
      double left = timeout_ - (monotonic_seconds() - last_progress);
      if (left <= 0) {
        timed_out = true;
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on a zero wait.
      int r = ::poll(&p, 1, static_cast<int>(std::ceil(left * 1000.0)));
      if (r < 0 && errno != EINTR) {
        failure = errno;
        break;
      }
      // POLLERR (reader gone) falls through to the next write, which reports EPIPE.
    }
  }

  if (failure != 0 || timed_out) {
    if (kept) {
      drop();
    } else {
      ::close(fd);
    }
    if (timed_out) report_error(err::device_timeout);
    raise_send_error(failure);
  }
  if (!kept) ::close(fd);
}

}  // namespace console
