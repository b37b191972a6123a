// check, repair and install run as the built program: what they print, where, and their exit statuses.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/screen/headless.h"
#include "editor/editor.h"
#include "program_fixture.h"
#include "ui/context.h"

namespace commands_test {
namespace {

// Each test works on one directory, db, which the fixture names but does not create, so a test can
// also see what a command does when it is missing.
class CheckCommandTest : public ::testing::Test {
 protected:
  // These three fields are initialised in the order they are declared, db from scratch and dir
  // from db, so that order must stay.
  Scratch scratch;
  fs::path db = scratch.path / "db";
  std::string dir = db.generic_string() + "/";  // as slashed() gives it in a message

  // The options go after --dir, so a test passes only what differs from a plain run on db.
  ProgramRun run(const std::string& command, std::vector<std::string> options = {}) {
    std::vector<std::string> args{command, "--dir", db.string()};
    args.insert(args.end(), options.begin(), options.end());
    return run_program(scratch.path, args);
  }
  // Folders are left out, so a backup folder made by a command does not upset a comparison with an
  // earlier snapshot.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : files_of(db))
      if (fs::is_regular_file(db / name)) out[name] = bytes;
    return out;
  }
  // The backup's folder as slashed() gives it in a message.
  std::string backup_named() const { return backups().at(0).generic_string(); }
  // The iterator throws when db does not exist and gives no fixed order, so callers first check
  // that the size is 1 and then take the first element.
  std::vector<fs::path> backups() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(db))
      if (e.path().filename().string().rfind("BACKUP-", 0) == 0) out.push_back(e.path());
    return out;
  }
};

TEST_F(CheckCommandTest, CheckListsEachProblemThenTheCountAndExitsOneWhenUnsound) {
  ASSERT_EQ(run("install").status, 0);
  const ProgramRun sound = run("check");
  EXPECT_EQ(sound.status, 0);
  EXPECT_EQ(sound.out, "0 problems\n");
  EXPECT_EQ(sound.err, "");

  // The first entry of a letter index counts the entries, itself included: 2 stands for itself and
  // the one number after it, 9, which check then calls entry 2.
  write_file(db / "P.IDX", entry_bytes(2) + entry_bytes(9));
  // The installed file is two slots of 236 bytes, 472 in all; four more bytes make 476 and leave
  // slot 3 with 4 of its 236.
  write_file(db / "AIRCRAFT.DAT", read_file(db / "AIRCRAFT.DAT") + "torn");
  const auto before = files();
  const ProgramRun damaged = run("check");
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(slashed(damaged.out),
            dir + "AIRCRAFT.DAT: slot 3: cut short: 4 of 236 bytes (the length 476 is not a whole " +
                "number of slots)\n" + dir + "P.IDX: entry 2: lists 9, which has no record\n2 problems\n");
  EXPECT_EQ(damaged.err, "");
  // Check reports the damage but must leave the bytes as they are.
  EXPECT_EQ(files(), before);
}

// An add cut short after RECORD.IDX published the number and before its letter index listed it:
// found by number, not by name, until repair lists it.
TEST_F(CheckCommandTest, RepairMendsAnAddCutShortAndKeepsTheOldBytes) {
  ASSERT_EQ(run("install").status, 0);
  const auto installed = files();
  const ProgramRun nothing = run("repair");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "no problems; nothing changed\n");
  EXPECT_EQ(files(), installed);
  // A repair with nothing to mend must not leave a backup folder behind either.
  EXPECT_TRUE(backups().empty());

  add_through_the_form(db, {{30, {"BEECH BONANZA", "1"}}});
  // A count of 1 covers only itself, so the 30 after it is on the disk but not yet listed.
  write_file(db / "B.IDX", entry_bytes(1) + entry_bytes(30));  // its count not yet raised
  // Taken after the damage, because the backup must hold the bytes repair found, not the sound
  // ones.
  const auto cut_short = files();
  const std::string line = dir + "B.IDX: does not list record 30: found by number, not by name\n";
  const ProgramRun found = run("check");
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(slashed(found.out), line + "1 problem\n");

  const ProgramRun mended = run("repair");
  EXPECT_EQ(mended.status, 0) << mended.err;
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(slashed(mended.out),
            "backup of the old files: " + backup_named() + "\n" + line + "1 problem mended\n");
  // The backup holds every file of the data base, not just the B.IDX that repair rewrites.
  EXPECT_EQ(files_of(backups()[0]), cut_short);
  EXPECT_EQ(read_file(db / "B.IDX"), entry_bytes(2) + entry_bytes(30));
  EXPECT_EQ(run("check").status, 0);

  // The editor's own search runs here in the test process on the mended files, to show that the
  // record is found by name again and the sample record still is.
  console::HeadlessConsole hc;
  ui::Context ctx{hc.con, {}, {}, {}};
  ctx.params.aircraft_path = db.string() + "/";
  store::Store st;
  editor::EditorState es;
  EXPECT_EQ(editor::find_record(ctx, st, es, "BEECH", 17, 8).record_number, 30);
  EXPECT_EQ(editor::find_record(ctx, st, es, "SKY", 17, 8).record_number, 2);
}

