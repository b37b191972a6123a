// The file services on what only POSIX systems have: DOS drive C: as the working directory, names
// that differ in case only, a 64-bit long, a symbolic link, the full device, a read-only mount in a
// child process of its own (or the owner's permission bits when not root), and the lock taken on the
// directory itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <optional>

#include "console/files/host_io.h"
#include "files_fixture.h"

using files_test::FilesTest;
using test_support::error_of;
namespace fs = std::filesystem;

namespace {

// Runs op where the working directory cannot be written: a read-only bind mount in a private mount
// name space of a child process (root is not stopped by permission bits), or the permission bits
// when not root. Gives the error number, or nothing when neither can be arranged here.
std::optional<int> error_where_read_only(const fs::path& root, const std::function<void()>& op) {
  if (geteuid() != 0) {
    const auto no_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    for (const auto& e : fs::directory_iterator(root))
      fs::permissions(e.path(), no_write, fs::perm_options::remove);
    fs::permissions(root, no_write, fs::perm_options::remove);
    int n = error_of(op);
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::add);
    for (const auto& e : fs::directory_iterator(root))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    return n;
  }
  pid_t child = fork();
  if (child == 0) {
    std::string dir = root.string();
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
        chdir(dir.c_str()) != 0)
      _exit(255);
    _exit(error_of(op));
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return std::nullopt;
  return WEXITSTATUS(status);
}

