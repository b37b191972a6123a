// The console's screen, keyboard and clock rules, on the headless back end.
#include "console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/screen/headless.h"

namespace console {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  HeadlessConsole h;
  Console& c = h.con;
  HeadlessBackend& b = h.backend;

  // Every row labelled with its number in column 1..2, so a scroll shows which rows moved.
  void label_rows() {
    for (int row = 1; row <= screen_rows; ++row) {
      char label[16];
      std::snprintf(label, sizeof label, "%02d", row);
      write_cells(c, label, row, 1, 7);
    }
  }
  std::string label(int row) { return cells_text(c, row, 1, 2); }
};

TEST_F(ConsoleTest, TextThatDoesNotFitMovesWholeToTheNextRow) {
  struct Case {
    int col;
    std::string text;
    int text_row, text_col;  // where the text starts
    int end_row, end_col;    // the cursor afterwards
  };
  const Case cases[] = {
      {75, "123456", 3, 75, 3, 80},            // exactly fills the row: stays, cursor on column 80
      {75, "1234567", 4, 1, 4, 8},             // one too many: moved whole
      {1, std::string(80, 'x'), 3, 1, 3, 80},  // a full row from column 1
      {2, std::string(80, 'y'), 4, 1, 4, 80},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("column " + std::to_string(k.col) + " text of " + std::to_string(k.text.size()));
    clear_screen(c);
    move_cursor(c, 3, k.col);
    write_text(c, k.text);
    EXPECT_EQ(cells_text(c, k.text_row, k.text_col, static_cast<int>(k.text.size())), k.text)
        << screen_dump(c);
    EXPECT_EQ(cursor_row(c), k.end_row);
    EXPECT_EQ(cursor_column(c), k.end_col);
    if (k.text_row == 4) {
      EXPECT_EQ(row_text(c, 3), std::string(80, ' '));
    }
  }
}

TEST_F(ConsoleTest, LongTextWrapsAfterColumn80) {
  move_cursor(c, 2, 1);
  write_text(c, std::string(80, 'a') + "bcd");
  EXPECT_EQ(row_text(c, 2), std::string(80, 'a'));
  EXPECT_EQ(cells_text(c, 3, 1, 4), "bcd ");
  EXPECT_EQ(cursor_row(c), 3);
  EXPECT_EQ(cursor_column(c), 4);
}

TEST_F(ConsoleTest, CursorWaitsInColumn80UntilTheNextCharacter) {
  move_cursor(c, 5, 80);
  write_text(c, "X");
  EXPECT_EQ(cursor_row(c), 5);
  EXPECT_EQ(cursor_column(c), 80);
  EXPECT_EQ(row_text(c, 6), std::string(80, ' '));
  write_text(c, "Y");
  EXPECT_EQ(read_cell(c, 5, 80), 'X');
  EXPECT_EQ(read_cell(c, 6, 1), 'Y');
  EXPECT_EQ(cursor_column(c), 2);

  // A line end after a full row goes down one row, not two.
  move_cursor(c, 8, 1);
  write_line(c, std::string(80, '-'));
  EXPECT_EQ(cursor_row(c), 9);
  EXPECT_EQ(cursor_column(c), 1);
  // Moving the cursor cancels the waiting wrap.
  move_cursor(c, 10, 80);
  write_text(c, "Z");
  move_cursor(c, 10, 80);
  write_text(c, "W");
  EXPECT_EQ(read_cell(c, 10, 80), 'W');
  EXPECT_EQ(read_cell(c, 11, 1), ' ');
}

TEST_F(ConsoleTest, LineEndOnTheBottomRowScrollsOnlyTheWindow) {
  label_rows();
  set_colours(c, 14, 1);
  move_cursor(c, 24, 5);
  write_line(c, "end");
  EXPECT_EQ(cursor_row(c), 24);
  EXPECT_EQ(cursor_column(c), 1);
  EXPECT_EQ(label(1), "02");
  EXPECT_EQ(cells_text(c, 23, 1, 8), "24  end ");
  EXPECT_EQ(row_text(c, 24), std::string(80, ' '));
  EXPECT_EQ(row_attrs(c, 24), std::vector<uint8_t>(80, 0x1E));  // the new row in the current colours
  EXPECT_EQ(label(25), "25");
}

