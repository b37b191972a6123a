/*
 * Pins down the cells, attributes and pauses that come out of text_attribute, draw_window and
 * draw_frame. Each drawing case builds a fresh Rig, draws on its headless console and reads the
 * screen back through cells and attr, with rows and columns counted from 1. Growing windows are
 * also judged by the backend's idle_shots: it stores one screen copy per idle pause, so the number
 * of copies is the number of pauses.
 */
#include <gtest/gtest.h>

#include "ui/rig.h"
#include "ui/ui.h"

namespace {

using ui_test::ch;
using ui_test::rep;
using ui_test::Rig;

TEST(TextAttribute, Formula) {
  struct Case {
    int fg, bg;
    int want;
  };
  // The foreground's low four bits are kept, its 16 becomes 128, and the background counts
  // sixteenfold: 31 on 1 gives 15 + 128 + 16 = 159. Background 9 reaches the 128 bit as well: 3 +
  // 144 = 0x93.
  const Case cases[] = {{15, 1, 31}, {14, 4, 78}, {31, 1, 159}, {7, 0, 7}, {16, 0, 128}, {3, 9, 0x93}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.fg << "/" << k.bg);
    EXPECT_EQ(ui::text_attribute(k.fg, k.bg), k.want);
  }
}

TEST(DrawWindow, EachStyleDrawsItsLinesAndFillsTheInside) {
  struct Case {
    int style;
    int tl, top, tr, side, bl, bottom, br;
  };
  // Styles 5 and 0 still occupy the ring around the inside, but fill it with spaces (32).
  const Case cases[] = {
      {1, 218, 196, 191, 179, 192, 196, 217}, {2, 201, 205, 187, 186, 200, 205, 188},
      {3, 214, 196, 183, 186, 211, 196, 189}, {4, 213, 205, 184, 179, 212, 205, 190},
      {5, 32, 32, 32, 32, 32, 32, 32},        {0, 32, 32, 32, 32, 32, 32, 32},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "style " << k.style);
    Rig r;
    // The x's make a blank that was drawn distinguishable from a cell that was never touched.
    for (int row = 1; row <= 7; ++row) console::write_cells(r.con, rep(20, 'x'), row, 1, 7);
    // The rectangle passed is the inside, rows 3..4 and columns 5..8, so the border lands one cell
    // further out, on rows 2..5 and columns 4..9.
    ui::draw_window(r.con, 3, 5, 4, 8, k.style, 14, 1, 0, 0, -1, "");
    EXPECT_EQ(r.cells(2, 4, 6), ch(k.tl) + rep(4, k.top) + ch(k.tr)) << r.dump();
    EXPECT_EQ(r.cells(3, 4, 6), ch(k.side) + "    " + ch(k.side));
    EXPECT_EQ(r.cells(4, 4, 6), ch(k.side) + "    " + ch(k.side));
    EXPECT_EQ(r.cells(5, 4, 6), ch(k.bl) + rep(4, k.bottom) + ch(k.br));
    for (int row = 2; row <= 5; ++row)
      for (int col = 4; col <= 9; ++col) EXPECT_EQ(r.attr(row, col), 0x1E) << row << "," << col;
    // Nothing outside the border is touched.
    EXPECT_EQ(r.cells(1, 1, 20), rep(20, 'x'));
    EXPECT_EQ(r.cells(6, 1, 20), rep(20, 'x'));
    EXPECT_EQ(r.cells(3, 3, 1), "x");
    EXPECT_EQ(r.cells(3, 10, 1), "x");
  }
}

TEST(DrawWindow, WideDoubleBoxAndHiddenCursor) {
  Rig r;
  // The cursor is switched on first, so that finding it hidden below is the work of draw_window.
  console::set_cursor(r.con, 1);
  ui::draw_window(r.con, 4, 10, 5, 70, 2, 15, 0, 0, 0, -1, "");
  EXPECT_EQ(r.cells(3, 9, 63), ch(201) + rep(61, 205) + ch(187));
  EXPECT_EQ(r.cells(4, 9, 63), ch(186) + rep(61, ' ') + ch(186));
  EXPECT_EQ(r.cells(5, 9, 63), ch(186) + rep(61, ' ') + ch(186));
  EXPECT_EQ(r.cells(6, 9, 63), ch(200) + rep(61, 205) + ch(188));
  EXPECT_FALSE(r.con.screen.cursor_visible);
  EXPECT_EQ(r.backend.idle_shots.size(), 0u);  // no animation, no pause
}

