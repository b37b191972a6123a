// The program shell in a real terminal: the title, the main menu with its clock and date, the
// information pages, a launcher that is not there, and the way out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Terminal;
namespace keys = e2e::keys;

// The dynamic loader only warns about a preload it cannot find and runs the program anyway, so the
// clock test checks first that this path exists; otherwise it would fail later on a wrong date.
const char* const faketime_library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Builds the single line of PARM.OVL: quoted strings, two bare colour numbers and a closing CR LF.
// The colours are PC attribute numbers, so 14 and 1 give yellow on blue.
std::string parm_with(const std::string& suite, int foreground, int background) {
  return "\"" + suite +
         "\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\"," +
         "\"Wilbur T. Skylander\"," + std::to_string(foreground) + "," + std::to_string(background) +
         ",\"(555) 010-0199\"\r\n";
}

// Works on a string because each glyph here is several bytes in UTF-8, which the fill constructor
// of std::string cannot repeat. A count of zero or less gives an empty string.
std::string repeat(const std::string& glyph, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph;
  return out;
}

const std::string block = "\u2588", shade = "\u2591", rule = "\u2550";

// Members are destroyed in reverse order, so the terminal goes before the directory its program
// runs in; keep dir declared first.
struct ShellRun {
  e2e::TempDir dir;
  std::unique_ptr<Terminal> t;
  explicit ShellRun(const std::string& parm = parm_with("C:\\VLR\\", 15, 0),
                    std::vector<std::string> env = {}) {
    // The directory and PARM.OVL must be in place before the Terminal is made, since the program
    // starts with it. This path is the fifth PARM.OVL field without its drive letter.
    std::filesystem::create_directories(dir.file("VLR/AIRCRAFT"));
    e2e::write_file(dir.file("PARM.OVL"), parm);
    e2e::Options o = e2e::in_dir(dir.path());
    o.env = std::move(env);
    t = std::make_unique<Terminal>(o);
  }
  // Looks for the last menu entry on row 16. The title comes before the menu at start, hence the
  // long default timeout.
  bool at_menu(double timeout = 15) { return t->wait_for_text(16, "6  EXIT TO DOS", timeout); }
};

TEST(TitleInTerminal, TwoPicturesOfTheLogoInTheParameterColoursThenTheMenu) {
  ShellRun run(parm_with("C:\\VLR\\", 14, 1));
  Terminal& t = *run.t;
  const std::string plain = repeat(rule, 60);
  // Picture 1: the upper rule plain, the lower one crossed by the letters' strokes.
  ASSERT_TRUE(t.wait_until([&] {
    return t.text(11, 9, 60) == plain && t.text(15, 9, 60).find(block) != std::string::npos;
  })) << t.dump();
  EXPECT_EQ(t.cell(10, 13).text, block);
  EXPECT_EQ(t.cell(10, 15).text, shade);
  EXPECT_EQ(t.text(10, 1, 12), std::string(12, ' '));
  // The terminal reports ANSI colour numbers, in which the red and blue bits are swapped against
  // the PC's: 14 is 8+6, binary 110 becomes 011, giving 8+3 = 11; blue 1 becomes 4.
  const auto letter = t.cell(10, 13);
  EXPECT_EQ(letter.fg, 11);  // PC yellow
  EXPECT_EQ(letter.bg, 4);   // PC blue
  EXPECT_EQ(t.cell(1, 1).bg, 4);
  // Picture 2 after the tune: the rules change places.
  ASSERT_TRUE(t.wait_until(
      [&] { return t.text(15, 9, 60) == plain && t.text(11, 9, 60).find(block) != std::string::npos; }, 15))
      << t.dump();
  // The five rows besides the two rules; a block followed directly by shade shows a letter's
  // stroke with its shadow.
  for (int row : {10, 12, 13, 14, 16}) EXPECT_NE(t.row(row).find(block + shade), std::string::npos) << row;
  ASSERT_TRUE(run.at_menu()) << t.dump();
  EXPECT_EQ(t.cell(24, 80).bg, 4);
  EXPECT_EQ(t.cell(4, 31).fg, 11);
  t.send("6");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
}

