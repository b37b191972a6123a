// The built program on the paths only Windows has: drive letters (C:\ is the machine's drive, not
// the working directory), network shares and \\?\ paths.
#include <gtest/gtest.h>

#include "program_fixture.h"
#include "support/windows/drives.h"

namespace commands_test {
namespace {

// A folder of this test's own at the top of drive C: (whose root is no temporary folder), removed
// with everything in it.
struct FolderOnDriveC {
  explicit FolderOnDriveC(const std::string& name) : path(fs::path("C:\\") / name) {}
  ~FolderOnDriveC() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  FolderOnDriveC(const FolderOnDriveC&) = delete;
  FolderOnDriveC& operator=(const FolderOnDriveC&) = delete;
  fs::path path;
};

// A path as a Windows user writes it, and as a message names it.
std::string written(const fs::path& p) {
  return as_written(p.generic_string());
}

// The same path in its verbatim form, which Windows takes as it stands (\\?\C:\...).
std::string verbatim(const fs::path& p) {
  return "\\\\?\\" + written(p);
}

TEST_F(ProgramTest, InstallMakesEveryMissingFolderOfADrivesPath) {
  // Named after the scratch folder, so that no other test's can be the same.
  const FolderOnDriveC top(scratch.path.filename().string()),
      parameters_top(top.path.filename().string() + "p");
  struct Case {
    std::vector<std::string> options;
    std::string parameters;  // the aircraft directory PARM.OVL names, when options name none
    fs::path made;
    std::string named;  // as the message names it
  };
  const Case cases[] = {
      {{"--dir", written(top.path / "deep" / "er" / "db")}, "", top.path / "deep" / "er" / "db", ""},
      // PARM.OVL's default is a path of this kind: C:\VLR\AIRCRAFT\.
      {{}, written(parameters_top.path) + "\\VLR\\AIRCRAFT\\", parameters_top.path / "VLR" / "AIRCRAFT", ""},
      {{"--dir", "new\\deep\\db"}, "", scratch.path / "new" / "deep" / "db", ""},
      {{"--dir", verbatim(scratch.path / "long" / "er" / "db")},
       "",
       scratch.path / "long" / "er" / "db",
       verbatim(scratch.path / "long" / "er" / "db")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(written(c.made));
    write_file(scratch.path / "PARM.OVL", parameters_naming(c.parameters));
    std::vector<std::string> args{"install"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string named = c.named.empty() ? written(c.made) : c.named;
    EXPECT_EQ(r.out, "installed a new data base in " + named + "\\ (the sample record 2)\n");
    EXPECT_EQ(fs::file_size(c.made / "RECORD.IDX"), 19998u);
    EXPECT_EQ(run({"check", "--dir", written(c.made)}).out, "0 problems\n");
  }
}

TEST_F(ProgramTest, ADriveThatIsNotThereIsOneMessageForEveryCommand) {
  const char missing = test_support::missing_drive();
  ASSERT_NE(missing, 0) << "every drive letter is taken";
  const std::string dir = std::string(1, missing) + ":\\fleet\\db";
  const std::vector<std::vector<std::string>> calls{{"install"},     {"check"},  {"export"},
                                                    {"import", "-"}, {"repair"}, {"report"}};
  for (std::vector<std::string> args : calls) {
    args.insert(args.begin() + 1, {"--dir", dir});
    SCOPED_TRACE(testing::PrintToString(args));
    const ProgramRun r = run(args, "aircraft\nCUB\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velair-aircraft: " + dir + "\\: drive not ready (no such drive on this machine)\n");
  }
}

// Each command on a data base named by its verbatim path, and files named so.
TEST_F(ProgramTest, AVerbatimPathNamesTheFolderItSays) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  const std::string dir = verbatim(db);
  EXPECT_EQ(run({"check", "--dir", dir}).out, "0 problems\n");
  const ProgramRun exported = run({"export", "--dir", dir, "--output", verbatim(scratch.path / "out.csv")});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(read_file(scratch.path / "out.csv"), run({"export", "--dir", "db"}).out);
  ASSERT_EQ(run({"install", "--empty", "--dir", verbatim(scratch.path / "copy")}).status, 0);
  const ProgramRun imported =
      run({"import", "--dir", verbatim(scratch.path / "copy"), verbatim(scratch.path / "out.csv")});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(files_of(scratch.path / "copy"), files_of(db));
  const ProgramRun refused = run({"export", "--dir", dir, "--output", dir + "\\AIRCRAFT.IMP"});
  EXPECT_EQ(refused.err, "velair-aircraft: " + dir + "\\AIRCRAFT.IMP: " + writes_one + "\n");
}

// A share is a root, as a drive is: its path is never taken for a folder of the working drive.
TEST_F(ProgramTest, AShareThatIsNotThereIsNoSuchDirectoryUnderItsOwnName) {
  for (const char* dir :
       {"\\\\velair-no-such-server\\share\\db", "\\\\?\\UNC\\velair-no-such-server\\share\\db"}) {
    for (const char* command : {"check", "export", "install"}) {
      SCOPED_TRACE(std::string(command) + " " + dir);
      const ProgramRun r = run({command, "--dir", dir});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("velair-aircraft: ") + dir + "\\: no such directory\n");
    }
  }
}

}  // namespace
}  // namespace commands_test
