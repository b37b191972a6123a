/*
 * Feeds scripted keys to the ui's input functions on a headless console and checks what they
 * return, draw and beep. The whole script is queued before the call, because the call returns only
 * when its input is complete. The line-reading tests first run prepare, which puts the cursor at
 * row 5, column 10, where their expected cells begin. Each case has its own Rig, so bells, screen
 * and leftover keys do not carry over.
 */
#include <gtest/gtest.h>

#include "ui/rig.h"
#include "ui/ui.h"

namespace {

using ui_test::ch;
using ui_test::rep;
using ui_test::Rig;

// Parameters colours 14 on 1: text 0x1E, the blinking marker 0x9E.
void prepare(Rig& r) {
  // An attribute is background * 16 + foreground, so 1 * 16 + 14 = 0x1E; blinking adds 0x80, which
  // makes 0x9E.
  r.ctx.params.foreground = 14;
  r.ctx.params.background = 1;
  console::set_colours(r.con, 4, 2);  // the caller's colours do not matter
  console::move_cursor(r.con, 5, 10);
}

struct Key {
  uint8_t ascii, scan;
};
constexpr Key esc{27, 1}, bs{8, 14}, enter{13, 28}, up{0, 72}, f1{201, 0}, tab{9, 15}, del{127, 0};
Key c(char x) {
  return {static_cast<uint8_t>(x), 0};
}

TEST(ReadLine, Cases) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string result;
    std::string screen;  // cells 10..17 of row 5 afterwards
    int cursor_col;
    int beeps;
  };
  // Enter leaves the cursor one cell past the marker's: 10 + length + 1, so 13 for "AC" and 11 for
  // an empty line. Leaving by Escape puts it at 12. In the last case F1, Up, Tab and DEL give the
  // four beeps, while the tilde and the space are taken as text.
  const Case cases[] = {
      {"backspace drops the last", {c('A'), c('B'), bs, c('C'), enter}, "AC", "AC      ", 13, 0},
      {"enter on empty", {enter}, "", "        ", 11, 0},
      {"escape on empty", {esc}, "", "        ", 12, 0},
      {"escape clears, second leaves", {c('A'), c('B'), esc, esc}, "", "        ", 12, 0},
      {"escape clears and goes on", {c('A'), c('B'), c('C'), esc, c('X'), enter}, "X", "X       ", 12, 0},
      {"backspace on empty beeps", {bs, c('Q'), enter}, "Q", "Q       ", 12, 1},
      {"other keys beep", {f1, up, tab, del, c('~'), c(' '), enter}, "~ ", "~       ", 13, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Rig r;
    prepare(r);
    for (const Key& x : k.keys) r.backend.key(x.ascii, x.scan);
    EXPECT_EQ(ui::read_line(r.ctx), k.result);
    EXPECT_EQ(r.cells(5, 10, 8), k.screen) << r.dump();
    EXPECT_EQ(console::cursor_row(r.con), 5);
    EXPECT_EQ(console::cursor_column(r.con), k.cursor_col);
    EXPECT_EQ(r.backend.bells, k.beeps);
    EXPECT_EQ(r.cells(5, 9, 1), " ");
    // Cells left of the cursor must have the text colours even when blank, which covers the erased
    // marker; from the cursor on, only cells with a character are checked.
    for (int col = 10; col < 18; ++col) {
      if (r.cells(5, col, 1) != " " || col < k.cursor_col) {
        EXPECT_EQ(r.attr(5, col), 0x1E) << col;
      }
    }
    EXPECT_EQ(r.con.foreground, 14);
    EXPECT_EQ(r.con.background, 1);
    // A key left in the script would mean that the line ended too early.
    EXPECT_TRUE(r.backend.script.empty());
  }
}