TEST(MainMenuInTerminal, ClockAndDateOfAFixedTime) {
  ASSERT_TRUE(std::filesystem::exists(faketime_library)) << "the faketime package is needed";
  struct Case {
    const char* faketime;
    const char* date;
    const char* clock_start;  // from column 4
    const char* suffix;
  };
  // The two cases cover an afternoon hour turned into 9 PM and a two-digit morning hour. Each
  // clock_start stops before the last minute digit, so a slow start still matches: " 9:0" holds
  // until 21:09:59, over four minutes after the start time.
  for (const Case k : {Case{"@2026-12-22 21:05:33", "DECEMBER  22, 2026", " 9:0", "PM"},
                       Case{"@1991-03-05 10:30:00", "MARCH  5, 1991", " 10:3", "AM"}}) {
    SCOPED_TRACE(k.faketime);
    // The @ makes the faked time a starting point from which the clock runs on; the check below
    // that the clock moves depends on it. The monotonic clock stays real, and TZ keeps the date
    // and hour independent of the machine's zone.
    ShellRun run(parm_with("C:\\VLR\\", 15, 0),
                 {std::string("LD_PRELOAD=") + faketime_library, std::string("FAKETIME=") + k.faketime,
                  "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC",
                  // The sanitizer build's runtime must come first; the preloaded clock is harmless to it.
                  "ASAN_OPTIONS=verify_asan_link_order=0"});
    Terminal& t = *run.t;
    ASSERT_TRUE(run.at_menu()) << t.dump();
    // Padding to 21 columns also checks that nothing is left behind the date: "MARCH  5, 1991" has
    // 14 characters, so 7 blanks must follow.
    EXPECT_EQ(t.text(1, 60, 21), k.date + std::string(21 - std::string(k.date).size(), ' ')) << t.dump();
    const std::string clock_start = k.clock_start;
    // " 9:0" has 4 characters, so the clock takes 10 columns and its suffix stands in columns 12
    // and 13; " 10:3" has 5, which moves the suffix to 13 and 14.
    const int length = clock_start.size() == 4 ? 10 : 11;  // one- or two-digit hour
    ASSERT_TRUE(t.wait_until([&] {
      return t.text(1, 4, static_cast<int>(clock_start.size())) == clock_start;
    })) << t.dump();
    EXPECT_EQ(t.text(1, 4 + length - 2, 2), k.suffix) << t.dump();
    // The clock runs while the menu waits.
    const std::string first = t.text(1, 4, length);
    ASSERT_TRUE(t.wait_until([&] { return t.text(1, 4, length) != first; }, 3)) << t.dump();
    EXPECT_EQ(t.text(1, 33, 13), "VELAIR MODULE");
    t.send("6");
    ASSERT_TRUE(t.wait_exit()) << t.dump();
  }
}

