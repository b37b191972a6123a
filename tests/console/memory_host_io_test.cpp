/*
 * Holds the in-memory host layer to the behaviour of the real one. A table of steps runs the
 * console's file services on a base directory, first on the host and then in memory, and both the
 * outcome of each step and the tree left at the end must agree. The remaining tests cover what the
 * table does not: a limit on free space, and direct calls on descriptors, renames and locks, whose
 * failures come back as negative errno values.
 */
#include "console/memory/memory_host_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "console/files/host_io.h"
#include "support/test_system.h"

namespace fs = std::filesystem;
using console::Item;
using console::ItemKind;

namespace {

// What an operation gave: its text, or "error N" for the numbered error it raised.
std::string outcome(const std::function<std::string()>& op) {
  // Only console::Error becomes text, so an expected failure can stand in the table like any other
  // result; another exception type escapes and fails the test.
  try {
    return op();
  } catch (const console::Error& e) {
    return "error " + std::to_string(e.number);
  }
}

// The two fields, 20 + 216, fill the 236-byte record exactly. Only the first is set, and the file
// is opened and closed on each call, so nothing carries over between calls except what the layer
// stored.
std::string write_slot(const std::string& path, long n, const std::string& text) {
  auto f = console::open_record_file(path, 236);
  console::set_field_list(f, {20, 216});
  console::set_field(f, 1, text);
  console::write_record(f, n);
  console::close_file(f);
  return "ok";
}

// The field comes back at its full width of 20, so "CESSNA" is followed by 14 blanks of padding
// and then " of 3", where 3 is the number of records in the file.
std::string read_slot(const std::string& path, long n) {
  auto f = console::open_record_file(path, 236);
  console::set_field_list(f, {20, 216});
  console::read_record(f, n);
  std::string text = console::field_text(f, 1) + " of " + std::to_string(console::records_in_file(f));
  console::close_file(f);
  return text;
}

// Every file and directory under dir, with the bytes of each file, read through the layer.
std::string tree(const std::string& dir, const std::string& indent = "") {
  std::string out;
  for (const std::string& name : console::list_host_directory(dir)) {
    const std::string path = dir + "/" + name;
    if (console::is_host_directory(path)) {
      out += indent + name + "/\n" + tree(path, indent + "  ");
    } else {
      // A file that cannot be read shows as "?" rather than stopping the walk, so it appears as a
      // difference when two trees are compared.
      out += indent + name + " = " + console::read_host_file(path).value_or("?") + "\n";
    }
  }
  return out;
}

// One call on the base directory d, with the text that outcome() must give for it, either the
// result or "error N".
struct Step {
  const char* what;
  std::function<std::string(const std::string& d)> op;
  std::string expected;
};

// The console's file services on a base directory d; the same steps hold on the host and in memory.
const std::vector<Step>& steps() {
  // The order matters, as later steps use what earlier ones left: PARM.OVL must be written before
  // it is copied, and SUB made before anything is put in it. Each run therefore needs an empty
  // base directory.
  static const std::vector<Step> table = {
      {"a missing directory", [](auto& d) { return write_slot(d + "/NODIR/A.IDX", 1, "X"); }, "error 76"},
      {"a new file", [](auto& d) { return write_slot(d + "/aircraft.dat", 3, "CESSNA"); }, "ok"},
      {"found in another case", [](auto& d) { return read_slot(d + "/AIRCRAFT.DAT", 3); },
       "CESSNA               of 3"},
      {"past the end", [](auto& d) { return read_slot(d + "/aircraft.dat", 9).substr(0, 2); },
       std::string(2, '\0')},
      {"a missing item file",
       [](auto& d) { return std::to_string(console::read_items(d + "/PARM.OVL", {ItemKind::text}).size()); },
       "error 53"},
      {"items written and read",
       [](auto& d) {
         // The comma inside "A,B" must survive as part of the text and not split it in two, and
         // the file is found again under a lower-case name.
         console::write_items(d + "/PARM.OVL", {Item(std::string("A,B")), Item(int16_t{7})});
         auto items = console::read_items(d + "/parm.ovl", {ItemKind::text, ItemKind::integer});
         return std::get<std::string>(items[0]) + "|" + std::to_string(std::get<int16_t>(items[1]));
       },
       "A,B|7"},
      {"deleting what is not there",
       [](auto& d) {
         console::delete_files(d + "/*.IDX");
         return "ok";
       },
       "error 53"},
      {"a directory made", [](auto& d) { return (console::make_host_directory(d + "/SUB"), "ok"); }, "ok"},
      {"a directory made twice", [](auto& d) { return (console::make_host_directory(d + "/SUB"), "ok"); },
       "error 75"},
      {"indexes deleted, the directory kept",
       [](auto& d) {
         write_slot(d + "/A.IDX", 1, "1");
         write_slot(d + "/b.idx", 1, "2");
         console::delete_files(d + "/*.IDX");
         return console::file_exists(d + "/A.IDX") || console::file_exists(d + "/b.idx") ? "kept" : "gone";
       },
       "gone"},
      {"a file replaced",
       [](auto& d) {
         console::replace_host_file(d + "/SUB/F", "old");
         console::replace_host_file(d + "/SUB/F", "new");
         return *console::read_host_file(d + "/SUB/F");
       },
       "new"},
      {"a copy over an existing name",
       [](auto& d) { return (console::copy_host_file(d + "/PARM.OVL", d + "/SUB/F"), "ok"); }, "error 75"},
      {"a directory is no file",
       [](auto& d) {
         // Each bool prints as one digit: 0 for the directory, then 1 for the file F, asked for in
         // lower case.
         return std::to_string(console::file_exists(d + "/SUB")) +
                std::to_string(console::file_exists(d + "/sub/f"));
       },
       "01"},
      {"the size of a directory",
       [](auto& d) { return std::to_string(*console::host_file_size(d + "/SUB")); }, "error 75"},
      {"a file as a directory", [](auto& d) { return write_slot(d + "/SUB/F/X", 1, "X"); }, "error 76"},
      {"a name too long", [](auto& d) { return write_slot(d + "/" + std::string(300, 'N'), 1, "X"); },
       "error 64"},
      {"the lock taken twice",
       [](auto& d) {
         // The second lock names the same directory with a trailing slash, while the first is
         // still held. It must neither wait nor raise an error, as the same thread holds both and
         // a wait would never end.
         console::DirectoryLock outer(d);
         console::DirectoryLock inner(d + "/");
         return "ok";
       },
       "ok"},
      {"a missing file read whole",
       [](auto& d) { return console::read_host_file(d + "/NONE").value_or("none"); }, "none"},
      {"an output written to a new file, then over it",
       [](auto& d) {
         console::write_host_output(d + "/SUB/OUT", "first");
         console::write_host_output(d + "/SUB/OUT", "second");
         return *console::read_host_file(d + "/SUB/OUT");
       },
       "second"},
      {"an output into a directory",
       [](auto& d) { return (console::write_host_output(d + "/SUB", "x"), "ok"); }, "error 75"},
      {"an output in a missing folder",
       [](auto& d) { return (console::write_host_output(d + "/NODIR/OUT", "x"), "ok"); }, "error 76"},
  };
  return table;
}

class MemoryHostIoTest : public ::testing::Test {
 protected:
  void SetUp() override { host_dir_ = test_support::make_temp_dir("memory_host_io_test."); }
  void TearDown() override { fs::remove_all(host_dir_); }