TEST(DrawWindow, TitleShownOnlyWhenItFitsAndRedrawnInTitleColour) {
  const std::string title = "ABCDEFGHIJKL";  // 12 characters
  struct Case {
    int right;  // inside from column 11: width right - 10
    int title_colour;
    bool shown;
  };
  // The inside must be wider than the title plus its two brackets: 12 + 2 = 14 is refused at width
  // 14 and accepted at width 15.
  const Case cases[] = {{24, -1, false}, {24, 14, false}, {25, -1, true}, {25, 14, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "width " << k.right - 10 << " colour " << k.title_colour);
    Rig r;
    ui::draw_window(r.con, 5, 11, 6, k.right, 2, 15, 1, 0, 0, k.title_colour, title);
    const int w = k.right - 10;
    const std::string top = r.cells(4, 10, w + 2);
    if (!k.shown) {
      EXPECT_EQ(top, ch(201) + rep(w, 205) + ch(187));
      continue;
    }
    EXPECT_EQ(top, ch(201) + "[" + title + "]" + rep(w - 14, 205) + ch(187));
    // A title colour replaces the foreground only, so 14 on the window's background 1 gives 0x1E;
    // -1 keeps the border's 0x1F.
    const int title_attr = k.title_colour == -1 ? 0x1F : 0x1E;
    EXPECT_EQ(r.attr(4, 11), 0x1F);  // the bracket keeps the border's colours
    for (int col = 12; col < 24; ++col) EXPECT_EQ(r.attr(4, col), title_attr) << col;
    EXPECT_EQ(r.attr(4, 24), 0x1F);
  }
}

TEST(DrawWindow, ShadowBelowAndLeftInItsAttribute) {
  struct Case {
    int shadow;
    int want_attr;
  };
  // A shadow of 0 means none, as the style test shows, so -1 is the way to ask for a shadow in
  // attribute 0.
  for (const Case k : {Case{-1, 0}, Case{15, 15}}) {
    SCOPED_TRACE(k.shadow);
    Rig r;
    // Inside rows 5..6, columns 10..14: border rows 4..7, columns 9..15.
    ui::draw_window(r.con, 5, 10, 6, 14, 1, 15, 1, 0, k.shadow, -1, "");
    // The side strip is two columns wide, left - 3 and left - 2, and runs from the first inside
    // row down to the bottom border's row. The top border's row gets none.
    for (int row = 5; row <= 7; ++row) {
      EXPECT_EQ(r.cells(row, 7, 2), rep(2, 176)) << row;
      EXPECT_EQ(r.attr(row, 7), k.want_attr);
      EXPECT_EQ(r.attr(row, 8), k.want_attr);
    }
    EXPECT_EQ(r.cells(8, 7, 7), rep(7, 176));  // columns left - 3 .. right - 1
    for (int col = 7; col <= 13; ++col) EXPECT_EQ(r.attr(8, col), k.want_attr);
    EXPECT_EQ(r.cells(8, 14, 1), " ");
    EXPECT_EQ(r.cells(4, 7, 2), "  ");
    EXPECT_EQ(r.cells(9, 7, 7), rep(7, ' '));
  }
}

TEST(DrawWindow, CellsOffTheScreenAreClipped) {
  Rig r;
  // Border on rows 1..25 and columns 2..79; the shadow starts in column 0 and its last row is 26.
  ui::draw_window(r.con, 2, 3, 24, 78, 2, 15, 1, 0, 15, -1, "");
  EXPECT_EQ(r.cells(1, 2, 78), ch(201) + rep(76, 205) + ch(187));
  EXPECT_EQ(r.cells(25, 2, 78), ch(200) + rep(76, 205) + ch(188));
  // Of the side strip's columns 0 and 1, just column 1 is on the screen.
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(r.cells(row, 1, 1), ch(176)) << row;
  EXPECT_EQ(r.cells(1, 1, 1), " ");
  EXPECT_EQ(r.cells(25, 1, 1), ch(176));  // the side strip's row bottom + 1, column left - 2
  // Column 0 would be column 80 of the row above; nothing may land there.
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(r.cells(row, 80, 1), " ") << row;
}

TEST(DrawWindow, GrowsFromTheCentreStepByStep) {
  Rig r;
  ui::draw_window(r.con, 10, 10, 14, 70, 2, 15, 1, -1, 0, -1, "");
  // Columns open three a step from 40 to 10 (ten steps); a pause follows every step but the last.
  ASSERT_EQ(r.backend.idle_shots.size(), 9u);
  // The count above is an ASSERT because front() on an empty vector would be undefined.
  const console::Screen& first = r.backend.idle_shots.front();
  // Rig::cells reads the live console only, so the stored copies need a reader of their own.
  auto shot_cells = [](const console::Screen& s, int row, int col, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>(s.at(row, col + i).ch);
    return out;
  };
  // First picture: inside columns 37..43, rows 11..13.
  EXPECT_EQ(shot_cells(first, 10, 35, 11), " " + ch(201) + rep(7, 205) + ch(187) + " ");
  EXPECT_EQ(shot_cells(first, 12, 36, 9), ch(186) + rep(7, ' ') + ch(186));
  EXPECT_EQ(shot_cells(first, 14, 36, 9), ch(200) + rep(7, 205) + ch(188));
  // Rows 9 and 15 will hold the final border, but the first picture's border is still on rows 10
  // and 14.
  EXPECT_EQ(shot_cells(first, 9, 36, 9), rep(9, ' '));
  EXPECT_EQ(shot_cells(first, 15, 36, 9), rep(9, ' '));
  // Last picture: exactly the requested box.
  EXPECT_EQ(r.cells(9, 9, 63), ch(201) + rep(61, 205) + ch(187));
  for (int row = 10; row <= 14; ++row) EXPECT_EQ(r.cells(row, 9, 63), ch(186) + rep(61, ' ') + ch(186));
  EXPECT_EQ(r.cells(15, 9, 63), ch(200) + rep(61, 205) + ch(188));
  EXPECT_EQ(r.cells(8, 9, 63), rep(63, ' '));
  EXPECT_EQ(r.cells(16, 9, 63), rep(63, ' '));
}