// DOS drive C: is the working directory (on Windows it is the machine's drive C:), and names are
// matched without regard to case where two may differ in case only (one file on Windows).
TEST_F(FilesTest, MapPathMatchesNamesWithoutRegardToCase) {
  fs::create_directories("Vlr/Aircraft");
  put("Vlr/Aircraft/aircraft.dat", "");
  fs::create_directory("data");
  fs::create_directory("DATA");
  put("plain", "");
  struct Case {
    std::string dos, host;
  };
  const Case cases[] = {
      {"C:\\VLR\\AIRCRAFT\\AIRCRAFT.DAT", "Vlr/Aircraft/aircraft.dat"},
      {"c:/vlr/aircraft/RECORD.IDX", "Vlr/Aircraft/RECORD.IDX"},  // missing last name kept as given
      {"VLR\\AIRCRAFT\\", "Vlr/Aircraft"},
      {"\\VLR\\\\AIRCRAFT", "Vlr/Aircraft"},
      {"C:", "."},
      {"", "."},
      {"data\\X", "data/X"},  // an exact match wins over another spelling
      {"DATA\\X", "DATA/X"},
      {"Data\\X", "DATA/X"},  // of two spellings, always the same one
      {".\\VLR", "Vlr"},
      {"VLR\\..\\PLAIN", "Vlr/../plain"},
      {root_.string() + "/VLR/AIRCRAFT/AIRCRAFT.DAT", root_.string() + "/Vlr/Aircraft/aircraft.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(console::map_path(c.dos), c.host);
  }
}

TEST_F(FilesTest, OpenFindsAnExistingFileInAnotherCase) {
  fs::create_directory("air");
  put("air/aircraft.dat", "AB");
  auto f = console::open_record_file("C:\\AIR\\AIRCRAFT.DAT", 2);
  set_field_list(f, {2});
  read_record(f, 1);
  EXPECT_EQ(field_text(f, 1), "AB");
  close_file(f);
  EXPECT_FALSE(fs::exists("air/AIRCRAFT.DAT"));
}

TEST_F(FilesTest, DriveCIsTheWorkingDirectory) {
  put("PARM.OVL", "x");
  fs::create_directory("db");
  put("db/A.IDX", "x");
  EXPECT_TRUE(console::file_exists("c:\\parm.ovl"));
  console::delete_files("C:\\DB\\*.IDX");
  EXPECT_TRUE(fs::is_empty("db"));
}

// A long has 64 bits here: a record number can lie past the largest position of a file (on Windows
// a long has 32 bits, and every positive one has a position).
TEST_F(FilesTest, ARecordPastTheLargestPositionIsABadRecordNumber) {
  put("RECORD.IDX", "ABCD");
  auto f = console::open_record_file("RECORD.IDX", 2);
  set_field_list(f, {2});
  EXPECT_EQ(error_of([&] { read_record(f, LONG_MAX); }), console::err::bad_record_number);
  EXPECT_EQ(error_of([&] { write_record(f, LONG_MAX); }), console::err::bad_record_number);
  close_file(f);
  EXPECT_EQ(get("RECORD.IDX"), "ABCD");
}

// A link to a file that is not there yet creates the file it names.
TEST_F(FilesTest, OpenCreatesTheMissingFileALinkNames) {
  fs::create_directory("Db");
  fs::create_symlink("target.dat", "Db/A.IDX");
  auto f = console::open_record_file("DB\\A.IDX", 2);
  close_file(f);
  EXPECT_TRUE(fs::is_regular_file("Db/target.dat"));
}

TEST_F(FilesTest, FullDiskRaises61) {
  fs::create_symlink("/dev/full", "AIRCRAFT.DAT");
  auto f = console::open_record_file("AIRCRAFT.DAT", 236);
  set_field_list(f, {236});
  set_field(f, 1, "X");
  EXPECT_EQ(error_of([&] { write_record(f, 1); }), console::err::disk_full);
  EXPECT_EQ(error_of([] { console::write_items("AIRCRAFT.DAT", {std::string("X")}); }),
            console::err::disk_full);
}

TEST_F(FilesTest, ReadOnlyDiskRaises70) {
  put("RECORD.IDX", "AB");
  auto open_existing = error_where_read_only(root_, [] { console::open_record_file("RECORD.IDX", 2); });
  if (!open_existing) GTEST_SKIP() << "neither a read-only mount nor permission bits can be used here";
  EXPECT_EQ(*open_existing, console::err::permission_denied);
  EXPECT_EQ(error_where_read_only(root_, [] { console::open_record_file("A.IDX", 2); }),
            console::err::permission_denied);
  EXPECT_EQ(error_where_read_only(root_, [] { console::write_items("PARM.OVL", {std::string("X")}); }),
            console::err::permission_denied);
  // A read-only disk refuses the deletion as a write-protected one; permission bits as access.
  EXPECT_EQ(error_where_read_only(root_, [] { console::delete_files("*.IDX"); }),
            geteuid() == 0 ? console::err::permission_denied : console::err::path_file_access);
  EXPECT_EQ(get("RECORD.IDX"), "AB");
}

// Whether another open of the lock file could take the data base lock's region now: the way the
// Windows build's lock (which wine takes with fcntl on the host's file) meets this one.
bool region_free(const char* lock_file) {
  const int fd = open(lock_file, O_RDWR);
  if (fd < 0) return false;
  struct flock region{};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(console::lock_region_start);
  region.l_len = 1;
  const bool free = fcntl(fd, F_OFD_GETLK, &region) == 0 && region.l_type == F_UNLCK;
  close(fd);
  return free;
}

TEST_F(FilesTest, DirectoryLockHoldsTheLockFilesRegionAndTheEarlierVersionsFlock) {
  fs::create_directory("db");
  int other = open("db", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  {
    console::DirectoryLock lock("C:\\DB\\");
    EXPECT_TRUE(lock.held());
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "an earlier version's flock waits";
    EXPECT_FALSE(region_free("db/VELAIR.LCK"));
  }
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(region_free("db/VELAIR.LCK"));
  flock(other, LOCK_UN);

  // Taken again while held (another spelling of the same directory), it neither waits for itself nor
  // lets go before the outer lock does.
  {
    console::DirectoryLock outer("db");
    { console::DirectoryLock inner("C:\\DB"); }
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(region_free("db/VELAIR.LCK"));
  }
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(region_free("db/VELAIR.LCK"));
  close(other);
  EXPECT_EQ(fs::directory_iterator("db")->path().filename(), "VELAIR.LCK") << "the lock file alone";
  EXPECT_EQ(error_of([] { console::DirectoryLock lock("C:\\NOPE\\"); }), console::err::path_not_found);
}

// A reader where the lock file cannot be made reads without the lock, after saying so; a writer
// there is refused as its writes would be.
TEST_F(FilesTest, WhereNoLockFileCanBeMadeAReaderGoesOnUnlocked) {
  fs::create_directory("db");
  static std::string said;
  console::set_lock_notices({nullptr, [](std::string_view dir) { said += std::string(dir) + ";"; }});
  const std::optional<int> reader = error_where_read_only(root_, [] {
    said.clear();
    console::DirectoryLock lock("db/", console::LockUse::reader);
    if (lock.held() || said != "db/;") console::report_error(1);
  });
  if (!reader) GTEST_SKIP() << "neither a read-only mount nor permission bits can be used here";
  EXPECT_EQ(*reader, 0);
  EXPECT_EQ(error_where_read_only(root_, [] { console::DirectoryLock lock("db/"); }),
            console::err::permission_denied);
  console::set_lock_notices({});
  EXPECT_TRUE(fs::is_empty("db"));
}

}  // namespace