TEST_F(ConsoleTest, NarrowWindowScrollsOnWrapAndLineEnd) {
  label_rows();
  set_scroll_window(c, 7, 18);
  EXPECT_EQ(cursor_row(c), 7);
  EXPECT_EQ(cursor_column(c), 1);
  move_cursor(c, 18, 1);
  write_text(c, std::string(80, 'w') + "v");  // the wrap from the bottom row scrolls
  EXPECT_EQ(label(6), "06");
  EXPECT_EQ(label(7), "08");
  EXPECT_EQ(row_text(c, 17), std::string(80, 'w'));
  EXPECT_EQ(cells_text(c, 18, 1, 2), "v ");
  EXPECT_EQ(label(19), "19");
  // Below the window a line end only moves down; it never scrolls.
  move_cursor(c, 20, 1);
  write_line(c, "x");
  EXPECT_EQ(cursor_row(c), 21);
  EXPECT_EQ(label(7), "08");
}

TEST_F(ConsoleTest, Row25OutsideTheWindowNeverScrolls) {
  label_rows();
  move_cursor(c, 25, 1);
  write_text(c, std::string(80, '='));
  EXPECT_EQ(cursor_row(c), 25);
  EXPECT_EQ(cursor_column(c), 80);
  EXPECT_EQ(label(1), "01");
  write_line(c);
  EXPECT_EQ(cursor_row(c), 25);
  EXPECT_EQ(cursor_column(c), 1);
  move_cursor(c, 25, 78);
  write_text(c, "abcdef");  // does not fit: moved to column 1 of the same row
  EXPECT_EQ(cursor_row(c), 25);
  EXPECT_EQ(cells_text(c, 25, 1, 6), "abcdef");
  EXPECT_EQ(label(1), "01");
  EXPECT_EQ(label(24), "24");

  // With the window reaching row 25 that row scrolls like any bottom row.
  set_scroll_window(c, 18, 25);
  move_cursor(c, 25, 1);
  write_line(c, "last");
  EXPECT_EQ(cells_text(c, 24, 1, 4), "last");
  EXPECT_EQ(label(17), "17");
  EXPECT_EQ(label(18), "19");
}

TEST_F(ConsoleTest, BellSoundsAndOtherCodesShowTheirGlyphs) {
  move_cursor(c, 1, 1);
  write_text(c, std::string("A\aB\r\n\x10", 6));
  EXPECT_EQ(b.bells, 1);
  EXPECT_EQ(cells_text(c, 1, 1, 5), "AB\r\n\x10");
  EXPECT_EQ(cursor_row(c), 1);
  EXPECT_EQ(cursor_column(c), 6);
  beep(c);
  EXPECT_EQ(b.bells, 2);
}

TEST_F(ConsoleTest, NumbersAsItemsStandBetweenBlanks) {
  move_cursor(c, 1, 1);
  write_text(c, "n=");
  write_number(c, int16_t{53});
  write_number(c, int16_t{-7});
  write_number(c, 0.5f);
  EXPECT_EQ(cells_text(c, 1, 1, 14), "n= 53 -7  .5  ");
  EXPECT_EQ(cursor_column(c), 14);
  write_number_line(c, int16_t{1});
  EXPECT_EQ(cursor_row(c), 2);
  EXPECT_EQ(cursor_column(c), 1);
}

TEST_F(ConsoleTest, TabAndSpaces) {
  struct Case {
    int from, to;
    int end_row, end_col;
  };
  const Case cases[] = {{4, 10, 5, 10}, {20, 10, 6, 10}, {10, 10, 5, 10}, {1, 80, 5, 80}};
  for (const Case& k : cases) {
    SCOPED_TRACE("tab from " + std::to_string(k.from) + " to " + std::to_string(k.to));
    write_cells(c, std::string(80, 'x'), 5, 1, 7);
    move_cursor(c, 5, k.from);
    tab_to(c, k.to);
    EXPECT_EQ(cursor_row(c), k.end_row);
    EXPECT_EQ(cursor_column(c), k.end_col);
    if (k.end_row == 5) {
      EXPECT_EQ(cells_text(c, 5, k.from, k.to - k.from), std::string(k.to - k.from, ' '));
      EXPECT_EQ(read_cell(c, 5, k.to), 'x');
    } else {
      EXPECT_EQ(row_text(c, 5), std::string(80, 'x'));  // nothing written on the old row
    }
  }
  move_cursor(c, 8, 1);
  write_text(c, "ab");
  write_spaces(c, 3);
  write_text(c, "c");
  EXPECT_EQ(cells_text(c, 8, 1, 6), "ab   c");
}

