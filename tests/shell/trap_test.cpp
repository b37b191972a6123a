/*
 * Checks how errors raised during a run are answered: depending on the number they are dropped,
 * shown as a disk message followed by a notice, or end the run. The first tests call fatal_stop,
 * react_to_error and disk_reaction directly; the last ones reach them through main_menu, with
 * paths that really fail in a temporary directory. The outcome is read from the recorded frames,
 * the final screen and the saved error number and line. A fatal end arrives as a FatalStopped
 * exception, so a test can catch it and still look at the screen.
 */
#include "shell/trap.h"

#include <gtest/gtest.h>

#include "shell/menu.h"
#include "shell_rig.h"

namespace {

using shell_test::frame_row;
using shell_test::frame_text;
using shell_test::frames_where;
using shell_test::menu_key;
using shell_test::Rig;

bool is_disk_message(const console::Screen& f) {
  return frame_row(f, 12) == shell_test::centred_row(std::string(shell::disk_message));
}
bool is_disk_notice(const console::Screen& f) {
  return frame_text(f, 8, 11, 20) == "Please check your fl";
}

TEST(FatalStop, ScreenTonesAndSavedError) {
  Rig rig;
  auto& c = rig.con;
  console::set_colours(c, 14, 1);
  // The window is set to 7..18 so that its return to 1..24 can be seen below. The colours, by
  // contrast, must be kept: 1 * 16 + 14 = 0x1E.
  console::set_scroll_window(c, 7, 18);
  console::write_text(c, "something");
  EXPECT_THROW(shell::fatal_stop(c, 62, 123), shell::FatalStopped);

  // The 43 characters of the message and 37 blanks fill the 80 columns, so nothing of the older
  // screen may remain on the row.
  EXPECT_EQ(console::row_text(c, 12), "A FATAL error has occurred. Please RE-BOOT." + std::string(37, ' '));
  EXPECT_EQ(console::cells_text(c, 13, 1, 22), "ERR =  62  LINE  123  ");
  EXPECT_EQ(console::row_attrs(c, 1)[0], 0x1E);  // cleared in the colours of the moment
  for (int row : {1, 11, 14, 25}) EXPECT_EQ(console::row_text(c, row), std::string(80, ' ')) << row;
  EXPECT_EQ(c.scroll_top, 1);
  EXPECT_EQ(c.scroll_bottom, 24);
  ASSERT_EQ(rig.backend.tones.size(), 2u);
  EXPECT_EQ(rig.backend.tones[0].first, 200);
  EXPECT_NEAR(rig.backend.tones[0].second, 3 / console::ticks_per_second, 1e-6);
  EXPECT_EQ(rig.backend.tones[1].first, 50);
  EXPECT_NEAR(rig.backend.tones[1].second, 1 / console::ticks_per_second, 1e-6);
  EXPECT_EQ(c.saved_error_number, 62);
  EXPECT_EQ(c.saved_error_line, 123);
}

TEST(Trap, ReactionChosenByTheNumber) {
  enum class Seen { dropped, disk_notice, fatal };
  struct Case {
    int number;
    Seen seen;
  };
  const Case cases[] = {
      {24, Seen::dropped},     {25, Seen::dropped},     {27, Seen::dropped},     {68, Seen::dropped},
      {52, Seen::fatal},       {53, Seen::fatal},       {54, Seen::fatal},       {64, Seen::fatal},
      {61, Seen::disk_notice}, {70, Seen::disk_notice}, {71, Seen::disk_notice}, {76, Seen::disk_notice},
      {55, Seen::fatal},       {57, Seen::fatal},       {62, Seen::fatal},       {63, Seen::fatal},
      {67, Seen::fatal},       {72, Seen::fatal},       {75, Seen::fatal}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.number);
    Rig rig;
    // Queued in each case but needed just by the disk notice, which would otherwise wait for an
    // answer; the empty script checked below shows that it was read.
    rig.backend.type("N");
    console::write_text(rig.con, "screen before");
    bool fatal = false;
    try {
      shell::react_to_error(*rig.rs, console::Error(k.number, 321));
    } catch (const shell::FatalStopped&) {
      fatal = true;
    }
    const auto& frames = rig.backend.frames;
    EXPECT_EQ(fatal, k.seen == Seen::fatal);
    EXPECT_EQ(!frames_where(frames, is_disk_notice).empty(), k.seen == Seen::disk_notice);
    EXPECT_EQ(!frames_where(frames, is_disk_message).empty(), k.seen == Seen::disk_notice);
    switch (k.seen) {
      case Seen::dropped:
        EXPECT_EQ(console::cells_text(rig.con, 1, 1, 13), "screen before");
        // A dropped error leaves the screen and the saved number alone; its one trace here is the
        // counter of dropped printer errors.
        EXPECT_EQ(rig.con.saved_error_number, 0);
        EXPECT_EQ(rig.con.printer_errors_dropped, 1);
        break;
      case Seen::disk_notice:
        EXPECT_TRUE(rig.backend.script.empty());  // the N answered the notice
        EXPECT_EQ(rig.con.saved_error_number, k.number);
        EXPECT_EQ(rig.con.saved_error_line, 321);
        break;
      case Seen::fatal:
        // A number is written with a blank on either side, hence two blanks before it and one
        // after.
        EXPECT_EQ(console::cells_text(rig.con, 13, 1, 10), "ERR =  " + std::to_string(k.number) + " ");
        EXPECT_EQ(rig.con.saved_error_number, k.number);
        break;
    }
  }
}

