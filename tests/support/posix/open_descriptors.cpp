/*
 * Counts this process's open descriptors, including the one the directory iterator holds.
 */
#include <filesystem>

#include "test_system.h"

namespace test_support {

int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace test_support
