// Real faults in a real terminal, and what the one error trap makes of them: a missing or unready
// aircraft directory, a full disk, a launcher directory that is not there, a printer whose reader
// goes away. After each fault the data files are compared byte for byte with what they must hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data_files.h"
#include "harness.h"
#include "support/test_system.h"

namespace {

using e2e::entries;
using e2e::slot;

using e2e::Terminal;
namespace keys = e2e::keys;

constexpr int slot_size = 236;

std::string parm_with(const std::string& suite, const std::string& aircraft) {
  return "\"" + suite + "\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"" + aircraft +
         "\",\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n";
}

using Files = std::map<std::string, std::string>;

// A data base of `count` records numbered 2.. in slots 2.., named "<letter>IRCRAFT <n>" so that they
// spread over the letter indexes in turn.
Files data_base(int count) {
  Files f;
  f["AIRCRAFT.DAT"] = slot({});
  std::vector<int> record_index{count + 1};
  std::map<char, std::vector<int>> letters;
  for (int i = 0; i < count; ++i) {
    const int number = i + 2;
    const char letter = static_cast<char>('A' + i % 26);
    f["AIRCRAFT.DAT"] +=
        slot({{1, std::string(1, letter) + "IRCRAFT " + std::to_string(number)}, {2, "1"}, {7, "MAKER"}});
    record_index.push_back(number);  // record n in slot n
    letters[letter].push_back(number);
  }
  f["RECORD.IDX"] = entries(record_index);
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::vector<int> idx{1 + static_cast<int>(letters[c].size())};
    idx.insert(idx.end(), letters[c].begin(), letters[c].end());
    f[std::string(1, c) + ".IDX"] = entries(idx);
  }
  return f;
}

