// The full-screen program and an import on one aircraft directory at the same time: the directory
// lock keeps both, and the data base stays sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/program.h"
#include "console/files/dos_files.h"
#include "harness.h"

namespace {

namespace keys = e2e::keys;

const std::string parm =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n";

// Whether the process waits for a file lock that another holds (a "->" line of /proc/locks).
bool waits_for_lock(pid_t pid) {
  std::istringstream locks(e2e::read_file("/proc/locks").value_or(""));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words),
                               std::istream_iterator<std::string>()};
    // "1: -> FLOCK ADVISORY WRITE <pid> <device:inode> 0 EOF"
    if (w.size() > 5 && w[1] == "->" && w[5] == std::to_string(pid)) return true;
  }
  return false;
}

TEST(CommandsBesideTheScreen, AnImportWhileTheFormAddsLosesNothing) {
  e2e::TempDir dir;
  const std::string data = dir.file("VLR/AIRCRAFT");
  std::filesystem::create_directories(dir.file("VLR"));
  ASSERT_EQ(commands_test::run_program(dir.path(), {"install", "--empty", "--dir", data}).status, 0);
  e2e::write_file(dir.file("PARM.OVL"), parm);
  std::string rows = "aircraft,engines\r\n";
  constexpr int imported = 2000;
  for (int i = 0; i < imported; ++i) rows += "BONANZA " + std::to_string(i) + ",1\r\n";
  e2e::write_file(dir.file("rows.csv"), rows);

  // The form holds a new record 9000 in its end-of-edit window.
  e2e::Terminal t(e2e::in_dir(dir.path()));
  ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS")) << t.dump();
  t.send("1");
  ASSERT_TRUE(t.wait_for_text_at(19, 28, "F1 = GET AIRCRAFT RECORD")) << t.dump();
  t.send(keys::f(2));
  ASSERT_TRUE(t.wait_for_text_at(20, 17, "Enter NEW record number or press [RET]")) << t.dump();
  t.send("9000\r");
  ASSERT_TRUE(t.wait_for_text_at(1, 74, "9000")) << t.dump();
  const auto cursor_at = [&](int row, int col) {
    return t.wait_until([&] { return t.cursor_row() == row && t.cursor_col() == col; });
  };
  ASSERT_TRUE(cursor_at(4, 14)) << t.dump();
  t.send("Piper Archer\r");
  ASSERT_TRUE(cursor_at(4, 54)) << t.dump();
  t.send(keys::page_down);
  ASSERT_TRUE(cursor_at(15, 23)) << t.dump();
  t.send(keys::enter);
  ASSERT_TRUE(t.wait_for_text_at(20, 26, "F1 = SAVE THIS FILE")) << t.dump();

  // The save and the import both wait for the directory lock this test holds, and go on together
  // when it is let go.
  std::optional<console::DirectoryLock> held;
  held.emplace(data + "/");
  commands_test::StartedProgram import(dir.path(), {"import", "rows.csv"});
  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_until([&] { return waits_for_lock(t.pid()) && waits_for_lock(import.pid()); }))
      << t.dump();
  held.reset();
  const std::optional<commands_test::ProgramRun> done = import.wait();
  ASSERT_TRUE(t.wait_for_text_at(1, 30, " WORK WITH  ")) << t.dump();
  EXPECT_EQ(done->status, 0) << done->err;
  EXPECT_EQ(done->out, "imported " + std::to_string(imported) + " records\n");

  // Both are there, found by number and by name, and the files are sound.
  const commands_test::ProgramRun check = commands_test::run_program(dir.path(), {"check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const std::string exported = commands_test::run_program(dir.path(), {"export"}).out;
  EXPECT_NE(exported.find("\r\n9000,PIPER ARCHER,"), std::string::npos);
  EXPECT_NE(exported.find("\r\n2001,BONANZA 1999,1,"), std::string::npos);
  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_for_text_at(20, 12, "Enter AIRCRAFT NAME or NUMBER and/or press [RET]")) << t.dump();
  t.send("PIPER\r");
  ASSERT_TRUE(t.wait_for_text_at(1, 74, "9000")) << t.dump();
  EXPECT_EQ(t.text(4, 14, 12), "PIPER ARCHER");
}

// An update of the record on the form, run to its end while the form waits in its end-of-edit
// window: F1 then saves the form's record over it, in its slot, as over another copy's save, and the
// number follows the form's name out of the letter index of the name the update gave it.
TEST(CommandsBesideTheScreen, TheFormsSaveAfterAnUpdateReplacedItsRecordKeepsWhatTheFormShows) {
  e2e::TempDir dir;
  const std::string data = dir.file("VLR/AIRCRAFT");
  std::filesystem::create_directories(dir.file("VLR"));
  ASSERT_EQ(commands_test::run_program(dir.path(), {"install", "--empty", "--dir", data}).status, 0);
  e2e::write_file(dir.file("PARM.OVL"), parm);
  e2e::write_file(dir.file("fleet.csv"), "number,aircraft,engines\r\n3,CESSNA 172,1\r\n");
  ASSERT_EQ(commands_test::run_program(dir.path(), {"import", "fleet.csv"}).status, 0);

  e2e::Terminal t(e2e::in_dir(dir.path()));
  ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS")) << t.dump();
  t.send("1");
  ASSERT_TRUE(t.wait_for_text_at(19, 28, "F1 = GET AIRCRAFT RECORD")) << t.dump();
  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_for_text_at(20, 12, "Enter AIRCRAFT NAME or NUMBER and/or press [RET]")) << t.dump();
  t.send("3\r");
  ASSERT_TRUE(t.wait_for_text_at(4, 14, "CESSNA 172")) << t.dump();
  const auto cursor_at = [&](int row, int col) {
    return t.wait_until([&] { return t.cursor_row() == row && t.cursor_col() == col; });
  };
  ASSERT_TRUE(cursor_at(4, 14)) << t.dump();
  t.send("Piper Archer\r");
  ASSERT_TRUE(cursor_at(4, 54)) << t.dump();
  t.send(keys::page_down);
  ASSERT_TRUE(cursor_at(15, 23)) << t.dump();
  t.send(keys::enter);
  ASSERT_TRUE(t.wait_for_text_at(20, 26, "F1 = SAVE THIS FILE")) << t.dump();

  e2e::write_file(dir.file("update.csv"), "number,aircraft,engines\r\n3,MOONEY M20,2\r\n");
  const commands_test::ProgramRun update =
      commands_test::run_program(dir.path(), {"import", "--update", "update.csv"});
  ASSERT_EQ(update.out, "imported: 0 added, 1 replaced, 0 unchanged\n") << update.err;
  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_for_text_at(19, 28, "F1 = GET AIRCRAFT RECORD")) << t.dump();

  const commands_test::ProgramRun check = commands_test::run_program(dir.path(), {"check"});
  EXPECT_EQ(check.out, "0 problems\n") << check.err;
  const std::string exported = commands_test::run_program(dir.path(), {"export"}).out;
  EXPECT_NE(exported.find("\r\n3,PIPER ARCHER,1,"), std::string::npos) << exported;
  EXPECT_EQ(exported.find("MOONEY"), std::string::npos) << exported;
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 2) << "nothing added";
  EXPECT_EQ(commands_test::listed_numbers(data + "/M.IDX"), std::vector<int>{});
  EXPECT_EQ(commands_test::listed_numbers(data + "/P.IDX"), std::vector<int>{3});
}

}  // namespace
