#pragma once
// A printer file in a temporary directory, for the tests of every system and those of one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "console/error.h"
#include "console/printer/printer_choice.h"
#include "console/printer/printer_file.h"
#include "support/test_system.h"

namespace printer_file_test {

namespace fs = std::filesystem;

class PrinterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test_support::make_temp_dir("printer_test_");
    // The system's own name: LPT1 with any extension is the port itself on Windows.
    path_ = (root_ / std::string(console::printer_file_name)).string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static int error_of(console::FilePrinter& p, std::string_view bytes) {
    try {
      p.send(bytes);
    } catch (const console::Error& e) {
      return e.number;
    }
    return 0;
  }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  fs::path root_;
  std::string path_;
};

}  // namespace printer_file_test
