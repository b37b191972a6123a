/*
 * Drives FilePrinter against real paths in the fixture's temporary directory. Bytes must land
 * unaltered and in order in a missing file and in an existing one; a directory must be refused
 * with a console error, which the fixture's error_of turns into a number.
 */
#include "console/printer/printer_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "printer_file_fixture.h"

namespace fs = std::filesystem;
using console::FilePrinter;
using printer_file_test::PrinterFileTest;

namespace {

TEST_F(PrinterFileTest, PlainFileIsCreatedAndAppendedTo) {
  FilePrinter fresh(path_);
  EXPECT_TRUE(fresh.ready());
  fresh.send("AB");
  EXPECT_EQ(contents(), "AB");

  // Truncating drops the AB sent above, so the OLD at the front proves that the second printer
  // appends.
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << "OLD";
  FilePrinter p(path_);
  EXPECT_TRUE(p.ready());
  p.send("AB");
  p.send("CD\r\n\f");
  EXPECT_EQ(contents(), "OLDABCD\r\n\f");
  // A file moved away between reports is created afresh, not written into the moved one.
  fs::rename(path_, root_ / "moved");
  p.send("NEW");
  EXPECT_EQ(contents(), "NEW");
}

TEST_F(PrinterFileTest, ADirectoryIsNotReady) {
  fs::create_directory(path_);
  FilePrinter dir(path_);
  EXPECT_FALSE(dir.ready());
  EXPECT_EQ(error_of(dir, "X"), console::err::device_unavailable);
}

}  // namespace
