// The program in a real terminal: start-up, leaving the terminal as it was on every way out, stops,
// resizes, and keys as terminals send them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using e2e::Terminal;

const std::string default_parm =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n";

// The process state letter from /proc (R, S, T for stopped ...).
char process_state(pid_t pid) {
  const std::string stat = e2e::read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Starts the program in a prepared directory and brings it to the main menu.
struct Running {
  e2e::TempDir dir;
  std::unique_ptr<Terminal> t;
  explicit Running(e2e::Options o = {}, const std::string& parm = default_parm) {
    std::filesystem::create_directories(dir.file("VLR/AIRCRAFT"));
    e2e::write_file(dir.file("PARM.OVL"), parm);
    o.cwd = dir.path();
    t = std::make_unique<Terminal>(o);
  }
  void to_menu() { ASSERT_TRUE(t->wait_for_text(16, "6  EXIT TO DOS")) << t->dump(); }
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
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
      message.append(buf, static_cast<std::size_t>(n));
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

TEST(Program, FatalStopLeavesItsMessageOnTheNormalScreen) {
  e2e::TempDir dir;
  // Eight items: the ninth is read past the end of the file.
  e2e::write_file(dir.file("PARM.OVL"),
                  "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\","
                  "\"C:\\VLR\\AIRCRAFT\\\",\"Wilbur T. Skylander\",15,0\r\n");
  Terminal t(e2e::in_dir(dir.path()));
  auto status = t.wait_exit(20);
  ASSERT_TRUE(status) << t.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
  EXPECT_FALSE(t.alt_screen());
  EXPECT_TRUE(t.cooked());
  EXPECT_TRUE(t.wait_for_text("A FATAL error has occurred. Please RE-BOOT.", 1)) << t.dump();
  EXPECT_TRUE(t.wait_for_text("ERR =  62", 1)) << t.dump();
}

// However the program is ended from outside, the terminal gets its modes and normal screen back
// and the program dies of the signal.
TEST(Program, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    Running run;
    Terminal& t = *run.t;
    ASSERT_TRUE(t.wait_until([&] { return t.alt_screen() && !t.cooked() && t.bytes_received() > 200; }))
        << t.dump();
    ::kill(t.pid(), sig);
    auto status = t.wait_exit();
    ASSERT_TRUE(status) << t.dump();
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), sig);
    EXPECT_FALSE(t.alt_screen());
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_TRUE(t.cooked());
  }
}

