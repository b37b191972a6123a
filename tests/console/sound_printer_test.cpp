// Tones, the tune player and the printer's column and failure rules.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/screen/headless.h"

namespace console {
namespace {

TEST(Sound, ToneLastsItsTicks) {
  HeadlessConsole h;
  tone(h.con, 100, 1);
  tone(h.con, 80, 0.03);
  ASSERT_EQ(h.backend.tones.size(), 2u);
  EXPECT_EQ(h.backend.tones[0].first, 100);
  EXPECT_NEAR(h.backend.tones[0].second, 0.0549, 0.0001);
  EXPECT_EQ(h.backend.tones[1].first, 80);
  EXPECT_NEAR(h.backend.tones[1].second, 0.03 / ticks_per_second, 1e-12);
  // The clock is the sum of both durations, 1 + 0.03 ticks, so the second tone starts only when
  // the first has ended.
  EXPECT_NEAR(h.backend.clock, 1.03 / ticks_per_second, 1e-12);
}

TEST(Sound, TitleTunePlaysItsNotes) {
  HeadlessConsole h;
  write_text(h.con, "title");
  play_tune(h.con, "T240 o2 L4 E L6 G L2 G L6 F L6 E L6 D L2 EFF#G");
  EXPECT_EQ(h.backend.presents, 1);  // the screen is shown before the tune holds the program
  // Seconds per note are 240 / (T * L): at T240, L4 gives 1/4, L6 gives 1/6 and L2 gives 1/2. A
  // length stays in force until the next L, so the closing EFF#G are all half seconds.
  const std::vector<std::pair<int, double>> expected = {
      {330, 1.0 / 4}, {392, 1.0 / 6}, {392, 1.0 / 2}, {349, 1.0 / 6}, {330, 1.0 / 6},
      {294, 1.0 / 6}, {330, 1.0 / 2}, {349, 1.0 / 2}, {370, 1.0 / 2}, {392, 1.0 / 2},
  };
  ASSERT_EQ(h.backend.tones.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1));
    EXPECT_EQ(h.backend.tones[i].first, expected[i].first);
    EXPECT_NEAR(h.backend.tones[i].second, expected[i].second * 7 / 8, 1e-9);  // the last 1/8 is silence
  }
  // The whole notes add up to 1/4 + 4 * 1/6 + 5 * 1/2 = 3.41667, so the silent eighths take up
  // time as well.
  EXPECT_NEAR(h.backend.clock, 3.41667, 1e-4);
}

TEST(Sound, TuneDefaultsAndPitches) {
  struct Case {
    const char* macro;
    int hz;
    double seconds;  // the whole note, sound and silence
  };
  // A is 440 Hz in octave 2 and doubles with each octave: 1760 in O4, 7040 in O6. Letters work in
  // either case. T60 L1 lasts 240 / 60 = 4 seconds, and L8 at the default T120 lasts 0.25.
  const Case cases[] = {
      {"A", 1760, 0.5},  // T120 O4 L4 until set
      {"o2 a", 440, 0.5}, {"O6A", 7040, 0.5}, {"O0 C", 66, 0.5},  {"O3C", 523, 0.5},
      {"O2 B", 494, 0.5}, {"o2 c#", 277, 0.5}, {"T60 L1 O2 D", 294, 4.0}, {"L8 O2 G", 392, 0.25},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.macro);
    // A fresh console for each macro starts the clock at zero and keeps an octave or tempo set by
    // one case out of the next.
    HeadlessConsole h;
    play_tune(h.con, k.macro);
    ASSERT_EQ(h.backend.tones.size(), 1u);
    EXPECT_EQ(h.backend.tones[0].first, k.hz);
    EXPECT_NEAR(h.backend.clock, k.seconds, 1e-9);
  }
}

class PrinterTest : public ::testing::Test {
 protected:
  // Has to stay the first member: c and out are references into it.
  HeadlessConsole h;
  Console& c = h.con;
  std::string& out = h.printer.output;
};

