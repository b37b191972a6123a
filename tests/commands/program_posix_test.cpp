// The built program on what only a POSIX system has: drive C: of the parameters file as the working
// directory (on Windows it is the machine's own drive C:), FIFOs, descriptors of the caller's as the
// program's own, device nodes, and symbolic links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>

#include "posix/spawn.h"
#include "program_fixture.h"

namespace commands_test {
namespace {

// The program with descriptors of this process as its own (its number -> ours); its exit status.
int run_with_descriptors(const fs::path& cwd, const std::vector<std::string>& args,
                         const std::map<int, int>& descriptors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (auto [theirs, ours] : descriptors) posix_spawn_file_actions_adddup2(&actions, ours, theirs);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  return test_support::wait_for(test_support::spawn(VELAIR_PROGRAM, args, actions)).status;
}

// Everything a descriptor gives until its end, which it then closes.
std::string drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

TEST_F(ProgramTest, TheDriveOfTheParametersFileIsTheWorkingDirectory) {
  write_empty_data_base(scratch.path / "Planes");
  add_through_the_form(scratch.path / "Planes", {{5, {"ZLIN"}}});
  write_file(scratch.path / "PARM.OVL", parameters_naming("C:\\PLANES\\"));
  const ProgramRun found = run({"export"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("\r\n5,ZLIN,"), std::string::npos) << found.out;
}

// A copy of an earlier version locks the aircraft directory itself (flock): a command waits for it,
// says so once it has waited a second, and goes on when the lock is let go.
TEST_F(ProgramTest, AnEarlierVersionsDirectoryLockIsWaitedFor) {
  write_empty_data_base(db);
  const int earlier = ::open(db.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(earlier, LOCK_EX), 0);
  StartedProgram check(scratch.path, {"check", "--dir", "db"});
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1300))
    ASSERT_FALSE(check.ended()) << "check did not wait for the earlier version's lock";
  ::close(earlier);
  const ProgramRun r = check.wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0 problems\n");
  EXPECT_EQ(r.err, "velair-aircraft: " + db.string() +
                       "/: waiting for another copy of the program that is writing the data base\n");
}

TEST_F(ProgramTest, InstallMakesTheMissingFoldersOfTheParametersDirectory) {
  // An existing folder is matched without regard to case; the missing ones below it are made.
  fs::create_directory(scratch.path / "Sim");
  write_file(scratch.path / "PARM.OVL", parameters_naming("C:\\SIM\\VLR\\AIRCRAFT\\"));
  const ProgramRun made = run({"install"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(fs::file_size(scratch.path / "Sim" / "VLR" / "AIRCRAFT" / "RECORD.IDX"), 19998u);
  EXPECT_EQ(run({"check"}).status, 0);
  // Other commands still need the directory to be there.
  write_file(scratch.path / "PARM.OVL", parameters_naming("C:\\NONE\\AIRCRAFT\\"));
  EXPECT_EQ(run({"check"}).status, 1);
  EXPECT_FALSE(fs::exists(scratch.path / "NONE"));
}

// Only a regular file is written beside and renamed into place: a link is followed to it, and a FIFO
// or a descriptor (as the shell's >(...) gives one) is written as it is.
TEST_F(ProgramTest, ExportFollowsLinksAndWritesPipesInPlace) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  const std::string csv = run({"export", "--dir", "db"}).out;
  ASSERT_NE(csv, "");

  fs::create_directories(scratch.path / "out");
  fs::create_directories(scratch.path / "sub");
  fs::create_symlink("../sub/target.csv", scratch.path / "out" / "link.csv");
  for (const char* round : {"a missing target is made", "an existing one replaced"}) {
    SCOPED_TRACE(round);
    const ProgramRun r = run({"export", "--dir", "db", "--output", "out/link.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(scratch.path / "out" / "link.csv"));
    EXPECT_EQ(read_file(scratch.path / "sub" / "target.csv"), csv);
  }

  ASSERT_EQ(mkfifo((scratch.path / "fifo").c_str(), 0600), 0);
  const int reader = ::open((scratch.path / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ProgramRun to_fifo = run({"export", "--dir", "db", "--output", "fifo"});
  EXPECT_EQ(to_fifo.status, 0) << to_fifo.err;
  EXPECT_EQ(drain(reader), csv);
  EXPECT_TRUE(fs::is_fifo(scratch.path / "fifo"));

  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  EXPECT_EQ(run_with_descriptors(scratch.path, {"export", "--dir", "db", "--output", "/dev/fd/9"},
                                 {{9, pipe_fds[1]}}),
            0);
  ::close(pipe_fds[1]);
  EXPECT_EQ(drain(pipe_fds[0]), csv);

  for (const char* standard_output : {"-", "/dev/fd/1"}) {
    SCOPED_TRACE(standard_output);
    const ProgramRun r = run({"export", "--dir", "db", "--output", standard_output});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, csv);
  }
}

// Device nodes made in the scratch directory stand for /dev/null and /dev/full, so that a program
// that renames over its output harms nothing of the system's.
TEST_F(ProgramTest, ExportWritesDevicesInPlaceAndTellsAFullOne) {
  const fs::path null_device = scratch.path / "null", full_device = scratch.path / "full";
  if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "device nodes cannot be made here";
  const int full = ::open(full_device.c_str(), O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "device nodes cannot be opened here";
  write_empty_data_base(db);
  add_through_the_form(db, fleet);

  const ProgramRun to_null = run({"export", "--dir", "db", "--output", "null"});
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  EXPECT_TRUE(fs::is_character_file(null_device));
  const ProgramRun to_full = run({"export", "--dir", "db", "--output", "full"});
  EXPECT_EQ(to_full.status, 1);
  EXPECT_EQ(to_full.err, "velair-aircraft: full: disk full\n");
  EXPECT_TRUE(fs::is_character_file(full_device));

  // Standard output on the full device: an export, and the one line of a sound check.
  for (const char* command : {"export", "check"}) {
    SCOPED_TRACE(command);
    int err_fds[2];
    ASSERT_EQ(::pipe2(err_fds, O_CLOEXEC), 0);
    EXPECT_EQ(run_with_descriptors(scratch.path, {command, "--dir", "db"}, {{1, full}, {2, err_fds[1]}}), 1);
    ::close(err_fds[1]);
    EXPECT_EQ(drain(err_fds[0]), "velair-aircraft: standard output: cannot be written\n");
  }
  ::close(full);
}

TEST_F(ProgramTest, SaysALoopOfLinksIsNoDirectory) {
  fs::create_symlink("loop", scratch.path / "loop");
  expect_every_command_refuses("loop", "too many levels of symbolic links");
}

// Names that differ in case only are two files here (one on Windows); a link to a file of the data
// base is that file, and a link to a name of its files would make one.
TEST_F(ProgramTest, ExportNeverWritesOverAFileOfTheDataBaseByAnotherCaseOrALink) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  fs::rename(db / "S.IDX", db / "s.idx");
  fs::create_symlink("db/Z.IDX", scratch.path / "soft.csv");
  fs::create_symlink("db/9.IDX", scratch.path / "nine.csv");
  const auto before = files_of(db);
  expect_export_refused("db/s.idx", "is the data base's s.idx" + writes_over);
  expect_export_refused("db/aircraft.dat", writes_one);
  expect_export_refused("soft.csv", "is the data base's Z.IDX" + writes_over);
  expect_export_refused("nine.csv", writes_one);  // an index of 9
  EXPECT_EQ(files_of(db), before);
  EXPECT_TRUE(fs::is_symlink(scratch.path / "soft.csv"));
}

}  // namespace
}  // namespace commands_test
