#include "console/screen/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::Screen;

void put(Screen& s, int row, int col, std::string_view bytes) {
  for (char ch : bytes) s.at(row, col++).ch = static_cast<uint8_t>(ch);
}

// What stays on the normal screen after a fatal stop: the rows from the first to the last that hold
// anything, blank rows between them kept, trailing blanks (NUL and 255 too) dropped, glyphs as UTF-8.
TEST(ScreenText, TheRowsFromTheFirstToTheLastThatHoldAnything) {
  Screen s;
  EXPECT_EQ(console::screen_text(s), "");

  put(s, 3, 2, "ERR = ");
  put(s, 3, 20, std::string{'\0', '\xff', ' '});
  put(s, 5, 1, std::string{'\xc9', '\xcd', '\0', '\xff', 'A'});
  put(s, 25, 80, "Z");
  put(s, 25, 78, std::string{'\xff'});
  std::string rows_6_to_24;
  for (int r = 6; r <= 24; ++r) rows_6_to_24 += "\r\n";
  EXPECT_EQ(console::screen_text(s),
            " ERR =\r\n\r\n\u2554\u2550  A\r\n" + rows_6_to_24 + std::string(79, ' ') + "Z\r\n");
}

// The notice of a small terminal, wrapped at word boundaries to the width; a word wider than the
// terminal is cut to it.
TEST(ScreenText, TheSmallTerminalNoticeWrapsItsWordsToTheWidth) {
  struct Case {
    int rows, cols;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {24, 80, {"Please enlarge the terminal to at least 80 x 25 (it is 80 x 24)"}},
      {20, 60, {"Please enlarge the terminal to at least 80 x 25 (it is 60 x", "20)"}},
      {25, 20, {"Please enlarge the", "terminal to at least", "80 x 25 (it is 20 x", "25)"}},
      {3, 5, {"Pleas", "enlar", "the", "termi", "to at", "least", "80 x", "25", "(it", "is 5", "x 3)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    EXPECT_EQ(console::small_terminal_notice(c.rows, c.cols), c.lines);
  }
}

}  // namespace
