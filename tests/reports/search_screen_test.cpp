// The report choice, the search screen and its keys: printer texts, the P toggle, the tones, and
// what is left behind after a report or a failed data file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report_rig.h"

namespace reports_test {
namespace {

// Runs the report choice and the search screen on a headless console and judges them by what they
// leave behind. Each test scripts its keys on a Rig, calls choose_report_destination once per Rig,
// then reads the kept screens, recorded tones, printer output and report state. Keys must be
// queued before that call, since it returns only when the script has led it out. The fixture
// writes the same small fleet to disk for each test, and the two helpers pick search-screen waits
// and count tones.
class SearchScreen : public ::testing::Test {
 protected:
  DataBase db;
  void SetUp() override { db.write(small_fleet()); }

  // The screens at the search screen's key waits, in order (the P hint is on row 2 only there).
  static std::vector<console::Screen> search_waits(const Rig& rig) {
    std::vector<console::Screen> out;
    // The text is looked for anywhere in the 22 columns because the hint starts at column 42 on
    // the first drawing and one column later after a toggle or a report. Waits at the report
    // choice lack the hint and drop out; the second condition drops the statistics window.
    for (const console::Screen& s : rig.backend.at_key_waits)
      if (row_of(s, 2, 42, 22).find("Press P to Toggle") != std::string::npos &&
          !shows(s, "Sorting Information"))
        out.push_back(s);
    return out;
  }
  static int tones_of(const Rig& rig, int hz, double ticks) {
    int n = 0;
    // The backend records tones in seconds, so the ticks are converted first; the tolerance
    // absorbs floating-point rounding.
    for (const auto& [f, seconds] : rig.backend.tones)
      if (f == hz && std::abs(seconds - ticks / console::ticks_per_second) < 1e-9) ++n;
    return n;
  }
};

TEST_F(SearchScreen, ScreenOnlyDrawsTheSearchScreenWithThePrinterOff) {
  Rig rig(db);
  rig.later("1");
  rig.later("\x1b");
  reports::choose_report_destination(rig.ctx, rig.st, rig.rs);

  const std::vector<console::Screen> waits = search_waits(rig);
  // Stops the test here if no wait was kept, since waits[0] would then be out of range.
  ASSERT_EQ(waits.size(), 1u);
  const console::Screen& s = waits[0];
  SCOPED_TRACE(dump(s));
  EXPECT_EQ(row_of(s, 2, 22, 18), " CHOOSE KEY BELOW ");
  EXPECT_EQ(row_of(s, 2, 42, 21), "Press P to Toggle On ");
  EXPECT_EQ(row_of(s, 2, 65, 14), " PRINTER   OFF");
  EXPECT_EQ(s.at(2, 20).ch, 25);
  EXPECT_EQ(s.at(2, 20).attr, 128 + 15);  // bright white, blinking, on the background
  EXPECT_EQ(row_of(s, 4, 1, 69), "   #   AIRCRAFT         ENGINES   MANUFACTURER   YEAR    SMOH        ");
  EXPECT_EQ(row_of(s, 5, 1, 80), std::string(79, '\xdc') + " ");
  EXPECT_EQ(row_of(s, 20, 27, 25), " F1 = LIST ALPHABETICALLY");
  EXPECT_EQ(row_of(s, 21, 27, 26), " F2 = LIST BY MANUFACTURER");
  EXPECT_EQ(row_of(s, 22, 27, 25), " F3 = LIST BY # ENGINES  ");
  EXPECT_EQ(row_of(s, 24, 29, 22), " Press ESCape To Exit ");
  for (int row = 7; row <= 18; ++row) EXPECT_EQ(console::Cell{}.ch, s.at(row, 40).ch);
  EXPECT_EQ(s.at(10, 40).attr, 7);  // the list area is white on black
  // Escape cleared the screen and left printing off.
  EXPECT_EQ(rig.con.screen.at(2, 2).ch, ' ');
  EXPECT_FALSE(rig.rs.printer_on);
}

// One run of the report choice; search_waits does not count the waits at the choice itself.
struct ChoiceCase {
  const char* name;
  bool ready;
  std::vector<std::string> keys;  // each typed after a pause
  int search_waits;
  std::string state, hint;  // at the first search screen wait
  int not_ready_tones;      // 100 Hz for one tick
};

TEST_F(SearchScreen, SheetPaperNeedsAReadyPrinter) {
  const std::vector<ChoiceCase> cases = {
      {"ready", true, {"2", "\x1b"}, 1, "ON ", "Press P to Toggle Off", 0},
      // Not ready: a tone, the notice, then the choice again; screen only then gives OFF.
      {"not ready", false, {"2", "1", "\x1b"}, 1, "OFF", "Press P to Toggle On ", 1},
  };
  for (const ChoiceCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    Rig rig(db);
    rig.printer.is_ready = tc.ready;
    for (const std::string& k : tc.keys) rig.later(k);
    reports::choose_report_destination(rig.ctx, rig.st, rig.rs);
    const std::vector<console::Screen> waits = search_waits(rig);
    ASSERT_EQ(static_cast<int>(waits.size()), tc.search_waits);
    // The printer label starts at column 65 and is 14 wide, so its three-character state fills
    // columns 76 to 78.
    EXPECT_EQ(row_of(waits[0], 2, 76, 3), tc.state);
    EXPECT_EQ(row_of(waits[0], 2, 42, 21), tc.hint);
    EXPECT_EQ(tones_of(rig, 100, 1), tc.not_ready_tones);
    // Escape clears both flags, even in the ready case, where the screen showed the printer on.
    EXPECT_FALSE(rig.rs.printer_on);
    EXPECT_FALSE(rig.rs.closing_block_due);
  }
}

// Both flags are set beforehand to tell this way out from Escape, which switches printing off.
TEST_F(SearchScreen, MainMenuReturnsWithoutTheSearchScreenAndKeepsThePrinterState) {
  Rig rig(db);
  rig.rs.printer_on = true;
  rig.rs.closing_block_due = true;
  rig.later("3");
  reports::choose_report_destination(rig.ctx, rig.st, rig.rs);
  EXPECT_TRUE(search_waits(rig).empty());
  EXPECT_TRUE(rig.rs.printer_on);
  EXPECT_TRUE(rig.rs.closing_block_due);
}

TEST_F(SearchScreen, PTogglesThePrinterWhenItIsReady) {
  Rig rig(db);
  rig.later("1");
  rig.later("P");
  rig.later("p");
  rig.later("\x1b");
  reports::choose_report_destination(rig.ctx, rig.st, rig.rs);
  // Three waits: the first drawing, then one after each P. Upper and lower case both toggle.
  const std::vector<console::Screen> waits = search_waits(rig);
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(row_of(waits[1], 2, 42, 22), " Press P to Toggle Off");
  EXPECT_EQ(row_of(waits[1], 2, 76, 3), "ON ");
  EXPECT_EQ(row_of(waits[2], 2, 42, 22), " Press P to Toggle On ");
  EXPECT_EQ(row_of(waits[2], 2, 76, 3), "OFF");

  Rig offline(db);
  offline.printer.is_ready = false;
  offline.later("1");
  offline.later("P");
  offline.later("\x1b");
  reports::choose_report_destination(offline.ctx, offline.st, offline.rs);
  const std::vector<console::Screen> after = search_waits(offline);
  // The first drawing and the wait after P. The notice adds no wait of its own, so it goes away
  // without a key.
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(row_of(after[1], 2, 76, 3), "OFF");
  EXPECT_EQ(row_of(after[1], 12, 20, 40), std::string(40, ' '));  // the notice is gone again
  // A refused toggle sounds 500 Hz for two ticks, unlike the 100 Hz single tick of a refusal at
  // the report choice.
  EXPECT_EQ(tones_of(offline, 500, 2), 1);
}

TEST_F(SearchScreen, PCancelsTheClosingBlockOfSheetPaper) {
  Rig rig(db);
  rig.later("2");
  rig.later("P");  // off: the closing block is cancelled
  rig.later("P");  // on again, for this report only
  rig.backend.pause(0.5);
  rig.backend.fkey(1);
  rig.later(" ");  // the statistics window
  rig.later("\x1b");
  reports::choose_report_destination(rig.ctx, rig.st, rig.rs);
  const std::vector<std::string> lines = printed_lines(rig.printer.output);
  // Seven of the eight aircraft are listed: three under A, three under B and one under S. 9LIVES
  // is filed under a digit, which the listing does not reach. With the block still due, eight more
  // lines would follow.
  ASSERT_EQ(lines.size(), 8u + 7u);  // header and rows, no closing block
  EXPECT_EQ(lines.back().substr(0, 9), "   2 SKYH");
}

TEST_F(SearchScreen, OtherKeysGiveALowToneAndChangeNothing) {
  Rig rig(db);
  rig.later("1");
  rig.later("x");
  rig.backend.pause(0.5);
  rig.backend.extended(console::scan::up);
  rig.later("\r");
  rig.later("\x1b");
  reports::choose_report_destination(rig.ctx, rig.st, rig.rs);
  const std::vector<console::Screen> waits = search_waits(rig);
  // The first drawing plus one wait after each of the three refused keys: x, the up arrow and
  // Enter.
  ASSERT_EQ(waits.size(), 4u);
  EXPECT_EQ(tones_of(rig, 100, 1), 3);
  for (const console::Screen& s : waits) EXPECT_EQ(row_of(s, 2, 42, 21), "Press P to Toggle On ");
}

TEST_F(SearchScreen, AfterASearchTheHintCoversTheLabelAndTheKeysAreRedrawn) {
  Rig rig(db);
  rig.later("1");
  rig.backend.pause(0.5);
  rig.backend.fkey(2);
  // Answers the manufacturer prompt that F2 opens; the space queued next closes the statistics
  // window.
  rig.backend.type("CESSNA\r");
  rig.later(" ");
  rig.later("\x1b");
  reports::choose_report_destination(rig.ctx, rig.st, rig.rs);

  const console::Screen* stats = rig.wait_showing("Sorting Information");
  ASSERT_NE(stats, nullptr);
  // The label is 5 + 12 + 5 = 22 characters wide, so the later hint must also be 22 wide to leave
  // none of it behind.
  EXPECT_EQ(row_of(*stats, 2, 42, 22), "     MANUFACTURER     ");
  EXPECT_TRUE(shows(*stats, " Searching MFGRS For  CESSNA"));

  const std::vector<console::Screen> waits = search_waits(rig);
  ASSERT_EQ(waits.size(), 2u);
  const console::Screen& s = waits[1];
  SCOPED_TRACE(dump(s));
  EXPECT_EQ(row_of(s, 2, 42, 22), " Press P to Toggle On ");
  // 27 + 22 + 28 = 77 characters, columns 2 to 78, which puts the text at column 29 as on the
  // first drawing.
  EXPECT_EQ(row_of(s, 24, 2, 77), std::string(27, ' ') + " Press ESCape To Exit " + std::string(28, ' '));
  EXPECT_EQ(row_of(s, 21, 27, 26), " F2 = LIST BY MANUFACTURER");
  for (int row = 7; row <= 18; ++row) EXPECT_EQ(row_of(s, row), std::string(80, ' ')) << row;
}

TEST_F(SearchScreen, DiskErrorUnderAReportRunsTheDiskReactionAndTheScreenGoesOn) {
  Rig rig(db);
  // Names a directory that DataBase never creates, so the report's file access fails with
  // path_not_found.
  rig.ctx.params.aircraft_path = db.aircraft_path() + "GONE/";
  int reactions = 0;
  // The reaction returns normally, so control comes back to the search screen. It captures the
  // counter by reference, which must outlive the call below.
  rig.ctx.disk_error_reaction = [&](const console::Error& e) {
    EXPECT_EQ(e.number, console::err::path_not_found);
    ++reactions;
  };
  rig.later("1");
  rig.backend.pause(0.5);
  rig.backend.fkey(1);
  rig.later("\x1b");
  reports::choose_report_destination(rig.ctx, rig.st, rig.rs);
  EXPECT_EQ(reactions, 1);
  const std::vector<console::Screen> waits = search_waits(rig);
  // No key is queued for a statistics window: after the failure, the next wait is the search
  // screen again, and Escape leaves it.
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(row_of(waits[1], 20, 27, 25), " F1 = LIST ALPHABETICALLY");
  // A report broken off by the error must still leave the scroll range at rows 1 to 24.
  EXPECT_EQ(rig.con.scroll_top, 1);
  EXPECT_EQ(rig.con.scroll_bottom, 24);
}

}  // namespace
}  // namespace reports_test