TEST(DrawWindow, GrowingTitleAppearsOnceItFits) {
  Rig r;
  // Inside columns 31..50: the pictures are 6, 12, 18 and 20 wide; a 9-character title needs 12.
  ui::draw_window(r.con, 5, 31, 6, 50, 1, 15, 1, -1, 0, -1, "ABCDEFGHI");
  ASSERT_EQ(r.backend.idle_shots.size(), 3u);
  // Column 38 is the first inside column of the 6-wide picture, where an opening bracket would
  // stand. The next picture starts three columns further left, at 35.
  EXPECT_EQ(r.backend.idle_shots[0].at(4, 38).ch, 196);
  EXPECT_EQ(r.backend.idle_shots[1].at(4, 35).ch, '[');
  // The bracketed title takes 11 of the 20 inside cells, which leaves 9 of line.
  EXPECT_EQ(r.cells(4, 30, 22), ch(218) + "[ABCDEFGHI]" + rep(9, 196) + ch(191));
}

// An inverted inside (bottom above top, or right left of left) draws nothing at all, growing or not,
// with a shadow and a title too: no corner, no shadow cell, no pause.
TEST(DrawWindow, InvertedRectangleDrawsNothing) {
  struct Case {
    int top, left, bottom, right;
  };
  // The first case is inverted both ways, the next two one way each, and the last two by a single
  // row or column, where an off-by-one in the check would show.
  for (const Case k : {Case{10, 40, 6, 30}, Case{10, 30, 6, 40}, Case{6, 40, 10, 30}, Case{10, 30, 9, 40},
                       Case{6, 40, 10, 39}}) {
    for (int grow : {-1, 0}) {
      SCOPED_TRACE(testing::Message()
                   << k.top << "," << k.left << " .. " << k.bottom << "," << k.right << " grow " << grow);
      Rig r;
      for (int row = 1; row <= 25; ++row) console::write_cells(r.con, rep(80, 'x'), row, 1, 7);
      ui::draw_window(r.con, k.top, k.left, k.bottom, k.right, 2, 15, 1, grow, -1, 14, " T ");
      for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(r.cells(row, 1, 80), rep(80, 'x')) << "row " << row << "\n" << r.dump();
        // Attributes are compared too, since a recoloured cell could still hold its x.
        EXPECT_EQ(console::row_attrs(r.con, row), std::vector<uint8_t>(80, 7)) << "row " << row;
      }
      EXPECT_TRUE(r.backend.idle_shots.empty());
    }
  }
}

TEST(DrawFrame, CornersSidesAndSeparators) {
  {
    Rig r;
    // draw_frame takes no colours of its own; it draws in the console's current ones, hence 0x1E
    // below.
    console::set_colours(r.con, 14, 1);
    // Unlike draw_window's, these coordinates are the border itself: the corners sit in columns 1
    // and 79, and column 80 stays blank.
    ui::draw_frame(r.con, 1, 1, 3, 79, 0);
    EXPECT_EQ(r.cells(1, 1, 80), ch(201) + rep(77, 205) + ch(187) + " ");
    EXPECT_EQ(r.cells(2, 1, 80), ch(186) + rep(77, ' ') + ch(186) + " ");
    EXPECT_EQ(r.cells(3, 1, 80), ch(200) + rep(77, 205) + ch(188) + " ");
    EXPECT_EQ(r.attr(2, 79), 0x1E);
    // The cursor is left just after the bottom right corner, which is where following output would
    // start.
    EXPECT_EQ(console::cursor_row(r.con), 3);
    EXPECT_EQ(console::cursor_column(r.con), 80);
  }
  {
    Rig r;
    for (int row = 5; row <= 12; ++row) console::write_cells(r.con, rep(19, 'x'), row, 11, 7);
    // With 1 as the last argument two separators join the sides, here on rows 7 and 11: three
    // below the top and two above the bottom.
    ui::draw_frame(r.con, 4, 10, 13, 30, 1);
    EXPECT_EQ(r.cells(4, 10, 21), ch(201) + rep(19, 205) + ch(187));
    EXPECT_EQ(r.cells(7, 10, 21), ch(204) + rep(19, 205) + ch(185));
    EXPECT_EQ(r.cells(11, 10, 21), ch(204) + rep(19, 205) + ch(185));
    EXPECT_EQ(r.cells(13, 10, 21), ch(200) + rep(19, 205) + ch(188));
    EXPECT_EQ(r.cells(6, 10, 21), ch(186) + rep(19, 'x') + ch(186));  // the inside is left alone
  }
}

}  // namespace