TEST_F(PrinterTest, LineEndsAfterColumn80) {
  struct Case {
    std::string name;
    void (*print)(Console&);
    std::string expected;
    int column;
  };
  // The line end goes out as soon as column 80 is filled, without waiting for another character.
  // The end that printer_write_line adds then makes an empty line.
  const Case cases[] = {
      {"80 underscores: a second, empty line", [](Console& p) { printer_write_line(p, std::string(80, '_')); },
       std::string(80, '_') + "\r\n\r\n", 1},
      {"79 underscores: one line", [](Console& p) { printer_write_line(p, std::string(79, '_')); },
       std::string(79, '_') + "\r\n", 1},
      {"item that does not fit starts a new line",
       [](Console& p) {
         // Leaves column 76 and room for five characters, so the six that follow move whole to a
         // new line and end at column 7.
         printer_write_text(p, std::string(75, 'a'));
         printer_write_text(p, "bcdefg");
       },
       std::string(75, 'a') + "\r\nbcdefg", 7},
      {"item that just fits",
       [](Console& p) {
         printer_write_text(p, std::string(75, 'a'));
         printer_write_text(p, "bcdef");
       },
       std::string(75, 'a') + "bcdef\r\n", 1},
      {"long text wraps", [](Console& p) { printer_write_text(p, std::string(85, 'z')); },
       std::string(80, 'z') + "\r\n" + std::string(5, 'z'), 6},
      {"tab and spaces",
       [](Console& p) {
         printer_write_text(p, "ab");
         // From column 3 this takes three spaces. The c, two spaces and the d then lead to column
         // 10.
         printer_tab_to(p, 6);
         printer_write_text(p, "c");
         printer_write_spaces(p, 2);
         printer_write_text(p, "d");
         // Column 3 is already behind column 10, so the tab ends the line first and then writes
         // two spaces.
         printer_tab_to(p, 3);
         printer_write_text(p, "e");
       },
       "ab   c  d\r\n  e", 4},
      {"form feed leaves the column", [](Console& p) { printer_write_line(p, "\f"); }, "\f\r\n", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The cases share one console, and a column left over from the last one would move every wrap.
    out.clear();
    c.printer_column = 1;
    k.print(c);
    EXPECT_EQ(out, k.expected);
    EXPECT_EQ(c.printer_column, k.column);
  }
}

// Each call goes out in one piece, so a failure drops exactly that item.
class CountingPrinter : public Printer {
 public:
  std::vector<std::string> items;
  int fail_with = 0;
  bool ready() override { return true; }
  void send(std::string_view bytes) override {
    // Recorded before a failure is reported, so a failing item still counts as sent.
    items.emplace_back(bytes);
    if (fail_with != 0) report_error(fail_with);
  }
};

TEST_F(PrinterTest, OneSendPerItem) {
  CountingPrinter p;
  c.printer = &p;
  printer_write_line(c, std::string(80, '-'));
  printer_tab_to(c, 10);
  printer_write_text(c, "x");
  // The text and both line ends travel as one item, and the tab from column 1 to 10 is a single
  // item of nine spaces.
  EXPECT_EQ(p.items, (std::vector<std::string>{std::string(80, '-') + "\r\n\r\n", std::string(9, ' '), "x"}));
}

TEST_F(PrinterTest, FailedItemIsDroppedAndPrintingGoesOn) {
  for (int number : {24, 25, 27, 68}) {
    SCOPED_TRACE(number);
    h.printer.fail_with = number;
    c.printer_column = 1;
    // The count keeps growing over the loop, so each round checks the difference.
    const int dropped = c.printer_errors_dropped;
    EXPECT_NO_THROW(printer_write_text(c, "page header"));
    EXPECT_NO_THROW(printer_write_line(c, std::string(80, 'x')));
    EXPECT_EQ(c.printer_errors_dropped, dropped + 2);
    EXPECT_EQ(c.saved_error_number, 0);
    EXPECT_GT(c.saved_error_line, 0);
    EXPECT_EQ(c.printer_column, 1);  // kept as if the items had been printed
  }
  EXPECT_EQ(out, "");
  h.printer.fail_with = 0;
  printer_write_line(c, "after");
  EXPECT_EQ(out, "after\r\n");
}

TEST_F(PrinterTest, OtherErrorsAndAMissingPrinter) {
  h.printer.fail_with = err::disk_full;
  try {
    printer_write_text(c, "x");
    // Reached only when nothing was thrown.
    ADD_FAILURE() << "a disk error is not the printer's to drop";
  } catch (const Error& e) {
    EXPECT_EQ(e.number, err::disk_full);
  }
  EXPECT_EQ(c.printer_errors_dropped, 0);

  c.printer = nullptr;
  EXPECT_NO_THROW(printer_write_line(c, "nowhere"));
  // The disk error above was passed on and not counted, so this one drop is the missing printer's.
  EXPECT_EQ(c.printer_errors_dropped, 1);
  EXPECT_FALSE(printer_ready(c));
}

TEST_F(PrinterTest, ReadyOnlyOnTheFirstPort) {
  struct Case {
    bool printer_ready_state;
    int port;
    bool ready;
  };
  // Every row for a port other than 1 has the printer ready, so its false can only come from the
  // port number.
  const Case cases[] = {{true, 1, true}, {false, 1, false}, {true, 2, false},
                        {true, 3, false}, {true, 0, false},  {true, 4, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE("port " + std::to_string(k.port));
    h.printer.is_ready = k.printer_ready_state;
    EXPECT_EQ(printer_ready(c, k.port), k.ready);
  }
}

}  // namespace
}  // namespace console