  // Runs every step on d and gives the tree left.
  static std::string run_steps(const std::string& d, const char* where) {
    // A step that fails does not stop the run, but the steps after it may then fail too because
    // they build on its files.
    for (const Step& s : steps()) {
      SCOPED_TRACE(std::string(where) + ": " + s.what);
      EXPECT_EQ(outcome([&] { return s.op(d); }), s.expected);
    }
    return tree(d);
  }

  std::string host_dir_;
};

TEST_F(MemoryHostIoTest, TheFileServicesBehaveAsOnTheHost) {
  // This run comes before the memory layer is installed, so it works on the real disk and sets the
  // standard.
  const std::string on_host = run_steps(host_dir_, "host");
  console::MemoryHostIo memory;
  std::string in_memory;
  {
    console::ScopedHostIo use(memory);
    // Called on the layer itself: the steps expect their base directory to exist, as the temporary
    // one does on the host.
    ASSERT_EQ(memory.mkdir("/base", 0777), 0);
    in_memory = run_steps("/base", "memory");
    // Steps that end in an error must give back their descriptors as well.
    EXPECT_EQ(memory.open_descriptors(), 0u);
  }
  EXPECT_EQ(in_memory, on_host);
  // Two empty trees would also be equal, so one known file must be there. It keeps the lower-case
  // name it was created with, although it was also opened in upper case.
  EXPECT_NE(on_host.find("aircraft.dat = "), std::string::npos) << on_host;
  EXPECT_FALSE(fs::exists("/base")) << "nothing of the memory run reaches the host";
}

TEST_F(MemoryHostIoTest, AFullDiskStoresWhatFitsThenRefuses) {
  console::MemoryHostIo memory;
  console::ScopedHostIo use(memory);
  write_slot("DATA", 1, "FIRST");
  // The file ends at 236 and record 3 covers bytes 472 to 708, so it must grow by 472 bytes and
  // 300 are not enough. The gap has to count, since the record's own 236 bytes would fit.
  memory.set_space_left(300);
  EXPECT_EQ(outcome([] { return write_slot("DATA", 3, "THIRD"); }), "error 61");
  EXPECT_EQ(*console::host_file_size("DATA"), 236) << "the part of the record that fitted is cut off again";
  EXPECT_EQ(outcome([] { return write_slot("DATA", 1, "AGAIN"); }), "ok") << "overwriting takes no space";
  // An empty value lifts the limit, and the write refused above now goes through.
  memory.set_space_left(std::nullopt);
  EXPECT_EQ(outcome([] { return write_slot("DATA", 3, "THIRD"); }), "ok");
  EXPECT_EQ(outcome([] { return read_slot("DATA", 1); }), "AGAIN                of 3");
}

TEST_F(MemoryHostIoTest, FilesStayUsableThroughOpenDescriptorsAndLocksExclude) {
  console::MemoryHostIo memory;
  ASSERT_EQ(memory.mkdir("d", 0777), 0);
  const int fd = memory.open("d/f", O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  // Writing 3 bytes at offset 5 of an empty file makes it 8 bytes long; the five bytes before them
  // read as zeros.
  ASSERT_EQ(memory.pwrite(fd, "abc", 3, 5), 3);
  // Relative and absolute paths meet in the same tree here: "d/f" and "/d/g" both lie in the one
  // directory d.
  EXPECT_EQ(memory.rename("d/f", "/d/g"), 0);
  EXPECT_EQ(memory.unlink("d/g"), 0);
  char got[8] = {};
  // The file has lost its name, but its bytes live on while fd is open.
  EXPECT_EQ(memory.pread(fd, got, sizeof got, 0), 8);
  EXPECT_EQ(std::string(got, 8), std::string("\0\0\0\0\0abc", 8));
  console::HostStat st;
  EXPECT_EQ(memory.stat("d/g", st), -ENOENT);
  EXPECT_EQ(memory.rename("d", "d/e"), -EINVAL);
  EXPECT_EQ(memory.open("d", O_RDWR, 0), -EISDIR);
  // The name d/f went with the rename, so this is a missing directory and not a file used as one.
  EXPECT_EQ(memory.open("d/f/x", O_RDWR | O_CREAT, 0666), -ENOENT);
  ASSERT_EQ(memory.mkdir("d/e", 0777), 0);
  EXPECT_EQ(memory.rmdir("d"), -ENOTEMPTY);
  EXPECT_EQ(memory.rmdir("d/e"), 0);

  // Two separate opens of one directory, the second spelled "d/.", so the locks below compete
  // although one thread takes both. LOCK_NB matters for b: a waiting call could never return, as
  // the holder is closed further down.
  const int a = memory.open("d", O_RDONLY | O_DIRECTORY, 0), b = memory.open("d/.", O_RDONLY, 0);
  EXPECT_EQ(memory.flock(a, LOCK_EX), 0);
  EXPECT_EQ(memory.flock(b, LOCK_EX | LOCK_NB), -EWOULDBLOCK);
  EXPECT_EQ(memory.close(a), 0);
  EXPECT_EQ(memory.flock(b, LOCK_EX | LOCK_NB), 0) << "closing the holder releases the lock";
  EXPECT_EQ(memory.close(b), 0);
  EXPECT_EQ(memory.close(fd), 0);
  EXPECT_EQ(memory.close(fd), -EBADF);
}

}  // namespace
