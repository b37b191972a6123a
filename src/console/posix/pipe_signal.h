#pragma once
// Holds SIGPIPE blocked while output goes to a pipe or a socket, so that a reader that goes away
// shows up as EPIPE on the write instead of ending the program, whatever the process does with the
// signal. A SIGPIPE raised meanwhile is taken back before the mask is restored.
#include <signal.h>

namespace console {

class PipeSignalGuard {
 public:
  PipeSignalGuard();
  ~PipeSignalGuard();
  PipeSignalGuard(const PipeSignalGuard&) = delete;
  PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

 private:
  sigset_t set_{}, old_{};
  bool was_pending_ = false;
};

}  // namespace console