TEST_F(CheckCommandTest, FailuresNameTheDirectoryOnStandardError) {
  struct Case {
    const char* command;
    bool dir_exists;
    std::string err;
  };
  // The cases without a directory must come first: once a later case has created db, it stays for
  // the rest of the loop.
  const std::vector<Case> cases{
      {"check", false, "no such directory"},
      {"repair", false, "no such directory"},
      {"check", true, "no data base here; install makes one"},
      {"repair", true, "holds no data base (install makes one)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.dir_exists ? " in an empty directory" : ""));
    if (c.dir_exists) fs::create_directories(db);
    const ProgramRun r = run(c.command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slashed(r.err), "velair-aircraft: " + dir + ": " + c.err + "\n");
  }
  // A failed command must not leave anything in the empty directory.
  EXPECT_TRUE(files_of(db).empty());
}

// Every missing folder is made, however the directory is named: several levels below the working
// directory, an absolute path, or a DOS path in PARM.OVL.
TEST_F(CheckCommandTest, InstallMakesEveryMissingFolderOfItsDirectory) {
  struct Case {
    std::vector<std::string> options;
    const char* parameters;  // the aircraft directory PARM.OVL names, when options name none
    fs::path made;
  };
  const fs::path absolute = scratch.path / "all" / "new" / "db";
  const Case cases[] = {
      {{"--dir", "new/deep/er/db"}, "", scratch.path / "new" / "deep" / "er" / "db"},
      {{"--dir", absolute.string()}, "", absolute},
      {{}, "FROM\\PARM\\AIRCRAFT\\", scratch.path / "FROM" / "PARM" / "AIRCRAFT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made.generic_string());
    write_file(scratch.path / "PARM.OVL", parameters_naming(c.parameters));
    std::vector<std::string> args{"install"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Called directly because run() would add --dir, and the last case needs the directory to come
    // from PARM.OVL.
    const ProgramRun r = run_program(scratch.path, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slashed(r.out),
              "installed a new data base in " + c.made.generic_string() + "/ (the sample record 2)\n");
    // 9999 entries of two bytes each: the count and 9998 numbers.
    EXPECT_EQ(fs::file_size(c.made / "RECORD.IDX"), 19998u);
    EXPECT_EQ(run_program(scratch.path, {"check", "--dir", c.made.string()}).out, "0 problems\n");
  }
}

TEST_F(CheckCommandTest, InstallRefusesAnExistingDataBaseUnlessForced) {
  const ProgramRun made = run("install", {"--empty"});
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(slashed(made.out), "installed a new data base in " + dir + " (no records)\n");
  const auto empty = files();
  write_empty_data_base(scratch.path / "described");
  // An empty install must match the helper's data base byte for byte, so tests that start from the
  // helper start from what install makes.
  EXPECT_EQ(empty, files_of(scratch.path / "described"));

  const ProgramRun refused = run("install");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(slashed(refused.err), "velair-aircraft: " + dir +
                                      ": holds a data base already (--force replaces it, after a backup)\n");
  EXPECT_EQ(files(), empty);

  const ProgramRun forced = run("install", {"--force"});
  EXPECT_EQ(forced.status, 0);
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(slashed(forced.out), "backup of the old files: " + backup_named() +
                                     "\ninstalled a new data base in " + dir + " (the sample record 2)\n");
  EXPECT_EQ(files_of(backups()[0]), empty);
  // Two slots of 236 bytes: a record's slot is its number, so sample record 2 needs slot 1 before
  // it.
  EXPECT_EQ(read_file(db / "AIRCRAFT.DAT").size(), 472u);
}

}  // namespace
}  // namespace commands_test
