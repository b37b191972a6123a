// What only a POSIX system gives the import to read: a file through a symbolic link, /dev/stdin, and
// a pipe as descriptor 3, as a shell's <(...) gives it (/dev/fd/3).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "posix/spawn.h"
#include "program.h"

namespace commands_test {
namespace {

// The program reading `piped` from the read end of a pipe as its descriptor 3.
ProgramRun run_piped(const fs::path& cwd, const std::vector<std::string>& args, const std::string& piped) {
  Scratch io;
  int fds[2];
  // Both ends close on exec, so the program keeps only the copy that dup2 puts at 3. Were the
  // write end to leak into it, it would hold its own input open and never reach the end.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 3);
  posix_spawn_file_actions_addopen(&actions, 1, (io.path / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, (io.path / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const pid_t pid = test_support::spawn(VELAIR_PROGRAM, args, actions);
  close(fds[0]);
  // One write before anything waits for the program, so the input has to fit in the pipe's buffer;
  // a short write fails the test.
  const bool whole = write(fds[1], piped.data(), piped.size()) == static_cast<ssize_t>(piped.size());
  // This must come before wait_for: the program sees the end of its input only once the last write
  // end is closed.
  close(fds[1]);
  EXPECT_TRUE(whole) << "the pipe took less than the input";
  const test_support::ChildEnd end = test_support::wait_for(pid);
  return {end.status, read_file(io.path / "out"), read_file(io.path / "err"), end.peak_kib};
}

TEST(ImportOnPosix, ReadsAFileThroughALinkOrADescriptor) {
  Scratch scratch;
  const fs::path db = scratch.path / "db";
  write_empty_data_base(db);
  write_file(scratch.path / "rows.csv", "aircraft\r\nlinked\r\n");
  // The target is relative, so it is resolved from the folder of the link, not from the directory
  // of the test process.
  fs::create_symlink("rows.csv", scratch.path / "link.csv");
  const ProgramRun linked = run_program(scratch.path, {"import", "--dir", db.string(), "link.csv"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.out, "imported 1 record\n");

  // run_program puts the input in a file, so /dev/stdin leads to a regular file here, and only the
  // run after it reads a real pipe.
  const ProgramRun from_stdin =
      run_program(scratch.path, {"import", "--dir", db.string(), "/dev/stdin"}, "aircraft\r\nfrom stdin\r\n");
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out, "imported 1 record\n");
  const ProgramRun piped = run_piped(scratch.path, {"import", "--dir", db.string(), "/dev/fd/3"},
                                     "aircraft\r\npiped one\r\npiped two\r\n");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "imported 2 records\n");

  // All three imports add to one data base. Entry 1 is taken from the start, so the four records
  // get 2 to 5 in the order of the runs, their names in upper case.
  EXPECT_EQ(numbers_and_names(run_program(scratch.path, {"export", "--dir", db.string()}).out),
            (std::vector<std::string>{"number,aircraft", "2,LINKED", "3,FROM STDIN", "4,PIPED ONE",
                                      "5,PIPED TWO"}));
}

}  // namespace
}  // namespace commands_test
