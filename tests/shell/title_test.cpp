/*
 * Checks the logo pictures, the order and timing of the blinds wipe, and the title and information
 * screens built for the start and the menu. The logo and wipe order are examined as plain data
 * first; the later tests then run the routines on a rig and search the recorded frames for the
 * expected pictures. Times are read from the back end's fake clock, so no test depends on the
 * speed of the machine.
 */
#include "shell/title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "shell_rig.h"

namespace {

using shell_test::frame_text;
using shell_test::Rig;

// Kept as char, so that they compare equal to the characters of the logo strings whether char is
// signed or not.
constexpr char block = '\xDB', shade = '\xB0', rule = '\xCD';

TEST(Logo, LetterRowsAreBlocksWithOneShadowAfterEveryRun) {
  std::size_t first_ink = std::string::npos, last_ink = 0;
  for (int picture : {1, 2}) {
    const auto& lines = shell::logo_picture(picture);
    for (int i : {0, 2, 3, 4, 6}) {
      SCOPED_TRACE(testing::Message() << "picture " << picture << " line " << i);
      const std::string& line = lines[static_cast<std::size_t>(i)];
      ASSERT_EQ(line.size(), 66u);
      EXPECT_EQ(line.substr(0, 6), std::string(6, ' '));
      EXPECT_EQ(line.substr(57), std::string(9, ' '));
      for (std::size_t k = 0; k < line.size(); ++k) {
        const char ch = line[k];
        ASSERT_TRUE(ch == ' ' || ch == block || ch == shade) << k;
        // The two conditions together fix the shadow: a shade needs a block on its left, so two
        // shades in a row fail, and a block needs a block or a shade on its right, so a run cannot
        // end without its shadow.
        if (ch == shade) {
          EXPECT_EQ(line[k - 1], block) << k;
        }
        if (ch == block) {
          EXPECT_TRUE(line[k + 1] == block || line[k + 1] == shade) << k;
        }
      }
      // 3 - picture names the other picture: 1 gives 2 and 2 gives 1. The letter rows must be the
      // same in both, which leaves the rules as the only difference.
      EXPECT_EQ(line, shell::logo_picture(3 - picture)[static_cast<std::size_t>(i)]);
      first_ink = std::min(first_ink, line.find_first_not_of(' '));
      last_ink = std::max(last_ink, line.find_last_not_of(' '));
    }
  }
  // Together the letter rows fill the 51 columns from the seventh of the line.
  EXPECT_EQ(first_ink, 6u);
  // Offsets 6 to 56 make 51 columns. An entirely blank row would give npos here and fail the
  // comparison.
  EXPECT_EQ(last_ink, 56u);
}

TEST(Logo, RulesArePlainOrCrossedByTheNeighbouringLetterRow) {
  // Two blanks, 60 rule characters and four blanks give the same 66 columns as a letter row.
  const std::string plain = "  " + std::string(60, rule) + "    ";
  // Letter cells replace the rule wherever they are not blank. Picture 1 takes them from the row
  // above its lower rule, picture 2 from the row below its upper rule.
  const auto crossed = [](const std::string& letters) {
    std::string line = "  " + std::string(60, rule) + "    ";
    for (std::size_t k = 2; k < 62; ++k)
      if (letters[k] != ' ') line[k] = letters[k];
    return line;
  };
  const auto& one = shell::logo_picture(1);
  const auto& two = shell::logo_picture(2);
  EXPECT_EQ(one[1], plain);
  EXPECT_EQ(one[5], crossed(one[4]));
  EXPECT_EQ(two[1], crossed(two[2]));
  EXPECT_EQ(two[5], plain);
  // Without this, letter rows with no ink over the rule would make crossed and plain equal and the
  // checks above meaningless.
  EXPECT_NE(one[5], plain);
}

// A pass takes every eighth cell, 2000 / 8 = 250 of them. The first runs from 0 to 249 * 8 = 1992,
// the second starts at 7, and the eighth starts at index 1750 with cell 4 and ends at 4 + 1992 =
// 1996.
TEST(Blinds, OrderRunsEightInterleavedPassesOverEveryCell) {
  const auto& order = shell::blinds_order();
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{0, 8, 16, 24}));
  EXPECT_EQ(order[249], 1992);
  EXPECT_EQ(std::vector<int>(order.begin() + 250, order.begin() + 252), (std::vector<int>{7, 15}));
  EXPECT_EQ(std::vector<int>(order.begin() + 1750, order.begin() + 1753), (std::vector<int>{4, 12, 20}));
  EXPECT_EQ(order[1999], 1996);
  // 2000 different values, with 0 and 1999 as the extremes, mean that no cell is left out.
  EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 2000u);
  EXPECT_EQ(*std::min_element(order.begin(), order.end()), 0);
  EXPECT_EQ(*std::max_element(order.begin(), order.end()), 1999);
}

