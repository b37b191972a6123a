// The choice of the process's host file system, shared by every system.
#include "console/files/host_io.h"

namespace console {

HostIo* set_host_io(HostIo* io) {
  HostIo* previous = detail::current_host_io;
  detail::current_host_io = io ? io : &system_host_io();
  return previous;
}

}  // namespace console
