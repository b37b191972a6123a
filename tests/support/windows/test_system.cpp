/*
 * Answers the tests' questions about the system for Windows, with one system call and two fixed
 * texts.
 */
#include "test_system.h"

#include <windows.h>

namespace test_support {

int open_descriptors() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return static_cast<int>(n);
}

bool is_lock_file(std::string_view name) {
  return name == "VELAIR.LCK";
}

std::string_view no_terminal_message() {
  return "standard input and output must be a console";
}

}  // namespace test_support