TEST(Blinds, WipeWritesCellsInOrderInAboutHalfASecond) {
  Rig rig;
  auto& c = rig.con;
  console::set_colours(c, 7, 0);
  for (int row = 1; row <= 25; ++row) console::write_cells(c, std::string(80, 'x'), row, 1, 7);
  console::move_cursor(c, 5, 9);
  console::flush(c);
  // Drops the pictures of the preparation, so that front() is the first one shown by the wipe.
  rig.backend.frames.clear();
  const double start = rig.backend.clock;

  shell::blinds_fill(c, 0x1E);

  const double took = rig.backend.clock - start;
  EXPECT_GT(took, 0.4);
  EXPECT_LT(took, 0.6);
  ASSERT_GE(rig.backend.frames.size(), 8u);
  // The first picture shown: only cells of the first pass are blank so far.
  const auto& first = rig.backend.frames.front();
  // Cell n lies at row n / 80 + 1, column n % 80 + 1. Cells 0 and 8 are (1, 1) and (1, 9), both
  // early in the first pass, while cell 1992 is (25, 73).
  EXPECT_EQ(first.at(1, 1), (console::Cell{32, 0x1E}));
  EXPECT_EQ(first.at(1, 9), (console::Cell{32, 0x1E}));
  EXPECT_EQ(first.at(1, 2).ch, 'x');
  EXPECT_EQ(first.at(1, 8).ch, 'x');
  EXPECT_EQ(first.at(25, 73).ch, 'x');  // cell 1992 comes at the end of the first pass
  for (const auto& cell : c.screen.cells) EXPECT_EQ(cell, (console::Cell{32, 0x1E}));
  // The wipe must leave the cursor where it was.
  EXPECT_EQ(console::cursor_row(c), 5);
  EXPECT_EQ(console::cursor_column(c), 9);
}

TEST(Title, ShowsTwoPicturesInTheParameterColoursThenWipes) {
  Rig rig;
  rig.ctx().params.foreground = 14;
  rig.ctx().params.background = 1;
  rig.backend.type("k");  // typed during the title: stays for the menu to discard
  shell::show_title(rig.ctx());

  const auto& frames = rig.backend.frames;
  // Finds the first frame in which all seven logo lines match. The letter rows are common to both
  // pictures, so it is the rules on screen rows 11 and 15 that tell them apart.
  const auto shows = [&](int picture) {
    return std::find_if(frames.begin(), frames.end(), [&](const console::Screen& s) {
      for (int i = 0; i < 7; ++i)
        if (frame_text(s, 10 + i, 7, 66) != shell::logo_picture(picture)[static_cast<std::size_t>(i)])
          return false;
      return true;
    });
  };
  const auto one = shows(1), two = shows(2);
  ASSERT_NE(one, frames.end());
  ASSERT_NE(two, frames.end());
  EXPECT_LT(one, two);
  EXPECT_EQ(one->at(10, 13).attr, 0x1E);
  EXPECT_EQ(one->at(1, 1), (console::Cell{32, 0x1E}));
  // The tune sounds between the pictures: E first, G last.
  ASSERT_FALSE(rig.backend.tones.empty());
  EXPECT_EQ(rig.backend.tones.front().first, 330);
  EXPECT_EQ(rig.backend.tones.back().first, 392);
  for (const auto& cell : rig.con.screen.cells) EXPECT_EQ(cell, (console::Cell{32, 0x1E}));
  EXPECT_EQ(console::poll_key(rig.con), "k");
}

// A function key and an arrow key are used because neither is an ordinary character, yet each must
// end a page. Both queues being empty afterwards shows that the two pages used up both keys.
TEST(Information, TwoPagesEachEndedByAnyKey) {
  Rig rig;
  rig.backend.fkey(1);
  rig.backend.extended(console::scan::up);
  shell::show_information(rig.ctx());

  EXPECT_TRUE(rig.backend.script.empty());
  EXPECT_TRUE(rig.con.keys.empty());
  const auto& frames = rig.backend.frames;
  const auto page_with = [&](const std::string& first_line) {
    return std::find_if(frames.begin(), frames.end(), [&](const console::Screen& s) {
      return frame_text(s, 9, 10, static_cast<int>(first_line.size())) == first_line;
    });
  };
  const auto one = page_with("With the addition of the AIRCRAFT DIRECTORY MODULE, we can  ");
  const auto two = page_with("Before you can use the AIRCRAFT DIRECTORY MODULE, we must  ");
  ASSERT_NE(one, frames.end());
  ASSERT_NE(two, frames.end());
  EXPECT_LT(one, two);
  for (auto page : {one, two}) {
    EXPECT_EQ(shell_test::frame_row(*page, 18), shell_test::centred_row("Press any key"));
    EXPECT_NE(shell_test::frame_row(*page, 7).find(" Why AVORA "), std::string::npos);
    EXPECT_EQ(page->at(7, 7).ch, 201);  // the double-line corners of the box
    EXPECT_EQ(page->at(16, 73).ch, 188);
  }
  EXPECT_EQ(frame_text(*one, 14, 10, 60), "istics and much, much more. Begin your directory today.     ");
  EXPECT_EQ(frame_text(*two, 14, 10, 59), "Refer to docs - INDEX FILES for a more thorough discussion.");
  EXPECT_TRUE(shell_test::frame_blank_except(rig.con.screen, 0));
}

}  // namespace