TEST(ReadLine, MarkerBlinksWhereTheNextCharacterGoes) {
  Rig r;
  prepare(r);
  r.backend.type("AB");
  r.backend.key(8, 14);
  r.backend.type("\x1b\r");
  ui::read_line(r.ctx);
  // The screen at each wait for a key: after the start, after A, after B, after Backspace, after Escape.
  const auto& shots = r.backend.wait_shots;
  // Stops the test here if there are too few shots, since the checks below index up to shots[4].
  ASSERT_GE(shots.size(), 5u);
  auto row = [](const console::Screen& s, int n) {
    std::string out;
    for (int col = 10; col < 10 + n; ++col) out += static_cast<char>(s.at(5, col).ch);
    return out;
  };
  EXPECT_EQ(row(shots[0], 3), ch(16) + "  ");
  EXPECT_EQ(row(shots[1], 3), "A" + ch(16) + " ");
  EXPECT_EQ(row(shots[2], 3), "AB" + ch(16));
  EXPECT_EQ(row(shots[3], 3), "A" + ch(16) + " ");
  EXPECT_EQ(row(shots[4], 3), ch(16) + "  ");
  // After "AB" the marker stands in column 12 and blinks; the B beside it in column 11 does not.
  EXPECT_EQ(shots[2].at(5, 12).attr, 0x9E);
  EXPECT_EQ(shots[2].at(5, 11).attr, 0x1E);
}

TEST(CheckNumber, Table) {
  struct Case {
    std::string text;
    bool valid;
    int number;
  };
  // Only the first four digits count: "12345" gives 1234. Empty text is valid and gives 0, but a
  // leading blank or a minus sign is not accepted. For invalid text the number is not checked.
  const Case cases[] = {
      {"123", true, 123}, {"12345", true, 1234}, {"0042", true, 42},
      {"12A", false, 0},  {"", true, 0},         {"9999", true, 9999},
      {" 12", false, 0},  {"-5", false, 0},      {"99999999", true, 9999},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("'" + k.text + "'");
    const ui::NumberCheck got = ui::check_number(k.text);
    EXPECT_EQ(got.valid, k.valid);
    if (k.valid) {
      EXPECT_EQ(got.number, k.number);
    }
  }
}

TEST(ReadRecordNumber, RetriesUntilValidOrEmpty) {
  {
    Rig r;
    prepare(r);
    // "12A" is refused with one beep. It fills columns 10 to 12 and its marker stood in 13, so
    // "42" starts in column 14.
    r.backend.type("12A\r42\r");
    const ui::RecordNumberAnswer got = ui::read_record_number(r.ctx);
    EXPECT_EQ(got.text, "42");
    EXPECT_EQ(got.number, 42);
    EXPECT_EQ(r.backend.bells, 1);
    // The rejected answer stays; the next entry starts one blank cell after it.
    EXPECT_EQ(r.cells(5, 10, 8), "12A 42  ");
  }
  {
    Rig r;
    prepare(r);
    // An empty answer ends the asking even after a refused one.
    r.backend.type("x\r\r");
    const ui::RecordNumberAnswer got = ui::read_record_number(r.ctx);
    EXPECT_EQ(got.text, "");
    EXPECT_EQ(r.backend.bells, 1);
  }
}

TEST(WaitAllowedKey, TakesOnlyAllowedCharacters) {
  struct Case {
    std::string allowed;
    std::vector<Key> keys;
    char result;
  };
  // The result is in upper case whichever case was typed. Keys that are not allowed are passed
  // over without a beep. An empty list allows any character, yet Up is still ignored because its
  // character byte is 0.
  const Case cases[] = {
      {"YN", {c('y')}, 'Y'},
      {"YN", {c('x'), f1, up, c('\r'), c('N')}, 'N'},
      {"YN", {{0, 21}, c('n')}, 'N'},  // Alt+Y is an extended key, not a Y
      {"", {up, c('q')}, 'Q'},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.allowed + " " + std::to_string(k.result));
    Rig r;
    const std::string before = r.dump();
    for (const Key& x : k.keys) r.backend.key(x.ascii, x.scan);
    EXPECT_EQ(ui::wait_allowed_key(r.con, k.allowed), k.result);
    EXPECT_TRUE(r.backend.script.empty());
    EXPECT_EQ(r.backend.bells, 0);
    EXPECT_EQ(r.dump(), before);  // no echo
  }
}

}  // namespace
