/*
 * Blocks SIGPIPE on the calling thread and, before putting the old mask back, consumes one raised
 * meanwhile, unless one was already pending at the start.
 */
#include "console/posix/pipe_signal.h"

#include <pthread.h>
#include <time.h>

namespace console {

PipeSignalGuard::PipeSignalGuard() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set_, &old_);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
}

PipeSignalGuard::~PipeSignalGuard() {
  if (!was_pending_) {
    timespec zero{};
    while (sigtimedwait(&set_, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace console
