#pragma once
// The printer as a host file: LPT1.PRN in the working directory. It may be a plain file (created when
// missing, appended to), a FIFO read by a print command, or a link to a device.
//
// A FIFO stays open from the first successful open until it fails or the printer is destroyed: closing
// it between items would hand the reader an end of file in the middle of a report. Other kinds are
// opened for each item, so a plain file that is moved away between reports is created afresh.
#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

class FilePrinter : public Printer {
 public:
  // timeout_seconds: how long a send waits for a reader that takes nothing before it reports the
  // device time-out.
  explicit FilePrinter(std::string host_path, double timeout_seconds = 10.0);
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  // Present and able to take output now: it opens for appending without blocking and, for a FIFO, a
  // reader is there and the pipe is not full. Never raises, never waits.
  bool ready() override;
  // Writes all bytes or raises 68 (no reader, not openable), 27 (no space), 24 (time-out) or 25.
  void send(std::string_view bytes) override;

 private:
  int open_now(int& error);  // a new descriptor, or -1 with the errno in error
  void drop();               // closes the kept descriptor

  std::string path_;
  double timeout_;
  int fd_ = -1;  // the kept FIFO, when open
};

}  // namespace console
