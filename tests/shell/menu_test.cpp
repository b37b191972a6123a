/*
 * Runs the main menu on a headless console from a script of queued keys and judges it by the
 * screens it presented. A test sets the clock, parameters or files, queues its keys, calls
 * main_menu and then picks frames with frames_where. The keys must be complete before the call, up
 * to the one that ends the menu, because nothing can be added while it runs. The picked pointers
 * lead into the recorder's own vector: their order is the order shown, and a further frame may
 * invalidate them.
 */
#include "shell/menu.h"

#include <gtest/gtest.h>

#include "shell/trap.h"
#include "shell_rig.h"
#include "ui/ui.h"

namespace {

using shell_test::frame_row;
using shell_test::frame_text;
using shell_test::frames_where;
using shell_test::is_menu;
using shell_test::menu_key;
using shell_test::Rig;

class MainMenu : public shell_test::TempDirTest {};

TEST_F(MainMenu, ScreenLayoutWithTheDefaults) {
  Rig rig;
  rig.backend.set_time(1991, 3, 5, 9, 5, 33);
  menu_key(rig.backend, "6");
  EXPECT_EQ(shell::main_menu(*rig.rs), shell::MenuEnd::exit);

  const auto menus = frames_where(rig.backend.frames, is_menu);
  ASSERT_FALSE(menus.empty());
  const auto& s = *menus.back();
  SCOPED_TRACE(shell_test::dump(s));
  EXPECT_EQ(frame_text(s, 1, 4, 10), " 9:05:33AM");
  // Two blanks follow the month whatever the length of the day; DECEMBER  31 in a later test has
  // them too.
  EXPECT_EQ(frame_text(s, 1, 60, 14), "MARCH  5, 1991");
  EXPECT_EQ(frame_text(s, 4, 31, 18), "AIRCRAFT DIRECTORY");
  EXPECT_EQ(frame_text(s, 5, 29, 21), "\"Wilbur T. Skylander\"");
  // The two double-line boxes: 3..6 and 7..19 by 9..71.
  for (auto [row, col, ch] : {std::tuple{3, 9, 201},
                              {3, 71, 187},
                              {6, 9, 200},
                              {6, 71, 188},
                              {7, 9, 201},
                              {19, 71, 188},
                              {5, 9, 186},
                              {5, 71, 186},
                              {12, 9, 186}})
    EXPECT_EQ(s.at(row, col).ch, ch) << row << "," << col;
  EXPECT_EQ(frame_text(s, 11, 28, 19), " 1  EDIT RECORDS   ");
  EXPECT_EQ(frame_text(s, 12, 28, 19), " 2  SEARCH RECORDS ");
  EXPECT_EQ(frame_text(s, 15, 28, 19), " 5  INSTALL        ");
  EXPECT_EQ(frame_text(s, 23, 8, 64), ui::menu_banner);
  // After the choice the screen is cleared.
  EXPECT_TRUE(shell_test::frame_blank_except(rig.con.screen, 0));
}

TEST_F(MainMenu, ColoursOfTheParameters) {
  Rig rig;
  rig.ctx().params.foreground = 14;
  rig.ctx().params.background = 1;
  menu_key(rig.backend, "6");
  shell::main_menu(*rig.rs);
  const auto& s = *frames_where(rig.backend.frames, is_menu).back();
  // Foreground 14 on background 1 gives 1 * 16 + 14 = 0x1E. The cell at 24, 80 shows that the
  // colours reach the far corner, not just the text.
  EXPECT_EQ(s.at(4, 31).attr, 0x1E);
  EXPECT_EQ(s.at(24, 80).attr, 0x1E);
  EXPECT_EQ(s.at(12, 28).attr, 0x1E);
  // The highlight on entry 1 swaps the colours.
  EXPECT_EQ(s.at(11, 30).attr & 0x0F, 1);
  EXPECT_NE(s.at(11, 30).attr, 0x1E);
}

TEST_F(MainMenu, LongOwnerNamesStayInsideTheBox) {
  // At most 58 characters are shown, so 58 and 59 stand on either side of the cut. With the two
  // quotes, 77 to 79 make 79 to 81, around the screen width of 80.
  for (std::size_t length : {0u, 20u, 58u, 59u, 60u, 77u, 78u, 79u, 150u}) {
    SCOPED_TRACE(length);
    Rig rig;
    std::string owner;
    for (std::size_t i = 0; i < length; ++i) owner += static_cast<char>('A' + i % 26);
    rig.ctx().params.owner_name = owner;
    menu_key(rig.backend, "6");
    shell::main_menu(*rig.rs);
    const auto menus = frames_where(rig.backend.frames, is_menu);
    ASSERT_FALSE(menus.empty());
    const auto& s = *menus.back();
    const std::string shown = "\"" + owner.substr(0, 58) + "\"";
    // With 58 letters and two quotes the text is 60 wide: it starts at column (80 - 60) / 2 = 10
    // and ends at 69. Indexes 8 and 70 are columns 9 and 71, where the sides of the box must
    // survive.
    EXPECT_EQ(frame_row(s, 5), shell_test::centred_row(shown).replace(8, 1, "\xBA").replace(70, 1, "\xBA"));
    EXPECT_EQ(frame_text(s, 6, 10, 61), std::string(61, '\xCD'));
    EXPECT_EQ(frame_text(s, 4, 31, 18), "AIRCRAFT DIRECTORY");
  }
}

TEST_F(MainMenu, ReturnFromAScreenRedrawsWithFreshDateAndFirstEntry) {
  Rig rig;
  rig.backend.set_time(1999, 12, 31, 23, 59, 50);
  rig.backend.pause(0.05);
  // Two steps down from entry 1 reach entry 3. Without the pause before them these keys would be
  // lost when the menu empties the key buffer.
  rig.backend.extended(console::scan::down);
  rig.backend.extended(console::scan::down);
  rig.backend.type("\r");  // INFORMATION
  rig.backend.pause(20);   // the year turns while the first page is up
  rig.backend.type("ab");
  menu_key(rig.backend, "6");
  EXPECT_EQ(shell::main_menu(*rig.rs), shell::MenuEnd::exit);

  const auto menus = frames_where(rig.backend.frames, is_menu);
  ASSERT_GE(menus.size(), 2u);
  EXPECT_EQ(frame_text(*menus.front(), 1, 60, 18), "DECEMBER  31, 1999");
  const auto& again = *menus.back();
  EXPECT_EQ(frame_text(again, 1, 60, 16), "JANUARY  1, 2000");
  EXPECT_EQ(again.at(11, 30).attr & 0x0F, 0);  // highlight back on entry 1
  // Row 13 is entry 3, where Enter was pressed; it must be back in the plain colours, 15 on 0.
  EXPECT_EQ(again.at(13, 30).attr, 0x0F);
  EXPECT_FALSE(frames_where(rig.backend.frames, [](const console::Screen& f) {
                 return frame_text(f, 9, 10, 20) == "With the addition of";
               }).empty());
}

TEST_F(MainMenu, LauncherThatCannotBeStartedShowsFileNotFound) {
  struct Case {
    const char* what;
    bool file_there;
    int exec_errno;
  };
  for (const Case k :
       {Case{"missing", false, 0}, Case{"not runnable", true, EACCES}, Case{"no program", true, ENOEXEC}}) {
    SCOPED_TRACE(k.what);
    // The cases share one directory, so a file left by the case before has to go first.
    std::filesystem::remove(dir / "VELAIR.EXE");
    if (k.file_there) write_file(dir / "VELAIR.EXE", "not a program");
    Rig rig;
    rig.ctx().params.suite_path = dos_dir();
    rig.backend.exec_errno = k.exec_errno;
    // Any value but 0 would do: it lets the check for 0 at the end prove that the number was
    // cleared.
    rig.con.saved_error_number = 99;
    menu_key(rig.backend, "4");
    menu_key(rig.backend, "6");
    EXPECT_EQ(shell::main_menu(*rig.rs), shell::MenuEnd::exit);

    // A missing file is noticed before a start is tried; one that is there gets a single attempt,
    // which fails with exec_errno.
    EXPECT_EQ(rig.backend.exec_paths.size(), k.file_there ? 1u : 0u);
    const auto is_not_found = [](const console::Screen& f) {
      return frame_row(f, 24) == shell_test::centred_row("File not found.");
    };
    const auto notices = frames_where(rig.backend.frames, is_not_found);
    ASSERT_EQ(notices.size(), 1u);
    // One second, then the menu again.
    const auto shown = shell_test::seconds_shown(rig.backend, is_not_found);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(*shown, shell_test::one_second_wait, 1e-9);
    EXPECT_TRUE(shell_test::frame_blank_except(*notices.front(), 24));
    EXPECT_EQ(frame_text(*notices.front(), 24, 32, 4), "File");
    EXPECT_EQ(frames_where(rig.backend.frames, is_menu).size(), 2u);
    // Both pointers lie in the same vector, so the smaller one was shown earlier: first the
    // notice, then the second menu.
    EXPECT_LT(notices.front(), frames_where(rig.backend.frames, is_menu).back());
    EXPECT_EQ(rig.con.saved_error_number, 0);
    EXPECT_EQ(rig.con.saved_error_line, 0);
  }
}

TEST_F(MainMenu, LauncherPathMissingShowsDiskNoticeAndEnds) {
  Rig rig;
  // A missing directory, unlike a missing file in an existing one, counts as a disk error and
  // leads to the notice, which the N answers.
  rig.ctx().params.suite_path = dos_dir("NO_SUCH_DIR");
  menu_key(rig.backend, "4");
  rig.backend.type("N");
  EXPECT_EQ(shell::main_menu(*rig.rs), shell::MenuEnd::launcher_failed);

  const auto& frames = rig.backend.frames;
  const auto message = frames_where(frames, [](const console::Screen& f) {
    return frame_row(f, 12) == shell_test::centred_row(std::string(shell::disk_message));
  });
  const auto notice = frames_where(
      frames, [](const console::Screen& f) { return frame_text(f, 8, 11, 20) == "Please check your fl"; });
  ASSERT_EQ(message.size(), 1u);
  ASSERT_FALSE(notice.empty());
  EXPECT_LT(message.front(), notice.front());
  EXPECT_EQ(frame_text(*message.front(), 12, 11, 6), "A DISK");
  EXPECT_EQ(rig.con.saved_error_number, console::err::path_not_found);
  // One menu frame means that the menu is not drawn again after the N; main_menu returns instead.
  EXPECT_EQ(frames_where(frames, is_menu).size(), 1u);
}

}  // namespace