TEST(Program, StopGivesTheTerminalBackAndContinueRepaintsEverything) {
  e2e::Options o;
  o.job_control = true;
  Running run(o);
  Terminal& t = *run.t;
  run.to_menu();
  if (HasFatalFailure()) return;

  ::kill(t.pid(), SIGTSTP);
  ASSERT_TRUE(t.wait_until([&] { return !t.alt_screen() && t.cooked() && process_state(t.pid()) == 'T'; }))
      << t.dump() << process_state(t.pid());
  EXPECT_TRUE(t.cursor_visible());

  ::kill(t.pid(), SIGCONT);
  // Back on a fresh alternate screen: everything on it was sent again.
  ASSERT_TRUE(t.wait_until([&] {
    return t.alt_screen() && !t.cooked() && t.row(16).find("6  EXIT TO DOS") != std::string::npos &&
           t.row(1).find("VELAIR MODULE") != std::string::npos &&
           t.row(19).find("\u255a") != std::string::npos;
  })) << t.dump();
  t.send("6");
  auto status = t.wait_exit();
  ASSERT_TRUE(status) << t.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(Program, TooSmallTerminalGetsANoticeUntilEnlarged) {
  e2e::Options o;
  o.rows = 20;
  o.cols = 60;
  Running run(o);
  Terminal& t = *run.t;
  ASSERT_TRUE(t.wait_for_text("Please enlarge the terminal to at least 80 x 25")) << t.dump();

  t.resize(25, 80);
  run.to_menu();
  if (HasFatalFailure()) return;
  std::vector<std::string> menu;
  for (int r = 2; r <= 25; ++r) menu.push_back(t.row(r));

  // Larger: the screen is sent again whole at the top left, the rest blank; smaller again: the
  // notice; then back.
  const std::size_t before_resize = t.output().size();
  t.resize(30, 100);
  ASSERT_TRUE(t.wait_until([&] {
    if (t.output().find("\x1b[2J", before_resize) == std::string::npos) return false;
    for (int r = 2; r <= 25; ++r)
      if (t.text(r, 1, 80) != menu[static_cast<std::size_t>(r - 2)] ||
          t.text(r, 81, 20) != std::string(20, ' '))
        return false;
    for (int r = 26; r <= 30; ++r)
      if (t.row(r) != std::string(100, ' ')) return false;
    return t.row(1).find("VELAIR MODULE") != std::string::npos;
  })) << t.dump();
  t.resize(24, 80);
  ASSERT_TRUE(t.wait_for_text("Please enlarge the terminal")) << t.dump();
  t.resize(25, 80);
  ASSERT_TRUE(t.wait_until([&] {
    for (int r = 2; r <= 25; ++r)
      if (t.row(r) != menu[static_cast<std::size_t>(r - 2)]) return false;
    return t.row(1).find("VELAIR MODULE") != std::string::npos;
  })) << t.dump();
  t.send("6");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
}

// VELAIR MENU replaces the program by the launcher, in a terminal given back; a launcher that
// cannot be run brings the program back into the terminal with its screen whole.
TEST(Program, LauncherRunsInTheRestoredTerminal) {
  for (bool executable : {true, false}) {
    SCOPED_TRACE(executable ? "launcher runs" : "launcher not executable");
    Running run;
    std::filesystem::create_directories(run.dir.file("VLR"));
    e2e::write_file(
        run.dir.file("VLR/VELAIR.EXE"),
        "#!/bin/sh\ncase \"$(stty -a)\" in *-icanon*) m=RAW;; *) m=COOKED;; esac\necho LAUNCHED $m\n");
    ::chmod(run.dir.file("VLR/VELAIR.EXE").c_str(), executable ? 0755 : 0644);
    Terminal& t = *run.t;
    run.to_menu();
    if (HasFatalFailure()) return;
    t.send("4");
    if (executable) {
      ASSERT_TRUE(t.wait_for_text("LAUNCHED COOKED")) << t.dump();
      EXPECT_FALSE(t.alt_screen());
      auto status = t.wait_exit();
      ASSERT_TRUE(status) << t.dump();
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    } else {
      ASSERT_TRUE(t.wait_for_text_at(24, 32, "File not found.")) << t.dump();
      ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS")) << t.dump();
      EXPECT_TRUE(t.alt_screen());
      EXPECT_FALSE(t.cooked());
      t.send("6");
      ASSERT_TRUE(t.wait_exit()) << t.dump();
    }
  }
}

// PC colours reach the terminal as their ANSI colours: yellow (PC 14) on blue (PC 1) is bright
// yellow (ANSI 11) on blue (ANSI 4); a foreground + 16 blinks.
TEST(Program, ColoursOfTheParametersShowAsAnsiColours) {
  std::string parm = default_parm;
  parm.replace(parm.find(",15,0,"), 6, ",14,1,");
  Running run({}, parm);
  Terminal& t = *run.t;
  run.to_menu();
  if (HasFatalFailure()) return;
  const e2e::CellInfo title = t.cell(1, 33);
  EXPECT_EQ(title.text, "V");
  EXPECT_EQ(title.fg, 11);
  EXPECT_EQ(title.bg, 4);
  EXPECT_FALSE(title.blink);
  t.send("1");
  ASSERT_TRUE(t.wait_for_text_at(1, 30, " WORK WITH ")) << t.dump();
  const e2e::CellInfo pointer = t.cell(19, 25);
  EXPECT_EQ(pointer.text, "\u25ba");
  EXPECT_TRUE(pointer.blink);
  EXPECT_EQ(pointer.fg, 11);
  EXPECT_EQ(pointer.bg, 4);
}

// Function keys in the forms xterm, rxvt and the Linux console send reach the record editor as F1;
// what the line input shows proves that unknown sequences vanished whole and Escape came alone.
TEST(Program, KeysAsTerminalsSendThem) {
  Running run;
  Terminal& t = *run.t;
  run.to_menu();
  if (HasFatalFailure()) return;
  t.send("1");
  ASSERT_TRUE(t.wait_for_text_at(1, 30, " WORK WITH ")) << t.dump();
  const std::pair<const char*, const char*> f1_forms[] = {
      {"xterm", "\x1bOP"}, {"rxvt", "\x1b[11~"}, {"linux console", "\x1b[[A"}};
  for (const auto& [terminal, f1] : f1_forms) {
    SCOPED_TRACE(terminal);
    t.send(f1);
    ASSERT_TRUE(t.wait_for_text_at(1, 30, "    GET   ")) << t.dump();
    ASSERT_TRUE(t.wait_for_text(20, "Enter AIRCRAFT NAME or NUMBER and/or press [RET]")) << t.dump();
    t.send("ab\x1b[99~\x1b[<0;3;4M\x1b[200~c\x1b[Id");
    ASSERT_TRUE(t.wait_for_text(20, "[RET]     abcd\u25ba ")) << t.dump();
    t.send(e2e::keys::escape);  // clears the answer
    ASSERT_TRUE(t.wait_for_text(20, "[RET]     \u25ba ")) << t.dump();
    t.send(e2e::keys::escape);  // gives up the command
    ASSERT_TRUE(t.wait_for_text_at(1, 30, " WORK WITH ")) << t.dump();
  }
  t.send(e2e::keys::escape);
  ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS")) << t.dump();
  t.send("6");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
}

}  // namespace