TEST(MainMenuInTerminal, KeysMoveTheHighlightChooseAndLeave) {
  ShellRun run;
  Terminal& t = *run.t;
  ASSERT_TRUE(run.at_menu()) << t.dump();
  EXPECT_EQ(t.text(4, 31, 18), "AIRCRAFT DIRECTORY");
  EXPECT_EQ(t.text(5, 29, 21), "\"Wilbur T. Skylander\"");
  EXPECT_EQ(t.text(11, 28, 19), " 1  EDIT RECORDS   ");
  EXPECT_EQ(t.text(23, 8, 64), "VELAIR  -  Flight Simulator Utility Suite  -  Aircraft Directory");
  // Entry 3 is not highlighted at the start, so its background serves as the normal one. The
  // assertion after it matters: were both colours equal, the later comparisons would say nothing
  // about the highlight.
  const int normal_bg = t.cell(13, 30).bg;
  ASSERT_NE(t.cell(11, 30).bg, normal_bg);

  t.send(keys::down);
  // Both rows are checked together, so a highlight that moves on without restoring the old entry
  // fails.
  ASSERT_TRUE(t.wait_until([&] { return t.cell(12, 30).bg != normal_bg && t.cell(11, 30).bg == normal_bg; }))
      << t.dump();
  t.send(keys::up);
  t.send(keys::up);  // wraps from entry 1 to entry 6
  ASSERT_TRUE(t.wait_until([&] { return t.cell(16, 30).bg != normal_bg && t.cell(11, 30).bg == normal_bg; }))
      << t.dump();

  // Escape does not leave: it only rings the bell.
  const auto bells = [&] { return std::count(t.output().begin(), t.output().end(), '\a'); };
  // Counted before the key is sent, because earlier output may already hold bells; only an
  // increase counts.
  const auto before = bells();
  t.send(keys::escape);
  ASSERT_TRUE(t.wait_until([&] { return bells() > before; }, 3)) << t.dump();
  EXPECT_TRUE(t.running());

  // Enter chooses the highlighted entry 6: the program ends and gives the terminal back.
  t.send(keys::enter);
  auto status = t.wait_exit();
  ASSERT_TRUE(status) << t.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_FALSE(t.alt_screen());
  EXPECT_TRUE(t.cooked());
  EXPECT_TRUE(t.cursor_visible());
}

TEST(InformationInTerminal, TwoPagesAnyKeyEndsEachThenTheMenu) {
  ShellRun run;
  Terminal& t = *run.t;
  ASSERT_TRUE(run.at_menu()) << t.dump();
  t.send("3");
  ASSERT_TRUE(t.wait_for_text_at(9, 10, "With the addition of the AIRCRAFT DIRECTORY MODULE, we can"))
      << t.dump();
  ASSERT_TRUE(t.wait_for_text_at(14, 10, "istics and much, much more. Begin your directory today."))
      << t.dump();
  EXPECT_TRUE(t.wait_for_text_at(18, 33, "Press any key")) << t.dump();
  EXPECT_NE(t.row(7).find(" Why AVORA "), std::string::npos) << t.dump();
  // Function and arrow keys arrive as several bytes. If those were taken as separate keys, the
  // leftovers would end the second page too, and the waits below would miss it.
  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_for_text_at(9, 10, "Before you can use the AIRCRAFT DIRECTORY MODULE, we must"))
      << t.dump();
  ASSERT_TRUE(t.wait_for_text_at(14, 10, "Refer to docs - INDEX FILES for a more thorough discussion."))
      << t.dump();
  t.send(keys::up);
  ASSERT_TRUE(run.at_menu()) << t.dump();
  EXPECT_EQ(t.row(9).find("Before you"), std::string::npos);
  t.send("6");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
}

TEST(LauncherInTerminal, MissingShowsFileNotFoundForASecondThenTheMenu) {
  ShellRun run;
  Terminal& t = *run.t;
  ASSERT_TRUE(run.at_menu()) << t.dump();
  t.send("4");
  ASSERT_TRUE(t.wait_for_text_at(24, 32, "File not found.")) << t.dump();
  const auto shown = std::chrono::steady_clock::now();
  // Besides showing that the message stands alone, the blank rows ensure that the next wait sees a
  // newly drawn menu and not the old one.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(t.row(row), std::string(80, ' ')) << row;
  ASSERT_TRUE(run.at_menu(10)) << t.dump();
  // The program waits 18 ticks (0.99 s); the bounds leave room for a busy machine seeing either
  // screen late.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
  EXPECT_GT(seconds, 0.5);
  EXPECT_LT(seconds, 2.5);
  EXPECT_TRUE(t.running());
  EXPECT_TRUE(t.alt_screen());
  t.send("6");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
}

}  // namespace
