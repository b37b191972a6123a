/*
 * Runs shell::start_up from beginning to end on a recording console and checks which stages were
 * reached and in what order: parameters, title, menu, ending. The contents of PARM.OVL in the
 * temporary working directory, together with the queued keys, decide the path taken. Errors are
 * expected to come back as an Ending value and not as an exception, with the details left on the
 * screen and in the console's saved error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "shell/shell.h"
#include "shell/title.h"
#include "shell_rig.h"

namespace {

using shell_test::frame_text;
using shell_test::frames_where;
using shell_test::menu_key;

const std::string default_line =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n";

// Holds a console with its back end and printer but no run state, as start_up is given the console
// alone. The console keeps pointers to the other two members, so they must live as long as it
// does.
struct Program {
  shell_test::RecordingBackend backend;
  console::MemoryPrinter printer;
  console::Console con;
  Program() {
    con.backend = &backend;
    con.printer = &printer;
  }
  bool showed(std::function<bool(const console::Screen&)> pred) const {
    return !frames_where(backend.frames, pred).empty();
  }
};

// Matches either title picture, because both have the same first letter row.
bool is_title(const console::Screen& s) {
  return frame_text(s, 10, 7, 66) == shell::logo_picture(1)[0];
}
bool is_parm_notice(const console::Screen& s) {
  return frame_text(s, 12, 21, 38) == "PARM.OVL File Missing, Creating Now...";
}

class StartUp : public shell_test::TempDirTest {};

TEST_F(StartUp, FirstRunCreatesParametersThenTitleMenuAndExit) {
  Program run;
  menu_key(run.backend, "6");
  EXPECT_EQ(shell::start_up(run.con), shell::Ending::normal);

  EXPECT_EQ(read_file(dir / "PARM.OVL"), default_line);
  const auto notice = frames_where(run.backend.frames, is_parm_notice);
  const auto title = frames_where(run.backend.frames, is_title);
  const auto menu = frames_where(run.backend.frames, shell_test::is_menu);
  ASSERT_FALSE(notice.empty());
  ASSERT_FALSE(title.empty());
  ASSERT_FALSE(menu.empty());
  // Comparing pointers into one vector compares the order of display: the last notice comes before
  // the first title, and the last title before the first menu.
  EXPECT_LT(notice.back(), title.front());
  EXPECT_LT(title.back(), menu.front());
  // The end: cleared, scroll window 1..24, function keys assigned for the whole run.
  EXPECT_TRUE(shell_test::frame_blank_except(run.con.screen, 0));
  EXPECT_EQ(run.con.scroll_top, 1);
  EXPECT_EQ(run.con.scroll_bottom, 24);
  EXPECT_TRUE(run.con.key_line_hidden);
  // Key index 0 is assigned character 201 and index 8 character 209, one character each.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(run.con.function_keys[k], std::string(1, static_cast<char>(201 + k)));
}

TEST_F(StartUp, SecondRunReadsTheFileWithoutNotice) {
  // Empty quoted strings still count as items, so this line has its full nine and loads without an
  // error.
  write_file(dir / "PARM.OVL",
             "\"C:\\VLR\\\",\"\",\"\",\"\",\"C:\\VLR\\AIRCRAFT\\\",\"Amelia\",14,1,\"\"\r\n");
  Program run;
  menu_key(run.backend, "6");
  EXPECT_EQ(shell::start_up(run.con), shell::Ending::normal);
  EXPECT_FALSE(run.showed(is_parm_notice));
  const auto menus = frames_where(run.backend.frames, shell_test::is_menu);
  ASSERT_FALSE(menus.empty());
  EXPECT_EQ(frame_text(*menus.back(), 5, 36, 8), "\"Amelia\"");
  EXPECT_EQ(menus.back()->at(5, 36).attr, 0x1E);
  const auto titles = frames_where(run.backend.frames, is_title);
  ASSERT_FALSE(titles.empty());
  // Column 13 is the first inked one of the logo: the line starts at column 7 and has six blanks
  // before the letters.
  EXPECT_EQ(titles.front()->at(10, 13).attr, 0x1E);
}

// The read error raised for the missing ninth item is not answered with a notice; it ends the run
// with number 62 on the screen.
TEST_F(StartUp, EightItemsEndInTheFatalStopBeforeTheTitle) {
  write_file(dir / "PARM.OVL", "\"C:\\VLR\\\",\"a\",\"b\",\"c\",\"d\",\"e\",15,0\r\n");
  Program run;
  EXPECT_EQ(shell::start_up(run.con), shell::Ending::fatal);
  EXPECT_EQ(console::row_text(run.con, 12).substr(0, 43), "A FATAL error has occurred. Please RE-BOOT.");
  EXPECT_EQ(console::cells_text(run.con, 13, 1, 9), "ERR =  62");
  EXPECT_FALSE(run.showed(is_title));
  // Only the fatal stop's two tones: the title tune never started.
  ASSERT_EQ(run.backend.tones.size(), 2u);
  EXPECT_EQ(run.backend.tones[0].first, 200);
}

TEST_F(StartUp, DiskErrorWritingTheParametersEndsTheStartUp) {
  // A link into a directory that is not there: creating the file finds no path.
  std::filesystem::create_symlink(dir / "MISSING" / "PARM.OVL", dir / "PARM.OVL");
  Program run;
  run.backend.type("N");
  EXPECT_EQ(shell::start_up(run.con), shell::Ending::normal);
  EXPECT_EQ(run.con.saved_error_number, console::err::path_not_found);
  EXPECT_TRUE(run.showed(is_parm_notice));
  EXPECT_TRUE(run.showed(
      [](const console::Screen& f) { return frame_text(f, 8, 11, 20) == "Please check your fl"; }));
  EXPECT_FALSE(run.showed(is_title));
  // The N was taken by the disk notice, so nothing is left in the script.
  EXPECT_TRUE(run.backend.script.empty());
}

// A back end whose first tone fails as if memory ran out: an unexpected failure ends in the fatal
// stop rather than a crash.
class FailingToneBackend : public shell_test::RecordingBackend {
 public:
  // Limits the failure to one tone. The fatal stop sounds tones of its own, and those have to get
  // through for it to finish.
  bool failed = false;
  void sound(std::deque<console::RawKey>& q, int hz, double seconds) override {
    if (!failed) {
      failed = true;
      throw std::bad_alloc();
    }
    RecordingBackend::sound(q, hz, seconds);
  }
};

TEST_F(StartUp, UnexpectedFailureEndsInTheFatalStop) {
  FailingToneBackend backend;
  console::MemoryPrinter printer;
  console::Console con;
  con.backend = &backend;
  con.printer = &printer;
  EXPECT_EQ(shell::start_up(con), shell::Ending::fatal);
  EXPECT_EQ(console::cells_text(con, 13, 1, 18), "ERR =  7  LINE  0 ");
}

}  // namespace
