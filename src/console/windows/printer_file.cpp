// The printer as a host file on Windows: a plain file (or a device such as a port, named as the
// user chose it), opened for appending for each item so that a file moved away between reports is
// made afresh. Windows has no FIFOs: nothing is kept open between items.
#include "console/printer/printer_file.h"

#include <cerrno>
#include <utility>

#include "console/error.h"
#include "console/files/host_io.h"

namespace console {

namespace {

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
  const int fd = host_io().open(path_, O_WRONLY | O_APPEND | O_CREAT, 0666);
  error = fd < 0 ? -fd : 0;
  return fd;
}

void FilePrinter::drop() {
  if (fd_ >= 0) host_io().close(fd_);
  fd_ = -1;
}

bool FilePrinter::ready() {
  int error;
  const int fd = open_now(error);
  if (fd < 0) return false;
  host_io().close(fd);
  return true;
}

void FilePrinter::send(std::string_view bytes) {
  int error;
  const int fd = open_now(error);
  if (fd < 0) report_error(error == ENOSPC || error == EDQUOT ? err::out_of_paper : err::device_unavailable);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int64_t n = host_io().write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      host_io().close(fd);
      raise_send_error(n < 0 ? static_cast<int>(-n) : ENOSPC);
    }
    done += static_cast<std::size_t>(n);
  }
  if (const int r = host_io().close(fd); r < 0) raise_send_error(-r);
}

}  // namespace console
