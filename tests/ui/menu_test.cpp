/*
 * Runs the menu and its clock on a headless console with scripted keys and time, then checks the
 * chosen entry, the beeps and the screen left behind. A menu test queues its pause before the keys
 * that should count, then calls ui::menu_select, which returns the number of the chosen entry,
 * counted from 1. Entry n is drawn on row 10 + n, with the hint above the list and the banner on
 * row 23. The clock tests call ui::draw_clock directly, except the one that lets a menu wait for
 * ten seconds.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ui/rig.h"
#include "ui/ui.h"

namespace {

using ui_test::ch;
using ui_test::rep;
using ui_test::Rig;

const std::vector<std::string> main_entries = {"EDIT RECORDS", "SEARCH RECORDS", "INSTALL",
                                               "INFORMATION",  "VELAIR MENU",    "EXIT TO DOS"};
constexpr int fg = 14, bg = 1;
constexpr uint8_t normal = 0x1E;

// The highlight swaps the colours: foreground 1 on background 14, which the console keeps as
// background 14 AND 7 = 6.
constexpr uint8_t swapped = 6 * 16 + 1;

// The menu empties the key buffer before it reads; a script's keys are typed after a short pause
// so that they reach the menu's key loop.
void after_menu_is_up(Rig& r) {
  r.backend.pause(0.05);
}

TEST(MenuSelect, DrawsBannerDateHintAndEntries) {
  Rig r;
  r.backend.set_time(1991, 3, 5, 9, 5, 33);
  after_menu_is_up(r);
  r.backend.type("\r");
  // The date is shown as the caller passes it; the clock in row 1 comes from the time set above.
  EXPECT_EQ(ui::menu_select(r.con, main_entries, 6, fg, bg, "MARCH  5, 1991"), 1);
  EXPECT_EQ(r.cells(23, 8, 64), std::string(ui::menu_banner)) << r.dump();
  EXPECT_EQ(r.cells(1, 60, 14), "MARCH  5, 1991");
  EXPECT_EQ(r.cells(9, 25, 29),
            "Use " + ch(24) + " " + ch(25) + " to select " + ch(17) + rep(2, 196) + ch(217) + " Choose");
  EXPECT_EQ(r.cells(1, 4, 10), " 9:05:33AM");
  // The longest entry has 14 characters and the number and blanks add 5, so each line is 19 wide
  // and starts at 38 - 9.5 = 28.5, rounded to 28.
  EXPECT_EQ(r.cells(12, 28, 19), " 2  SEARCH RECORDS ");
  EXPECT_EQ(r.cells(16, 28, 19), " 6  EXIT TO DOS    ");
  EXPECT_EQ(r.cells(10, 1, 80), rep(80, ' '));
  EXPECT_EQ(r.cells(17, 1, 80), rep(80, ' '));
  EXPECT_EQ(r.cells(11, 27, 1), " ");
  // The highlight covers the full width of the line, columns 28 to 46, blanks included.
  for (int col = 28; col <= 46; ++col) {
    EXPECT_EQ(r.attr(11, col), swapped) << col;  // entry 1 starts highlighted
    EXPECT_EQ(r.attr(12, col), normal) << col;
  }
  EXPECT_EQ(r.con.screen.border, bg);
  EXPECT_EQ(r.con.foreground, fg);
  EXPECT_EQ(r.con.background, bg);
}

TEST(MenuSelect, TemplateColumnFollowsTheLongestEntry) {
  struct Case {
    std::vector<std::string> entries;
    int column;
    std::string first_line;
  };
  // The column is 38 less half the line's width: "SCREEN ONLY" has 11 characters, 11 + 5 = 16, and
  // 38 - 8 = 30. The entry of 90 letters would start left of the screen, so its column is held at
  // 1.
  const Case cases[] = {
      {{"SCREEN ONLY", "SHEET PAPER", "MAIN MENU"}, 30, " 1  SCREEN ONLY "},
      {{"A", "B"}, 34, " 1  A  "},                      // width at least 2: template 7, 38 - 3.5 = 34.5 -> 34
      {{"ABC", "B"}, 34, " 1  ABC "},                   // template 8, 38 - 4 = 34
      {{rep(90, 'L'), "B"}, 1, " 1  " + rep(70, 'L')},  // cut so the line stays on the screen
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.entries[0]);
    Rig r;
    after_menu_is_up(r);
    r.backend.type("\r");
    EXPECT_EQ(ui::menu_select(r.con, k.entries, static_cast<int>(k.entries.size()), fg, bg, ""), 1);
    EXPECT_EQ(r.cells(11, k.column, static_cast<int>(k.first_line.size())), k.first_line) << r.dump();
    // Column 1 has no cell to its left to look at.
    if (k.column > 1) {
      EXPECT_EQ(r.cells(11, k.column - 1, 1), " ");
    }
    EXPECT_EQ(r.cells(1, 60, 21), rep(21, ' '));  // an empty date shows nothing
    const int after = 11 + static_cast<int>(k.entries.size());
    EXPECT_EQ(r.cells(after, 1, 80), rep(80, ' '));  // nothing spilled past the last entry
  }
}

// One key as the keyboard gives it.
struct K {
  uint8_t ascii, scan;
};
// The arrows have character 0 and are known by their scan code alone.
constexpr K up{0, 72}, down{0, 80}, enter{13, 28}, esc{27, 1};
constexpr K key(char c) {
  return K{static_cast<uint8_t>(c), 0};
}
constexpr K alt(int digit) {
  return K{0, static_cast<uint8_t>(48 + digit)};
}  // scan codes 49..

TEST(MenuSelect, Keys) {
  struct Case {
    const char* name;
    std::vector<K> keys;
    int result;
    int beeps;
  };
  // H and P act as arrows because their character codes, 72 and 80, equal the scan codes of Up and
  // Down. Alt+3 has scan code 51, the code of the character 3, but only moves the highlight to
  // entry 3, so Down and Enter then choose 4. Alt+7 names no entry of the six: it beeps and the
  // highlight stays on 1.
  const Case cases[] = {
      {"enter", {enter}, 1, 0},
      {"up wraps to the last", {up, enter}, 6, 0},
      {"down from the last wraps to the first", {up, down, enter}, 1, 0},
      {"down down", {down, down, enter}, 3, 0},
      {"digit chooses at once", {key('3')}, 3, 0},
      {"digit chooses whatever is highlighted", {down, key('5')}, 5, 0},
      {"7, 0 and Escape beep", {key('7'), key('0'), esc, key('3')}, 3, 3},
      {"H and P move like the arrows", {key('H'), enter}, 6, 0},
      {"P P", {key('P'), key('P'), enter}, 3, 0},
      {"Alt+digit scan code moves without choosing", {alt(3), down, enter}, 4, 0},
      {"scan code past the count beeps", {alt(7), enter}, 1, 1},
      {"function key beeps", {K{201, 0}, K{0, 59}, enter}, 1, 2},
      {"a letter beeps", {key('a'), down, enter}, 2, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Rig r;
    after_menu_is_up(r);
    for (const K& x : k.keys) r.backend.key(x.ascii, x.scan);
    EXPECT_EQ(ui::menu_select(r.con, main_entries, 6, fg, bg, ""), k.result);
    EXPECT_EQ(r.backend.bells, k.beeps);
    // The menu must read the script to its end, so a choice made too early fails here.
    EXPECT_TRUE(r.backend.script.empty());
  }
}

TEST(MenuSelect, MovingRedrawsTheOldEntryInNormalColours) {
  Rig r;
  after_menu_is_up(r);
  // Down, Down, Up takes the highlight from 1 to 2, 3 and back to 2, so rows 11 and 13 were both
  // highlighted and must be normal again.
  r.backend.key(0, 80);
  r.backend.key(0, 80);
  r.backend.key(0, 72);
  r.backend.key(13, 28);
  EXPECT_EQ(ui::menu_select(r.con, main_entries, 6, fg, bg, ""), 2);
  for (int row = 11; row <= 16; ++row) EXPECT_EQ(r.attr(row, 30), row == 12 ? swapped : normal) << row;
}

TEST(MenuSelect, KeysTypedBeforeTheMenuAreDiscarded) {
  Rig r;
  // Keys already in the buffer and keys still arriving while the menu empties it.
  for (int i = 0; i < 10; ++i) r.con.keys.push_back({'3', 4});
  r.backend.type("23456");
  after_menu_is_up(r);
  r.backend.type("\r");
  // A digit that survived would choose its own entry, 2 to 6, at once; 1 shows that only the late
  // Enter was read.
  EXPECT_EQ(ui::menu_select(r.con, main_entries, 6, fg, bg, ""), 1);
  EXPECT_EQ(r.backend.bells, 0);
}

TEST(DrawClock, TwelveHourText) {
  struct Case {
    int h, m, s;
    std::string text;
  };
  // The hour has one blank before it and no padding, so the text is 10 cells long for one digit
  // and 11 for two. From 13 on, 12 is taken off: 21 becomes 9. Midnight stays 0 and noon is 12 PM.
  const Case cases[] = {
      {9, 5, 33, " 9:05:33AM"},  {21, 5, 33, " 9:05:33PM"},   {0, 15, 0, " 0:15:00AM"},
      {12, 0, 0, " 12:00:00PM"}, {11, 59, 59, " 11:59:59AM"}, {23, 0, 1, " 11:00:01PM"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    Rig r;
    // A row of x shows which cells the clock writes: a text of 10 cells covers columns 4 to 13 and
    // leaves 1 to 3 and 14 to 20.
    console::write_cells(r.con, rep(20, 'x'), 1, 1, 7);
    r.backend.set_time(1991, 3, 5, k.h, k.m, k.s);
    ui::draw_clock(r.con);
    const int n = static_cast<int>(k.text.size());
    EXPECT_EQ(r.cells(1, 4, n), k.text);
    EXPECT_EQ(r.cells(1, 1, 3), "xxx");
    EXPECT_EQ(r.cells(1, 4 + n, 20 - 3 - n), rep(20 - 3 - n, 'x'));  // nothing beyond it is cleared
    EXPECT_EQ(console::cursor_row(r.con), 2);
    EXPECT_EQ(console::cursor_column(r.con), 1);
  }
}

TEST(DrawClock, StaleEleventhColumnStays) {
  Rig r;
  r.backend.set_time(1991, 3, 5, 12, 59, 59);
  ui::draw_clock(r.con);
  EXPECT_EQ(r.cells(1, 4, 11), " 12:59:59PM");
  // The text shrinks from 11 cells to 10, so column 14 keeps the M of the earlier time, and the
  // row reads PMM.
  r.backend.set_time(1991, 3, 5, 13, 0, 0);
  ui::draw_clock(r.con);
  EXPECT_EQ(r.cells(1, 4, 11), " 1:00:00PMM");
}

TEST(MenuSelect, ClockFollowsTheSecondsWithoutSpinning) {
  Rig r;
  r.backend.set_time(1991, 3, 5, 12, 59, 50);
  // 10.5 seconds after 12:59:50 is half a second past 1:00:00, so the last time drawn does not
  // hang on the exact moment of a wake.
  r.backend.pause(10.5);
  r.backend.type("\r");
  EXPECT_EQ(ui::menu_select(r.con, main_entries, 6, fg, bg, ""), 1);
  EXPECT_EQ(r.cells(1, 4, 11), " 1:00:00PMM");
  // Ten seconds of waiting: one wake a second once the turn of the second is known, and short
  // probes for at most one second before that.
  EXPECT_LE(r.backend.sleeps, 130);
  // With fewer waits than seconds the clock could not have followed each second.
  EXPECT_GE(r.backend.sleeps, 10);
}

// Rows 11 to 22 hold 12 entries, so Up from the first wraps to 12 and not to 14.
TEST(MenuSelect, ListLongerThanTheRowsIsCutAboveTheBanner) {
  Rig r;
  std::vector<std::string> many;
  for (int i = 1; i <= 14; ++i) many.push_back("ENTRY " + std::to_string(i));
  after_menu_is_up(r);
  r.backend.key(0, 72);
  r.backend.key(13, 28);
  EXPECT_EQ(ui::menu_select(r.con, many, 14, fg, bg, "DATE"), 12);
  // Halves go to the even column: 31.5 gives 32 here, while 34.5 gives 34 in the column test. A
  // number of two digits takes the place of the leading blank.
  EXPECT_EQ(r.cells(22, 32, 13), "12  ENTRY 12 ") << r.dump();  // 38 - 6.5 rounds to 32
  EXPECT_EQ(r.cells(23, 8, 64), std::string(ui::menu_banner));
  EXPECT_EQ(r.cells(1, 60, 4), "DATE");  // nothing scrolled
  EXPECT_EQ(r.cells(24, 1, 80), rep(80, ' '));
}

}  // namespace
