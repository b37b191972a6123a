// check, repair and install as commands: what they print, where, and their exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace {

namespace fs = std::filesystem;

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    std::string templ = (fs::temp_directory_path() / "commands_test_XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    root = templ;
    dir = root + "/db/";
  }
  ~CommandTest() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  std::string read(const std::string& name) const {
    std::ifstream in(dir + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) out[e.path().filename().string()] = read(e.path().filename().string());
    return out;
  }
  int backups() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
      n += e.path().filename().string().rfind("BACKUP-", 0) == 0;
    return n;
  }

  struct Run {
    int status;
    std::string out, err;
  };
  template <typename F>
  Run run(F command) {
    std::ostringstream out, err;
    const int status = command(out, err);
    return {status, out.str(), err.str()};
  }
  Run check() {
    return run([&](std::ostream& o, std::ostream& e) { return commands::run_check(dir, o, e); });
  }
  Run repair() {
    return run([&](std::ostream& o, std::ostream& e) { return commands::run_repair(dir, o, e); });
  }
  Run install(bool force, bool empty) {
    return run(
        [&](std::ostream& o, std::ostream& e) { return commands::run_install(dir, force, empty, o, e); });
  }

  std::string root, dir;
};

TEST_F(CommandTest, CheckListsEachProblemThenTheCountAndExitsOneWhenUnsound) {
  ASSERT_EQ(install(false, false).status, commands::exit_done);
  Run sound = check();
  EXPECT_EQ(sound.status, commands::exit_done);
  EXPECT_EQ(sound.out, "0 problems\n");
  EXPECT_EQ(sound.err, "");

  // Record 2 in S.IDX lost (an add cut short), and a stranger listed in P.IDX.
  write("S.IDX", std::string("\x01\x00", 2));
  write("P.IDX", std::string("\x02\x00\x09\x00", 4));
  const Run damaged = check();
  EXPECT_EQ(damaged.status, commands::exit_unsound);
  EXPECT_EQ(damaged.out, dir + "P.IDX: entry 2: lists 9, which has no record\n" + dir +
                             "S.IDX: does not list record 2: found by number, not by name\n2 problems\n");
  EXPECT_EQ(damaged.err, "");
}

TEST_F(CommandTest, RepairSaysWhereTheBackupIsAndLeavesASoundDataBaseAlone) {
  ASSERT_EQ(install(false, false).status, commands::exit_done);
  const auto sound = files();
  const Run nothing = repair();
  EXPECT_EQ(nothing.status, commands::exit_done);
  EXPECT_EQ(nothing.out, "no problems; nothing changed\n");
  EXPECT_EQ(files(), sound);
  EXPECT_EQ(backups(), 0);

  write("S.IDX", std::string("\x01\x00", 2));
  const Run mended = repair();
  EXPECT_EQ(mended.status, commands::exit_done);
  ASSERT_EQ(backups(), 1);
  EXPECT_EQ(mended.out.rfind("backup of the old files: " + dir + "BACKUP-", 0), 0u) << mended.out;
  EXPECT_NE(mended.out.find("1 problem mended\n"), std::string::npos) << mended.out;
  EXPECT_EQ(files(), sound);
  EXPECT_EQ(check().status, commands::exit_done);
}

TEST_F(CommandTest, FailuresNameTheDirectoryOnStandardError) {
  struct Case {
    const char* what;
    std::function<Run()> command;
    std::string err;
  };
  const std::vector<Case> cases{
      {"check, no directory", [&] { return check(); }, "velair-aircraft: " + dir + ": no such directory\n"},
      {"repair, no directory", [&] { return repair(); }, "velair-aircraft: " + dir + ": no such directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run r = c.command();
    EXPECT_EQ(r.status, commands::exit_failed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  fs::create_directory(dir);
  const Run empty = repair();
  EXPECT_EQ(empty.status, commands::exit_failed);
  EXPECT_EQ(empty.err, "velair-aircraft: " + dir + ": holds no data base (install makes one)\n");
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(CommandTest, InstallRefusesAnExistingDataBaseUnlessForced) {
  const Run made = install(false, true);
  EXPECT_EQ(made.status, commands::exit_done);
  EXPECT_EQ(made.out, "installed a new data base in " + dir + " (no records)\n");
  const auto empty = files();
  EXPECT_EQ(empty.at("AIRCRAFT.DAT"), "");

  const Run refused = install(false, false);
  EXPECT_EQ(refused.status, commands::exit_failed);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "velair-aircraft: " + dir +
                             ": holds a data base already (--force replaces it, after a backup)\n");
  EXPECT_EQ(files(), empty);

  const Run forced = install(true, false);
  EXPECT_EQ(forced.status, commands::exit_done);
  EXPECT_EQ(forced.out.rfind("backup of the old files: " + dir + "BACKUP-", 0), 0u) << forced.out;
  EXPECT_EQ(backups(), 1);
  EXPECT_EQ(read("AIRCRAFT.DAT").size(), 472u);
}

}  // namespace