TEST(Trap, DiskMessageLastsOneSecondBeforeTheNotice) {
  Rig rig;
  rig.backend.type("N");
  shell::disk_reaction(*rig.rs, console::Error(61, 1));
  const auto messages = frames_where(rig.backend.frames, is_disk_message);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(frame_text(*messages.front(), 12, 11, 6), "A DISK");
  EXPECT_TRUE(shell_test::frame_blank_except(*messages.front(), 12));
  // The message stands its second alone; the notice takes its place at once after it.
  const auto shown = shell_test::seconds_shown(rig.backend, is_disk_message);
  ASSERT_TRUE(shown);
  EXPECT_NEAR(*shown, shell_test::one_second_wait, 1e-9);
  const auto notices = frames_where(rig.backend.frames, is_disk_notice);
  ASSERT_FALSE(notices.empty());
  EXPECT_LT(messages.front(), notices.front());
}

TEST(Trap, ReenteredDiskReactionIsBounded) {
  Rig rig;
  // Starting at the limit has the effect of that many nested reactions: the next disk error must
  // end the run instead of opening another notice.
  rig.rs->trap_depth = shell::max_trap_depth;
  EXPECT_THROW(shell::disk_reaction(*rig.rs, console::Error(71, 5)), shell::FatalStopped);
  EXPECT_EQ(console::cells_text(rig.con, 13, 1, 9), "ERR =  71");
  // The depth is the same after the throw, so a refused entry must not leave the counter raised.
  EXPECT_EQ(rig.rs->trap_depth, shell::max_trap_depth);
}

class TrapInScreens : public shell_test::TempDirTest {};

// Installing into a directory that is not there: the disk message and notice; Y starts the
// installation again, whose own failure is answered the same way; N returns to the main menu.
TEST_F(TrapInScreens, InstallationFailingAgainInsideTheNotice) {
  Rig rig;
  const std::string missing = dos_dir("NOWHERE");
  menu_key(rig.backend, "5");
  rig.backend.type(missing + "\r" + "Y");  // first installation
  rig.backend.type("Y");                   // the notice: install again
  rig.backend.type(missing + "\r" + "Y");  // second installation fails the same way
  rig.backend.type("N");                   // the second notice
  menu_key(rig.backend, "6");
  EXPECT_EQ(shell::main_menu(*rig.rs), shell::MenuEnd::exit);

  const auto& frames = rig.backend.frames;
  EXPECT_EQ(frames_where(frames, is_disk_message).size(), 2u);
  // One menu before the installation and one after the second notice. The N there ends both nested
  // reactions, which is why trap_depth is 0 again below.
  EXPECT_EQ(frames_where(frames, shell_test::is_menu).size(), 2u);
  EXPECT_TRUE(rig.backend.script.empty());
  EXPECT_EQ(rig.rs->trap_depth, 0);
  EXPECT_EQ(rig.con.saved_error_number, console::err::path_not_found);
  // The dialogue reports a missing folder and does not create it, unlike store::make_data_base,
  // which makes the parents too.
  EXPECT_FALSE(std::filesystem::exists(dir / "NOWHERE"));
}

// An error other than a disk error inside the installation that the notice started is fatal, not a
// new notice.
TEST_F(TrapInScreens, FatalErrorInsideTheReactionEndsTheRun) {
  std::filesystem::create_directories(dir / "OLD" / "AIRCRAFT.DAT");  // cannot be opened as a file
  Rig rig;
  // The missing suite path raises the first disk error. Its notice starts the installation, so the
  // next error arises while that reaction is still running.
  rig.ctx().params.suite_path = dos_dir("NO_SUITE");
  menu_key(rig.backend, "4");
  rig.backend.type("Y");                          // the notice: install
  // OLD holds no A.IDX, so no overwrite notice comes and one Y after the path is enough.
  rig.backend.type(dos_dir("OLD") + "\r" + "Y");  // into OLD
  EXPECT_THROW(shell::main_menu(*rig.rs), shell::FatalStopped);
  EXPECT_EQ(console::cells_text(rig.con, 13, 1, 9), "ERR =  75");
  EXPECT_EQ(rig.con.saved_error_number, console::err::path_file_access);
  // The single message belongs to the missing suite path; error 75 went straight to the fatal
  // screen.
  EXPECT_EQ(frames_where(rig.backend.frames, is_disk_message).size(), 1u);
}

}  // namespace