TEST_F(ConsoleTest, ClearScreenBlanksTheWindowAndRow25) {
  for (int row = 1; row <= 25; ++row) write_cells(c, std::string(80, '#'), row, 1, 7);
  set_scroll_window(c, 7, 18);
  set_colours(c, 15, 4);
  b.presents = 0;
  clear_screen(c);
  EXPECT_EQ(b.presents, 1);  // the picture drawn before the clear was still sent
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    bool cleared = (row >= 7 && row <= 18) || row == 25;
    EXPECT_EQ(row_text(c, row), std::string(80, cleared ? ' ' : '#'));
    EXPECT_EQ(row_attrs(c, row), std::vector<uint8_t>(80, cleared ? 0x4F : 7));
  }
  EXPECT_EQ(cursor_row(c), 7);
  EXPECT_EQ(cursor_column(c), 1);
  clear_screen(c);
  EXPECT_EQ(b.presents, 2);
  flush(c);
  flush(c);
  EXPECT_EQ(b.presents, 3);  // a second flush has nothing new to send

  // Only a clear of the whole screen is counted as one, for the back ends, with its colours.
  EXPECT_EQ(c.screen.clears, 0u);
  for (int bottom : {24, 25}) {
    set_scroll_window(c, 1, bottom);
    set_colours(c, 16 + 14, 1);
    clear_screen(c);
    EXPECT_EQ(row_attrs(c, 1), std::vector<uint8_t>(80, c.screen.clear_attr));
    EXPECT_EQ(c.screen.clear_attr, 0x9E);
  }
  EXPECT_EQ(c.screen.clears, 2u);
}

TEST(ListingRate, TheVariableGivesRowsASecondOrTheDefault) {
  const struct {
    std::optional<std::string_view> value;
    double rate;
  } cases[] = {
      {std::nullopt, default_listing_rate},
      {"", default_listing_rate},
      {"0", 0},
      {"40", 40},
      {"2.5", 2.5},
      {"-3", default_listing_rate},
      {"fast", default_listing_rate},
      {"12 ", default_listing_rate},
      {" 12", default_listing_rate},
      {"inf", default_listing_rate},
      {"nan", default_listing_rate},
      {"1e999", default_listing_rate},
  };
  EXPECT_NEAR(default_listing_rate, 18.2, 0.01);  // a row a clock tick
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::string(tc.value.value_or("(not set)")));
    EXPECT_EQ(listing_rate(tc.value), tc.rate);
  }
}

TEST_F(ConsoleTest, SetCursorKeepsWhatIsLeftOut) {
  EXPECT_FALSE(c.screen.cursor_visible);
  set_cursor(c, 1, 13);
  EXPECT_TRUE(c.screen.cursor_visible);
  EXPECT_EQ(c.screen.cursor_start, 13);
  EXPECT_EQ(c.screen.cursor_stop, 13);
  set_cursor(c, std::nullopt, 2, 7);
  EXPECT_EQ(c.screen.cursor_start, 2);
  EXPECT_EQ(c.screen.cursor_stop, 7);
  set_cursor(c, 0);
  EXPECT_FALSE(c.screen.cursor_visible);
  EXPECT_EQ(c.screen.cursor_start, 2);
  EXPECT_EQ(c.screen.cursor_stop, 7);
}

TEST_F(ConsoleTest, ColoursMakeTheAttributeOfLaterOutput) {
  struct Case {
    int fg, bg;
    uint8_t attr;
  };
  const Case cases[] = {{7, 0, 0x07},  {14, 1, 0x1E}, {0, 7, 0x70},
                        {16, 0, 0x80}, {31, 4, 0xCF}, {28, 2, 0xAC}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.fg) + " on " + std::to_string(k.bg));
    write_cells(c, "old", 1, 1, 7);
    set_colours(c, k.fg, k.bg);
    EXPECT_EQ(current_attribute(c), k.attr);
    EXPECT_EQ(c.screen.at(1, 1).attr, 7);  // nothing shown changes colour
    move_cursor(c, 1, 1);
    write_text(c, "new");
    EXPECT_EQ(c.screen.at(1, 3).attr, k.attr);
  }
  set_colours(c, 2, 3, 9);
  EXPECT_EQ(c.screen.border, 9);
}

