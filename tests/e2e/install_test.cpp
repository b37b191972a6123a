// The installation from the main menu in a real terminal: the dialogue, the files it leaves, and the
// overwrite notice.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "data_files.h"
#include "harness.h"

namespace {

using e2e::entries;

using e2e::Terminal;

// The fifth path matches the VLR/AIRCRAFT directory made in InstallRun, which the first test
// expects to stay empty.
const std::string parm =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n";

// Member order matters: planes is computed from dir, and t, declared last, is destroyed first, so
// the program has ended before its directory is removed.
struct InstallRun {
  e2e::TempDir dir;
  std::string planes = dir.file("planes");
  std::unique_ptr<Terminal> t;

  InstallRun() {
    std::filesystem::create_directories(dir.file("VLR/AIRCRAFT"));
    std::filesystem::create_directories(planes);
    e2e::write_file(dir.file("PARM.OVL"), parm);
  }
  std::string file(const std::string& name) const {
    // The placeholder lets a wait compare a file that does not exist yet: it is simply unequal.
    return e2e::read_file(planes + "/" + name).value_or("(missing)");
  }
  // Main menu entry 5, the directory, and Y to the question that repeats it.
  void start_installation() {
    // Started here and not in the constructor, so a test can first put files into planes.
    t = std::make_unique<Terminal>(e2e::in_dir(dir.path()));
    ASSERT_TRUE(t->wait_for_text(16, "6  EXIT TO DOS")) << t->dump();
    t->send("5");
    ASSERT_TRUE(t->wait_for_text_at(13, 27, "Please input complete path")) << t->dump();
    ASSERT_TRUE(t->wait_for_text_at(4, 12, "This feature will prepare a NEW AIRCRAFT data base"))
        << t->dump();
    // The blanks and lower case are deliberate: the next screen must show the path trimmed, in
    // capitals and with a closing backslash.
    t->send(" c:\\planes ");
    t->send(e2e::keys::enter);
    ASSERT_TRUE(t->wait_for_text_at(15, 26, "Ready to install C:\\PLANES\\")) << t->dump();
    ASSERT_TRUE(t->wait_for_text_at(17, 26, "Do you wish to continue Y-N")) << t->dump();
    t->send("y");
  }
};

TEST(Installation, FromTheMainMenuCreatesTheDataBaseAndTheRunUsesIt) {
  InstallRun run;
  run.start_installation();
  // Waits for the exact content, so a file that is still missing or half written does not end the
  // wait.
  ASSERT_TRUE(run.t->wait_until([&] { return run.file("S.IDX") == entries({2, 2}); })) << run.t->dump();
  ASSERT_TRUE(run.t->wait_for_text(16, "6  EXIT TO DOS")) << run.t->dump();

  // 9999 entries of two bytes, low byte first. Entry 1 holds the highest slot in use and entry 2
  // the slot of record number 2; both are 2 here.
  std::string idx(19998, '\0');
  idx[0] = idx[2] = 2;
  EXPECT_EQ(run.file("RECORD.IDX"), idx);
  EXPECT_EQ(run.file("A.IDX"), entries({1}));
  EXPECT_EQ(run.file("Z.IDX"), entries({1}));
  const std::string dat = run.file("AIRCRAFT.DAT");
  // Two records of 236 bytes. The sample is in the second, so its name starts at offset 236.
  ASSERT_EQ(dat.size(), 472u);
  EXPECT_EQ(dat.substr(236, 20), "SKYHAWK N1190F      ");
  EXPECT_TRUE(std::filesystem::is_empty(run.dir.file("VLR/AIRCRAFT")));

  // The rest of the run works on the new directory: the sample record is found by its name.
  run.t->send("1");
  ASSERT_TRUE(run.t->wait_for_text("WORK WITH")) << run.t->dump();
  run.t->send(e2e::keys::f(1));
  ASSERT_TRUE(run.t->wait_for_text("Enter AIRCRAFT NAME or NUMBER")) << run.t->dump();
  // Lower case and only the start of the name, so the lookup has to ignore case and accept a
  // prefix.
  run.t->send("sky");
  run.t->send(e2e::keys::enter);
  EXPECT_TRUE(run.t->wait_for_text("SKYHAWK N1190F")) << run.t->dump();
}

TEST(Installation, OverwriteNoticeWithNLeavesTheFilesUntouched) {
  InstallRun run;
  // Contents an installation would not produce, including three 236-byte records of Q, so a
  // rewrite of any file would show.
  const std::map<std::string, std::string> old{{"A.IDX", entries({2, 7})},
                                               {"RECORD.IDX", entries({3, 0, 0, 0, 0, 0, 3})},
                                               {"AIRCRAFT.DAT", std::string(708, 'Q')}};
  for (const auto& [name, bytes] : old) e2e::write_file(run.planes + "/" + name, bytes);
  run.start_installation();
  ASSERT_TRUE(run.t->wait_for_text_at(8, 21, "You already have some aircraft files.")) << run.t->dump();
  ASSERT_TRUE(run.t->wait_for_text_at(10, 17, "Do you wish to OVERWRITE and DESTROY them? Y-N"))
      << run.t->dump();
  EXPECT_EQ(run.t->text(7, 8, 10), "[ Notice ]");
  run.t->send("n");
  ASSERT_TRUE(run.t->wait_for_text(16, "6  EXIT TO DOS")) << run.t->dump();

  std::size_t count = 0;
  // The loop catches added or changed files; the count afterwards catches removed ones.
  for (const auto& e : std::filesystem::directory_iterator(run.planes)) {
    ++count;
    const std::string name = e.path().filename().string();
    ASSERT_TRUE(old.count(name)) << name;
    EXPECT_EQ(run.file(name), old.at(name)) << name;
  }
  EXPECT_EQ(count, old.size());

  run.t->send("6");
  const auto status = run.t->wait_exit();
  // An empty status means the deadline passed, so it is checked before being dereferenced.
  ASSERT_TRUE(status) << run.t->dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace

namespace {

// An answer pasted in one burst, longer than the 15-key type-ahead buffer, arrives whole: the keys
// beyond the buffer wait in the terminal instead of being lost.
TEST(Installation, AnswerLongerThanTheKeyBufferArrivesWhole) {
  InstallRun run;
  run.t = std::make_unique<Terminal>(e2e::in_dir(run.dir.path()));
  ASSERT_TRUE(run.t->wait_for_text(16, "6  EXIT TO DOS")) << run.t->dump();
  run.t->send("5");
  ASSERT_TRUE(run.t->wait_for_text_at(13, 27, "Please input complete path")) << run.t->dump();
  // The 28 characters and the Enter go in one send, without waiting for an echo in between.
  run.t->send("c:\\planes\\fleet\\twin-engines\r");
  ASSERT_TRUE(run.t->wait_for_text("Ready to install C:\\PLANES\\FLEET\\TWIN-ENGINES\\")) << run.t->dump();
  // Declined, since the prompt above has already shown the whole path.
  run.t->send("n");
  ASSERT_TRUE(run.t->wait_for_text(16, "6  EXIT TO DOS")) << run.t->dump();
}

}  // namespace