Files files_in(const std::string& dir) {
  Files out;
  if (!std::filesystem::exists(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && !e.is_symlink() && !test_support::is_lock_file(e.path().filename().string()))
      out[e.path().filename().string()] = e2e::read_file(e.path().string()).value_or("");
  return out;
}

struct FaultRun {
  e2e::TempDir dir;
  std::string data = dir.file("VLR/AIRCRAFT");
  Files before;
  std::unique_ptr<Terminal> t;

  explicit FaultRun(const std::string& parm, int records = 4) {
    std::filesystem::create_directories(data);
    before = data_base(records);
    for (const auto& [name, bytes] : before) e2e::write_file(data + "/" + name, bytes);
    e2e::write_file(dir.file("PARM.OVL"), parm);
  }
  void start() { t = std::make_unique<Terminal>(e2e::in_dir(dir.path())); }
  bool at_menu() { return t->wait_for_text(16, "6  EXIT TO DOS", 15); }
  // The disk message on row 12 for a second, then the notice.
  bool disk_reaction_shown() {
    return t->wait_for_text_at(12, 11, "A DISK error has occurred. Probably bad floppy/open drive.") &&
           t->wait_for_text_at(8, 11, "Please check your floppy disk for open door or bad floppy.") &&
           t->wait_for_text_at(10, 26, "Do you wish to continue Y-N");
  }
  bool in_editor() { return t->wait_for_text_at(19, 28, "F1 = GET AIRCRAFT RECORD"); }
  // In the editor: F1 and record 2 meet the fault; the disk reaction, N and the editor again; then
  // Escape to the main menu and 6 to the end.
  void get_meets_the_fault_then_leave() {
    t->send(keys::f(1));
    ASSERT_TRUE(t->wait_for_text_at(20, 12, "Enter AIRCRAFT NAME or NUMBER")) << t->dump();
    t->send("2\r");
    ASSERT_TRUE(disk_reaction_shown()) << t->dump();
    t->send("N");
    ASSERT_TRUE(in_editor()) << t->dump();
    t->send(keys::escape);
    ASSERT_TRUE(at_menu()) << t->dump();
    t->send("6");
    EXPECT_TRUE(ends_normally()) << t->dump();
  }
  bool ends_normally() {
    auto status = t->wait_exit();
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 && !t->alt_screen() && t->cooked();
  }
};

// A data-file operation of the record editor fails: after the notice the editor goes on.
TEST(DiskFaults, AircraftDirectoryMissingOrOnAnotherDrive) {
  for (const char* aircraft : {"C:\\NOWHERE\\", "D:\\VLR\\AIRCRAFT\\"}) {
    SCOPED_TRACE(aircraft);
    FaultRun run(parm_with("C:\\VLR\\", aircraft));
    run.start();
    Terminal& t = *run.t;
    ASSERT_TRUE(run.at_menu()) << t.dump();
    t.send("1");
    ASSERT_TRUE(run.in_editor()) << t.dump();
    run.get_meets_the_fault_then_leave();
    if (HasFatalFailure()) return;
    EXPECT_EQ(files_in(run.data), run.before);
    EXPECT_FALSE(std::filesystem::exists(run.dir.file("NOWHERE")));
  }
}

// Installing into a directory that is not there: the notice; Y runs the installation again from its
// first screen, N returns to the main menu.
TEST(DiskFaults, InstallationIntoAMissingDirectory) {
  FaultRun run(parm_with("C:\\VLR\\", "C:\\VLR\\AIRCRAFT\\"));
  run.start();
  Terminal& t = *run.t;
  ASSERT_TRUE(run.at_menu()) << t.dump();
  t.send("5");
  ASSERT_TRUE(t.wait_for_text_at(13, 27, "Please input complete path")) << t.dump();
  t.send("c:\\nowhere\r");
  ASSERT_TRUE(t.wait_for_text_at(17, 26, "Do you wish to continue Y-N")) << t.dump();
  t.send("Y");
  ASSERT_TRUE(run.disk_reaction_shown()) << t.dump();
  t.send("Y");
  ASSERT_TRUE(t.wait_for_text_at(4, 12, "This feature will prepare a NEW AIRCRAFT data base")) << t.dump();
  ASSERT_TRUE(t.wait_for_text_at(13, 27, "Please input complete path")) << t.dump();
  t.send("c:\\nowhere\r");
  ASSERT_TRUE(t.wait_for_text_at(17, 26, "Do you wish to continue Y-N")) << t.dump();
  t.send("Y");
  ASSERT_TRUE(run.disk_reaction_shown()) << t.dump();
  t.send("N");
  ASSERT_TRUE(run.at_menu()) << t.dump();
  // The run now works on the new directory: the editor's get fails the same way.
  t.send("1");
  ASSERT_TRUE(run.in_editor()) << t.dump();
  run.get_meets_the_fault_then_leave();
  if (HasFatalFailure()) return;
  EXPECT_EQ(files_in(run.data), run.before);
  EXPECT_FALSE(std::filesystem::exists(run.dir.file("NOWHERE")));
}

// From the work-with screen: F2, a new record number, a name, and F1 in the end-of-edit window.
void add_and_save(Terminal& t, const std::string& number, const std::string& name) {
  t.send(keys::f(2));
  ASSERT_TRUE(t.wait_for_text_at(20, 17, "Enter NEW record number or press [RET]")) << t.dump();
  t.send(number + "\r");
  ASSERT_TRUE(t.wait_for_text_at(1, 74, std::string(4 - number.size(), ' ') + number)) << t.dump();
  ASSERT_TRUE(t.wait_until([&] { return t.cursor_row() == 4 && t.cursor_col() == 14; })) << t.dump();
  t.send(name + "\r");
  ASSERT_TRUE(t.wait_until([&] { return t.cursor_row() == 4 && t.cursor_col() == 54; })) << t.dump();
  t.send(keys::page_down);
  ASSERT_TRUE(t.wait_until([&] { return t.cursor_row() == 15 && t.cursor_col() == 23; })) << t.dump();
  t.send(keys::enter);
  ASSERT_TRUE(t.wait_for_text_at(20, 26, "F1 = SAVE THIS FILE")) << t.dump();
  t.send(keys::f(1));
}

// Saving a new record onto a device that is always full.
TEST(DiskFaults, FullDiskDuringASave) {
  FaultRun run(parm_with("C:\\VLR\\", "C:\\VLR\\AIRCRAFT\\"));
  std::filesystem::remove(run.data + "/AIRCRAFT.DAT");
  std::filesystem::create_symlink("/dev/full", run.data + "/AIRCRAFT.DAT");
  run.before.erase("AIRCRAFT.DAT");
  run.start();
  Terminal& t = *run.t;
  ASSERT_TRUE(run.at_menu()) << t.dump();
  t.send("1");
  ASSERT_TRUE(run.in_editor()) << t.dump();
  add_and_save(t, "40", "Full disk");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.disk_reaction_shown()) << t.dump();
  t.send("N");
  ASSERT_TRUE(run.in_editor()) << t.dump();
  t.send(keys::escape);
  ASSERT_TRUE(run.at_menu()) << t.dump();
  t.send("6");
  EXPECT_TRUE(run.ends_normally()) << t.dump();
  EXPECT_EQ(files_in(run.data), run.before) << "no index may name the record whose slot was not written";
}

