// DOS paths on Windows: a drive letter is the machine's drive, so C:\VLR\AIRCRAFT\ is that folder of
// drive C:, a drive that is not there is "disk not ready", a path without a drive is the working
// directory's, a rooted one without a drive is on the working directory's drive, and a verbatim
// one (\\?\C:\...) is a drive's path too.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "console/error.h"
#include "console/files/dos_files.h"
#include "error_of.h"
#include "support/windows/drives.h"
#include "test_system.h"

namespace fs = std::filesystem;
using test_support::error_of;

namespace {

class WindowsPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    root_ = fs::absolute(test_support::make_temp_dir("dos_paths"));
    fs::create_directories(root_ / "Vlr" / "Aircraft");
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Writes one two-byte record through the DOS path and closes the file.
  static void write_through(const std::string& dos) {
    console::RecordFile f = console::open_record_file(dos, 2);
    console::set_field_list(f, {2});
    console::set_field(f, 1, "AB");
    console::write_record(f, 1);
    console::close_file(f);
  }

  // The root folder as DOS writes it: drive letter, backslashes, capitals.
  std::string dos_root() const {
    std::string s = root_.string();
    for (char& c : s) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  fs::path old_cwd_, root_;
};

TEST_F(WindowsPathsTest, ADriveLetterIsTheMachinesDrive) {
  ASSERT_GE(root_.string().size(), 3u);
  ASSERT_EQ(root_.string()[1], ':');
  const std::string file = dos_root() + "\\VLR\\AIRCRAFT\\AIRCRAFT.DAT";
  EXPECT_TRUE(
      fs::equivalent(console::map_path(dos_root() + "\\VLR\\AIRCRAFT\\"), root_ / "Vlr" / "Aircraft"));
  write_through(file);
  EXPECT_EQ(fs::file_size(root_ / "Vlr" / "Aircraft" / "AIRCRAFT.DAT"), 2u);
  EXPECT_TRUE(console::file_exists(file));
}

TEST_F(WindowsPathsTest, PathsWithoutADriveAreTheWorkingDirectorysAndItsDrives) {
  write_through("VLR\\AIRCRAFT\\RECORD.IDX");
  EXPECT_EQ(fs::file_size(root_ / "Vlr" / "Aircraft" / "RECORD.IDX"), 2u);
  // Rooted without a drive: on the working directory's drive.
  const std::string rooted = dos_root().substr(2) + "\\VLR\\AIRCRAFT\\A.IDX";
  write_through(rooted);
  EXPECT_EQ(fs::file_size(root_ / "Vlr" / "Aircraft" / "A.IDX"), 2u);
}

// The verbatim form's root is \\?\C:\ as a whole; the folders below it are matched as on the drive.
// Windows takes such a path as it stands: a "/" the mapping joins with must not reach it.
TEST_F(WindowsPathsTest, AVerbatimPathIsTheDrivesPath) {
  const std::string verbatim = "\\\\?\\" + dos_root();
  write_through(verbatim + "\\VLR\\AIRCRAFT\\A.IDX");
  EXPECT_EQ(fs::file_size(root_ / "Vlr" / "Aircraft" / "A.IDX"), 2u);
  EXPECT_TRUE(console::file_exists(verbatim + "\\vlr\\aircraft\\a.idx"));
  EXPECT_EQ(error_of([&] { console::open_record_file(verbatim + "\\NOPE\\AIRCRAFT.DAT", 236); }),
            console::err::path_not_found);
}

TEST_F(WindowsPathsTest, ADriveThatIsNotThereIsDiskNotReady) {
  const char missing = test_support::missing_drive();
  ASSERT_NE(missing, 0) << "every drive letter is taken";
  const std::string path = std::string(1, missing) + ":\\VLR\\AIRCRAFT\\AIRCRAFT.DAT";
  EXPECT_EQ(error_of([&] { console::map_path(path); }), console::err::disk_not_ready);
  EXPECT_EQ(error_of([&] { console::open_record_file(path, 236); }), console::err::disk_not_ready);
  EXPECT_FALSE(console::file_exists(path));
  // A folder missing on a drive that is there is "path not found", as on DOS.
  EXPECT_EQ(error_of([&] { console::open_record_file(dos_root() + "\\NOPE\\AIRCRAFT.DAT", 236); }),
            console::err::path_not_found);
}

}  // namespace