TEST_F(ConsoleTest, WriteCellsPlacesCellsWithoutMovingTheCursor) {
  move_cursor(c, 3, 3);
  write_cells(c, std::string("\x07\xC9\x0D", 3), 10, 20, 0x1F);
  EXPECT_EQ(cells_text(c, 10, 20, 3), std::string("\x07\xC9\x0D", 3));
  EXPECT_EQ(c.screen.at(10, 21).attr, 0x1F);
  EXPECT_EQ(b.bells, 0);
  EXPECT_EQ(cursor_row(c), 3);
  EXPECT_EQ(cursor_column(c), 3);

  // Past column 80 the text goes on in the next row's cells; it stops at the last cell of the screen.
  write_cells(c, "ABCD", 4, 79, 7);
  EXPECT_EQ(cells_text(c, 4, 79, 2), "AB");
  EXPECT_EQ(cells_text(c, 5, 1, 2), "CD");
  write_cells(c, "WXYZ", 25, 79, 7);
  EXPECT_EQ(cells_text(c, 25, 79, 2), "WX");
  EXPECT_EQ(read_cell(c, 1, 1), ' ');

  flush(c);
  write_cells(c, "", 1, 1, 0x70);
  EXPECT_FALSE(c.dirty);
  EXPECT_EQ(c.screen.at(1, 1).attr, 7);
}

TEST_F(ConsoleTest, PollKeyTranslatesKeys) {
  set_function_key(c, 1, "\xC9");
  set_function_key(c, 9, "\xD1");
  struct Case {
    RawKey key;
    std::string text;
  };
  const Case cases[] = {
      {{0, scan::f1}, "\xC9"},
      {{0, scan::f9}, "\xD1"},
      {{0, 60}, std::string("\0<", 2)},  // F2 not assigned
      {{0, scan::f10}, std::string("\0D", 2)},
      {{0, scan::up}, std::string("\0H", 2)},
      {{0, scan::ctrl_end}, std::string("\0u", 2)},
      {{'a', 30}, "a"},
      {{27, scan::escape}, "\x1B"},
      {{13, scan::enter}, "\r"},
      {{3, 46}, "\x03"},
  };
  for (const Case& k : cases) b.key(k.key.ascii, k.key.scan);
  for (const Case& k : cases) {
    SCOPED_TRACE("ascii " + std::to_string(k.key.ascii) + " scan " + std::to_string(k.key.scan));
    EXPECT_EQ(poll_key(c), k.text);
  }
  EXPECT_EQ(poll_key(c), "");
  EXPECT_EQ(b.fallback_budget, 200);  // polling never takes the fallback key
  EXPECT_EQ(cursor_row(c), 1);
  EXPECT_EQ(cursor_column(c), 1);
}

TEST_F(ConsoleTest, KeysWaitInOrderAndFlagsComeFromTheKeyboard) {
  b.type("ab");
  EXPECT_TRUE(key_waiting(c));
  EXPECT_TRUE(key_waiting(c));
  EXPECT_EQ(poll_key(c), "a");
  EXPECT_EQ(poll_key(c), "b");
  EXPECT_FALSE(key_waiting(c));
  b.flags = 0x60;
  EXPECT_EQ(keyboard_flags(c), 0x60);
  hide_key_line(c);
  EXPECT_TRUE(c.key_line_hidden);
}

TEST_F(ConsoleTest, PollKeyPresentsAtMostSixtyTimesASecond) {
  for (int i = 0; i < 100; ++i) {
    write_text(c, "x");
    poll_key(c);
  }
  EXPECT_EQ(b.presents, 1);  // the working loop showed the screen once, not after every write
  b.clock += 0.01;
  write_text(c, "x");
  poll_key(c);
  EXPECT_EQ(b.presents, 1);
  b.clock += 0.01;
  poll_key(c);
  EXPECT_EQ(b.presents, 2);
  b.clock += 1;
  poll_key(c);
  EXPECT_EQ(b.presents, 2);  // nothing changed: nothing to send
  write_text(c, "y");
  wait_for_key(c, 0.5);  // every wait shows the screen at once
  EXPECT_EQ(b.presents, 3);
}

TEST_F(ConsoleTest, WaitsRunOnTheTickClock) {
  wait_seconds(c, 0);
  EXPECT_EQ(b.clock, 0);
  double before = ticks(c);
  wait_seconds(c, 1);
  EXPECT_NEAR(ticks(c) - before, 18.0, 1e-9);
  EXPECT_NEAR(b.clock, 18.0 / ticks_per_second, 1e-9);
  wait_seconds(c, 3);
  EXPECT_NEAR(ticks(c) - before, 72.0, 1e-9);

  double t = b.clock;
  idle_ticks(c, 9);
  EXPECT_NEAR(b.clock - t, 9 / ticks_per_second, 1e-9);
  t = b.clock;
  count_pause(c, 1000);
  EXPECT_GT(b.clock - t, 0.1);
  EXPECT_LT(b.clock - t, 1.0);
}