// Adding a record on a small file system that has no room for its slot: no index may publish it.
TEST(DiskFaults, FullFileSystemDuringAnAdd) {
  FaultRun run(parm_with("C:\\VLR\\", "C:\\VLR\\AIRCRAFT\\"), 0);
  const std::string mount_point = run.data;
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=512k") != 0)
    GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  // Sixteen records in slots 2..17: AIRCRAFT.DAT ends 84 bytes before a page boundary, so slot 18
  // needs a page the full file system cannot give.
  run.before = data_base(16);
  ASSERT_EQ(run.before["AIRCRAFT.DAT"].size(), 17u * slot_size);
  for (const auto& [name, bytes] : run.before) e2e::write_file(run.data + "/" + name, bytes);
  {
    const std::string filler = run.data + "/FILLER";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'x');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    while (::write(fd, page.data(), 1) > 0) {
    }
    ::close(fd);
    run.before["FILLER"] = e2e::read_file(filler).value_or("");
  }
  run.start();
  Terminal& t = *run.t;
  ASSERT_TRUE(run.at_menu()) << t.dump();
  t.send("1");
  ASSERT_TRUE(run.in_editor()) << t.dump();
  add_and_save(t, "40", "Zlin");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.disk_reaction_shown()) << t.dump();
  t.send("N");
  ASSERT_TRUE(run.in_editor()) << t.dump();
  t.send(keys::escape);
  ASSERT_TRUE(run.at_menu()) << t.dump();
  t.send("6");
  EXPECT_TRUE(run.ends_normally()) << t.dump();
  Files after = files_in(run.data);
  // Every file exactly as before: the indexes were never touched, and the part of the slot that the
  // full file system took was cut off again.
  for (const auto& [name, bytes] : run.before) EXPECT_EQ(after[name], bytes) << name;
}

// VELAIR MENU with a suite directory that is not there: the disk notice, and the program ends
// whichever way it is answered (Y runs the installation first).
TEST(DiskFaults, LauncherDirectoryMissingEndsTheProgram) {
  for (const char* answer : {"N", "Y"}) {
    SCOPED_TRACE(answer);
    FaultRun run(parm_with("C:\\NOSUITE\\", "C:\\VLR\\AIRCRAFT\\"));
    run.start();
    Terminal& t = *run.t;
    ASSERT_TRUE(run.at_menu()) << t.dump();
    t.send("4");
    ASSERT_TRUE(run.disk_reaction_shown()) << t.dump();
    t.send(answer);
    if (answer[0] == 'Y') {
      ASSERT_TRUE(t.wait_for_text_at(13, 27, "Please input complete path")) << t.dump();
      t.send("\r");  // no directory: the installation returns at once
    }
    EXPECT_TRUE(run.ends_normally()) << t.dump();
    EXPECT_EQ(files_in(run.data), run.before);
  }
}

// A printed listing whose printer (a pipe) loses its reader part-way: the rest of the printing is
// dropped without a word and the listing completes on the screen.
TEST(PrinterFaults, ReaderGoesAwayDuringAPrintedListing) {
  constexpr int records = 150;
  FaultRun run(parm_with("C:\\VLR\\", "C:\\VLR\\AIRCRAFT\\"), records);
  const std::string printer = run.dir.file("LPT1.PRN");
  ASSERT_EQ(::mkfifo(printer.c_str(), 0644), 0);
  int reader = ::open(printer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // A small pipe, so that the listing's pages cannot all fit into it before the reader leaves.
  ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  run.start();
  Terminal& t = *run.t;
  ASSERT_TRUE(run.at_menu()) << t.dump();
  t.send("2");
  ASSERT_TRUE(t.wait_for_text("SHEET PAPER")) << t.dump();
  t.send("2");
  ASSERT_TRUE(t.wait_for_text_at(2, 76, "ON ")) << t.dump();
  ASSERT_TRUE(t.wait_for_text_at(20, 1, "\u2551")) << t.dump();
  t.send(keys::f(1));
  std::string printed;
  ASSERT_TRUE(t.wait_until([&] {
    char buf[512];
    const ssize_t n = ::read(reader, buf, sizeof buf);
    if (n > 0) printed.append(buf, static_cast<std::size_t>(n));
    return !printed.empty();
  })) << t.dump();
  ::close(reader);

  ASSERT_TRUE(t.wait_for_text_at(13, 27, "Total Searched  =  " + std::to_string(records) + " ", 30))
      << t.dump();
  EXPECT_TRUE(t.wait_for_text_at(12, 27, "Matched Records =  " + std::to_string(records) + " ")) << t.dump();
  EXPECT_TRUE(t.running());
  EXPECT_LT(printed.size(), static_cast<std::size_t>(records) * 40) << "the reader left before the end";
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text_at(24, 1, "\u2551")) << t.dump();
  t.send(keys::escape);
  ASSERT_TRUE(run.at_menu()) << t.dump();
  t.send("6");
  EXPECT_TRUE(run.ends_normally()) << t.dump();
  EXPECT_EQ(files_in(run.data), run.before);
}

}  // namespace
