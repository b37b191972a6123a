/*
 * Takes elapsed seconds from a steady clock, which changes to the wall clock do not disturb, and
 * refuses every program with a positive ENOSYS.
 */
#include "console/no_terminal.h"

#include <time.h>

#include <cerrno>
#include <chrono>

namespace console {

double NoTerminalBackend::seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::tm NoTerminalBackend::local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm out{};
  localtime_r(&now, &out);
  return out;
}

int NoTerminalBackend::exec_program(const std::string&) {
  return ENOSYS;
}

}  // namespace console
