// The program in a real terminal: start-up, leaving the terminal as it was on every way out, stops,
// resizes, and keys as terminals send them.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "harness.h"

namespace {

using e2e::Terminal;

const std::string default_parm =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n";

// The process state letter from /proc (R, S, T for stopped ...).
[[maybe_unused]] char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Starts the program in a prepared directory and brings it to the main menu.
struct Running {
  e2e::TempDir dir;
  std::unique_ptr<Terminal> t;
  explicit Running(e2e::Options o = {}) {
    std::filesystem::create_directories(dir.file("VLR/AIRCRAFT"));
    e2e::write_file(dir.file("PARM.OVL"), default_parm);
    o.cwd = dir.path();
    t = std::make_unique<Terminal>(o);
  }
  void to_menu() {
    ASSERT_TRUE(t->wait_for_text(16, "6  EXIT TO DOS")) << t->dump();
  }
};

TEST(Program, WithoutATerminalSaysSoInOneLineAndFails) {
  // Standard input not a terminal; then standard input a terminal but output a pipe.
  for (bool input_is_tty : {false, true}) {
    SCOPED_TRACE(input_is_tty ? "output not a terminal" : "input not a terminal");
    int err[2], out[2];
    ASSERT_EQ(::pipe(err), 0);
    ASSERT_EQ(::pipe(out), 0);
    int pty_master = -1, pty_slave = -1;
    if (input_is_tty) {
      ASSERT_EQ(::openpty(&pty_master, &pty_slave, nullptr, nullptr, nullptr), 0);
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int in = input_is_tty ? pty_slave : ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::execl(VELAIR_PROGRAM, VELAIR_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    ::close(out[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
    const bool wrote_output = ::read(out[0], buf, sizeof buf) > 0;
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(err[0]);
    ::close(out[0]);
    if (input_is_tty) {
      ::close(pty_master);
      ::close(pty_slave);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(message.find("terminal"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(message.back(), '\n');
    EXPECT_FALSE(wrote_output);
  }
}

TEST(Program, FirstStartCreatesTheParametersFileSecondReadsIt) {
  e2e::TempDir dir;
  const std::string notice = "PARM.OVL File Missing, Creating Now...";
  {
    Terminal t(e2e::in_dir(dir.path()));
    ASSERT_TRUE(t.wait_until([&] { return e2e::read_file(dir.file("PARM.OVL")) == default_parm; }))
        << e2e::read_file(dir.file("PARM.OVL")).value_or("(no file)");
    ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS")) << t.dump();
    // The notice stood on row 12 from column 21 before the title replaced it.
    const std::size_t at = t.output().find(notice);
    ASSERT_NE(at, std::string::npos);
    const std::string row12 = t.replay_row(at + notice.size(), 12);
    EXPECT_EQ(row12.substr(20, notice.size()), notice) << row12;
    EXPECT_EQ(row12.substr(0, 20), std::string(20, ' '));

    t.send("6");
    auto status = t.wait_exit();
    ASSERT_TRUE(status) << t.dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(t.alt_screen());
    EXPECT_TRUE(t.cursor_visible());
  }
  Terminal again(e2e::in_dir(dir.path()));
  ASSERT_TRUE(again.wait_for_text(16, "6  EXIT TO DOS")) << again.dump();
  EXPECT_EQ(again.output().find(notice), std::string::npos);
  EXPECT_EQ(e2e::read_file(dir.file("PARM.OVL")), default_parm);
}

}  // namespace