TEST_F(ConsoleTest, DateAndTimeTexts) {
  struct Case {
    int y, mo, d, h, mi, s;
    const char* date;
    const char* time;
  };
  const Case cases[] = {{1991, 3, 5, 21, 5, 33, "03-05-1991", "21:05:33"},
                        {2024, 12, 31, 23, 59, 9, "12-31-2024", "23:59:09"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.date);
    b.set_time(k.y, k.mo, k.d, k.h, k.mi, k.s);
    EXPECT_EQ(today(c), k.date);
    EXPECT_EQ(time_of_day(c), k.time);
  }
  b.clock += 61.5;  // the time goes on with the clock, over midnight into the next year
  EXPECT_EQ(today(c), "01-01-2025");
  EXPECT_EQ(time_of_day(c), "00:00:10");
}

TEST(HeadlessWaits, TimedWaitsAdvanceTheClockAndEndlessWaitsGetTheFallback) {
  HeadlessBackend b;
  std::deque<RawKey> q;
  // A poll with nothing scripted: no key, no time, no fallback.
  EXPECT_FALSE(b.wait_input(q, 0));
  EXPECT_EQ(b.clock, 0);
  // A timed wait with nothing scripted runs out its time.
  EXPECT_FALSE(b.wait_input(q, 2.5));
  EXPECT_DOUBLE_EQ(b.clock, 2.5);
  // A pause longer than the wait is used up over several waits; the key after it comes last.
  b.pause(3);
  b.type("k");
  EXPECT_FALSE(b.wait_input(q, 0));
  EXPECT_FALSE(b.wait_input(q, 2));
  EXPECT_DOUBLE_EQ(b.clock, 4.5);
  EXPECT_TRUE(b.wait_input(q, 2));
  EXPECT_DOUBLE_EQ(b.clock, 5.5);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q.front().ascii, 'k');
  EXPECT_TRUE(b.wait_input(q, 0));  // the queue still holds it
  q.clear();
  // Waiting without limit after the script: the fallback key, until the budget is spent.
  b.fallback_budget = 2;
  EXPECT_TRUE(b.wait_input(q, -1));
  EXPECT_EQ(q.front(), (RawKey{27, scan::escape}));
  q.clear();
  EXPECT_TRUE(b.wait_input(q, -1));
  q.clear();
  EXPECT_THROW(b.wait_input(q, -1), ScriptExhausted);
}

TEST(HeadlessWaits, AScreenWaitingInStepsStillGetsTheFallback) {
  HeadlessBackend b;
  std::deque<RawKey> q;
  int waits = 0;
  while (!b.wait_input(q, 1.0)) ASSERT_LT(++waits, 10000);
  EXPECT_EQ(q.front(), b.fallback);
  EXPECT_NEAR(b.clock, b.quiet_limit, 1.0);
}

class RunProgramTest : public ConsoleTest {
 protected:
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velair_run_" + std::to_string(::getpid()));
  void SetUp() override {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "LAUNCH.EXE") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  int error_of(const std::string& path) {
    try {
      run_program(c, path);
    } catch (const Error& e) {
      return e.number;
    }
    return 0;
  }
};

TEST_F(RunProgramTest, FailuresReportFileOrPathNotFound) {
  const std::string program = (dir / "LAUNCH.EXE").string();
  EXPECT_EQ(error_of((dir / "MISSING.EXE").string()), 53);
  EXPECT_TRUE(b.exec_paths.empty());  // a missing file is not even tried
  EXPECT_EQ(error_of((dir / "NODIR" / "X.EXE").string()), 76);

  struct Case {
    int exec_errno, number;
  };
  for (Case k : {Case{ENOENT, 53}, Case{ENOTDIR, 76}, Case{EACCES, 53}, Case{ENOEXEC, 53}}) {
    SCOPED_TRACE("errno " + std::to_string(k.exec_errno));
    b.exec_errno = k.exec_errno;
    write_text(c, "shown before the hand-off");
    b.presents = 0;
    EXPECT_EQ(error_of(program), k.number);
    EXPECT_EQ(b.presents, 1);
  }
  ASSERT_FALSE(b.exec_paths.empty());
  // The same file, whichever separator the system's path spells it with.
  EXPECT_EQ(std::filesystem::path(b.exec_paths.back()), std::filesystem::path(program));
}

}  // namespace
}  // namespace console
