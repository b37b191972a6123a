/*
 * Makes a temporary directory by trying random names until one is newly created, and throws after
 * 100 failures.
 */
#include "test_system.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace test_support {

std::string make_temp_dir(std::string_view stem) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path dir = base / (std::string(stem) + std::to_string(random() % 100000000));
    std::error_code ec;
    // False also for a name already taken, so the next attempt draws another.
    if (std::filesystem::create_directory(dir, ec)) return dir.string();
  }
  throw std::runtime_error("cannot make a temporary directory");
}

}  // namespace test_support
