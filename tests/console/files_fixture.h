#pragma once
// The file services in a fresh temporary working directory, for the tests of every system and those
// of one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "console/files/dos_files.h"
#include "support/error_of.h"
#include "support/test_system.h"

namespace files_test {

namespace fs = std::filesystem;

// Each test runs in a fresh temporary working directory, since paths without a drive (or with C:)
// are relative to it.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    root_ = test_support::make_temp_dir("files_test_");
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  static void put(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  fs::path old_cwd_, root_;
};

}  // namespace files_test
