/*
 * Answers the tests' questions from Linux's /proc and from fixed strings.
 */
#include "test_system.h"

#include <filesystem>

namespace test_support {

int open_descriptors() {
  int n = 0;
  // The listing's own descriptor is counted too, one extra in each count.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

bool is_lock_file(std::string_view name) {
  return name == "VELAIR.LCK";
}

std::string_view no_terminal_message() {
  return "standard input and output must be a terminal";
}

}  // namespace test_support
