/*
 * Elapsed time comes from the monotonic clock, so setting the host's date cannot disturb it, and
 * starting a program just returns ENOSYS.
 */
#include "console/screen/no_terminal.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include "console/system.h"

namespace console {

double NoTerminalBackend::seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::tm NoTerminalBackend::local_time() {
  return system::local_time_of(std::time(nullptr));
}

int NoTerminalBackend::exec_program(const std::string&) {
  return ENOSYS;
}

}  // namespace console
