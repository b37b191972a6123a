// The search screen and its reports in a real terminal: screen only and sheet paper, the three
// reports, pausing and stopping a listing, the pace of a listing on the screen, the P key, and a
// printer FIFO that nobody reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "search_steps.h"

namespace {

using e2e::Terminal;
namespace keys = e2e::keys;

// Field widths of one aircraft record, in file order. They add up to 236, the record size, so a
// change here must keep that sum.
constexpr int widths[20] = {20, 2, 5, 15, 5, 5, 15, 4, 25, 5, 6, 6, 3, 4, 5, 10, 3, 6, 50, 42};

// Two bytes, low byte first: 345 is 0x159 and becomes 59 01.
std::string int16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

struct Plane {
  int number;
  std::string name, engines, maker;
};

// Two letters with mixed case, and one name under a digit, which no report reaches.
const std::vector<Plane> fleet = {
    {2, "SKYHAWK N1190F", "1", "CESSNA"},  {3, "baron 58", "2", "BEECHCRAFT"},
    {4, "BONANZA A36", "1", "BEECHCRAFT"}, {5, "Bravo", "1", "northwind"},
    {12, "ARROW", "1", "NORTHWIND"},       {345, "ARCHER", "1", "NORTHWIND AERO"},
    {1024, "AZTEC", "2", "NORTHWIND"},     {7, "9LIVES", "1", "NORTHWIND"},
};

struct ReportRun {
  e2e::TempDir dir;
  std::unique_ptr<Terminal> t;

  explicit ReportRun(const std::vector<Plane>& planes = fleet) {
    const std::string data = dir.file("VLR/AIRCRAFT");
    std::filesystem::create_directories(data);
    std::vector<int> slots(10000, 0);
    std::string dat(236, ' ');
    std::map<char, std::vector<int>> letters;
    int slot = 1;
    for (const Plane& p : planes) {
      slots[static_cast<std::size_t>(p.number)] = ++slot;
      std::vector<std::string> f(20);
      f[0] = p.name;
      f[1] = p.engines;
      f[4] = "3400";
      f[5] = "1100";
      f[6] = p.maker;
      f[7] = "1975";
      f[14] = "14200";
      for (int k = 0; k < 20; ++k) {
        f[static_cast<std::size_t>(k)].resize(static_cast<std::size_t>(widths[k]), ' ');
        dat += f[static_cast<std::size_t>(k)];
      }
      const char c = p.name[0];
      letters[c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c].push_back(p.number);
    }
    std::string idx = int16(slot);
    for (int n = 2; n <= 9999; ++n) idx += int16(slots[static_cast<std::size_t>(n)]);
    e2e::write_file(data + "/RECORD.IDX", idx);
    e2e::write_file(data + "/AIRCRAFT.DAT", dat);
    for (char c = 'A'; c <= 'Z'; ++c) letters[c];
    for (const auto& [c, numbers] : letters) {
      std::string bytes = int16(1 + static_cast<int>(numbers.size()));
      for (int n : numbers) bytes += int16(n);
      e2e::write_file(data + "/" + std::string(1, c) + ".IDX", bytes);
    }
    e2e::write_file(
        dir.file("PARM.OVL"),
        "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
        "\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n");
  }
  void start(std::vector<std::string> env = {}) {
    e2e::Options o = e2e::in_dir(dir.path());
    o.env = std::move(env);
    t = std::make_unique<Terminal>(o);
  }

  bool to_search_screen(const char* choice, const char* state) {
    return e2e::to_search_screen(*t, choice, state);
  }
  bool search_screen(const char* state) { return e2e::search_screen(*t, state); }
  bool statistics(int matched, int searched) { return e2e::statistics(*t, matched, searched); }
  // Record numbers of the rows in the list area; columns 1..16 stay clear of the statistics window.
  std::vector<int> listed() const {
    std::vector<int> out;
    for (int row = 7; row <= 18; ++row) {
      const std::string n = t->text(row, 1, 5);
      if (n.find_first_not_of(' ') != std::string::npos) out.push_back(std::stoi(n));
    }
    return out;
  }
  // The record number of the row shown last (0 when none): in row 17, the line end after it having
  // scrolled the list area.
  int last_listed() const {
    const std::string n = t->text(17, 1, 5);
    return n.find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(n);
  }
  bool leaves() { return e2e::leaves(*t); }
  std::string printed() const { return e2e::read_file(dir.file("LPT1.PRN")).value_or(""); }
};

TEST(ReportsInTerminal, ScreenOnlyRunsEachReport) {
  ReportRun run;
  run.start();
  Terminal& t = *run.t;
  ASSERT_TRUE(run.to_search_screen("1", "OFF")) << t.dump();
  EXPECT_EQ(t.text(2, 42, 21), "Press P to Toggle On ");

  t.send(keys::f(1));
  // Seven of the eight planes: 9LIVES is not under a letter.
  ASSERT_TRUE(run.statistics(7, 7)) << t.dump();
  // Sorted by name without regard to case within each letter: ARCHER comes before ARROW although
  // A.IDX lists 12 before 345, and baron comes before BONANZA.
  EXPECT_EQ(run.listed(), (std::vector<int>{345, 12, 1024, 3, 4, 5, 2})) << t.dump();
  EXPECT_EQ(t.text(11, 1, 16), "  345 ARCHER    ");
  EXPECT_TRUE(t.wait_for_text(14, "Represents  100 % of Total")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();
  EXPECT_EQ(t.text(2, 42, 22), " Press P to Toggle On ");

  t.send(keys::f(2));
  ASSERT_TRUE(t.wait_for_text_at(22, 10, "Enter NAME to search ")) << t.dump();
  EXPECT_EQ(t.text(2, 42, 22), "     MANUFACTURER     ");
  t.send("northwind\r");
  // The answer is put in capitals and must equal the whole field. That leaves out "NORTHWIND AERO"
  // (345) and the record stored in lower case (5).
  ASSERT_TRUE(run.statistics(2, 7)) << t.dump();
  EXPECT_EQ(run.listed(), (std::vector<int>{12, 1024})) << t.dump();
  EXPECT_EQ(t.text(10, 27, 33), "Searching MANUFACTURER  NORTHWIND");
  t.send(" ");
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();

  t.send(keys::f(3));
  ASSERT_TRUE(t.wait_for_text_at(22, 10, "Enter number engines to search  ")) << t.dump();
  // Only the first digit counts: the title and the matches below are those for 2.
  t.send("21\r");
  ASSERT_TRUE(run.statistics(2, 7)) << t.dump();
  EXPECT_EQ(run.listed(), (std::vector<int>{1024, 3})) << t.dump();
  EXPECT_EQ(t.text(10, 27, 25), "Searching ENGINE CLASS  2");
  t.send(" ");
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();

  EXPECT_TRUE(run.leaves()) << t.dump();
  EXPECT_EQ(run.printed(), "");
}

TEST(ReportsInTerminal, SheetPaperPrintsOneReportWithTheClosingBlock) {
  ReportRun run;
  run.start();
  Terminal& t = *run.t;
  // The blank after ON covers the third letter of OFF, so the state is compared at full width.
  ASSERT_TRUE(run.to_search_screen("2", "ON ")) << t.dump();
  EXPECT_EQ(t.text(2, 42, 21), "Press P to Toggle Off");

  t.send(keys::f(1));
  ASSERT_TRUE(run.statistics(7, 7)) << t.dump();
  t.send(" ");
  // Printing ends with the report.
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();
  // Taken before the second report, so the comparison at the end shows that it added nothing to
  // the paper.
  const std::string paper = run.printed();
  t.send(keys::f(3));
  ASSERT_TRUE(t.wait_for_text_at(22, 10, "Enter number engines to search  ")) << t.dump();
  t.send("1\r");
  // One engine: numbers 2, 4, 5, 12 and 345.
  ASSERT_TRUE(run.statistics(5, 7)) << t.dump();
  t.send(" ");
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();
  EXPECT_TRUE(run.leaves()) << t.dump();

  // Header, seven rows, then the closing block; the engine search printed nothing.
  EXPECT_EQ(run.printed(), paper);
  std::vector<std::string> lines;
  // Only lines closed by CR LF are collected; bytes after the last pair would not show up here.
  for (std::size_t at = 0, end; (end = paper.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(paper.substr(at, end - at));
  ASSERT_EQ(lines.size(), 8u + 7u + 8u) << paper;
  EXPECT_NE(lines[0].find("   Searching  LISTING ALL "), std::string::npos);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 7), "Page 1 ");
  EXPECT_EQ(lines[8].substr(0, 11), " 345 ARCHER");
  EXPECT_EQ(lines[14].substr(0, 12), "   2 SKYHAWK");
  EXPECT_EQ(lines[15], std::string(80, '_'));
  EXPECT_EQ(lines[16], std::string(18, ' ') + "Matches Total =  7   |   Total Searched  7");
}

TEST(ReportsInTerminal, AnyKeyPausesTheListingAndEscapeThenStopsIt) {
  // Each pass builds its own data and program, so the stopped run leaves nothing behind for the
  // resumed one.
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop" : "resume");
    ReportRun run;
    run.start();
    Terminal& t = *run.t;
    ASSERT_TRUE(run.to_search_screen("1", "OFF")) << t.dump();
    // The blank arrives with F1, so the listing sees it after its first row.
    t.send(keys::f(1) + " ");
    ASSERT_TRUE(t.wait_for_text_at(17, 1, "  345 ARCHER")) << t.dump();
    EXPECT_EQ(run.listed(), std::vector<int>{345}) << t.dump();
    // These cells are covered by the statistics window once a listing ends; blank, they show it
    // has not run through.
    EXPECT_EQ(t.text(16, 28, 23), std::string(23, ' ')) << "the listing should be paused\n" << t.dump();
    if (stop) {
      t.send(keys::escape);
      // Stopped after one row, the totals count just that record; any other key lets all seven
      // through.
      ASSERT_TRUE(run.statistics(1, 1)) << t.dump();
    } else {
      t.send("x");
      ASSERT_TRUE(run.statistics(7, 7)) << t.dump();
    }
    t.send(" ");
    ASSERT_TRUE(run.search_screen("OFF")) << t.dump();
    EXPECT_TRUE(run.leaves()) << t.dump();
  }
}

TEST(ReportsInTerminal, PTogglesAPrinterThatIsReady) {
  ReportRun run;
  run.start();
  Terminal& t = *run.t;
  ASSERT_TRUE(run.to_search_screen("1", "OFF")) << t.dump();
  // Both cases of the letter are tried, and each change is awaited before the next key so the two
  // cannot run together.
  t.send("P");
  ASSERT_TRUE(t.wait_for_text_at(2, 76, "ON ")) << t.dump();
  EXPECT_TRUE(t.wait_for_text_at(2, 42, " Press P to Toggle Off")) << t.dump();
  t.send("p");
  ASSERT_TRUE(t.wait_for_text_at(2, 76, "OFF")) << t.dump();
  EXPECT_TRUE(t.wait_for_text_at(2, 42, " Press P to Toggle On ")) << t.dump();
  EXPECT_TRUE(run.leaves()) << t.dump();
}

TEST(ReportsInTerminal, FifoPrinterWithoutAReaderIsNotReady) {
  ReportRun run;
  // Made before the program starts, under the name the printer output goes to. A FIFO opened for
  // writing has no one to take the data until a reader opens it.
  ASSERT_EQ(::mkfifo(run.dir.file("LPT1.PRN").c_str(), 0644), 0);
  run.start();
  Terminal& t = *run.t;
  ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS", 15)) << t.dump();
  t.send("2");
  ASSERT_TRUE(t.wait_for_text("3  MAIN MENU")) << t.dump();
  // Choice 2 is the one that turns printing on, so the printer is needed at once.
  t.send("2");
  ASSERT_TRUE(t.wait_for_text_at(18, 28, "  Printer is not ready  ")) << t.dump();
  // Column 30 is the P of "Printer", after the two leading blanks of the message.
  EXPECT_TRUE(t.cell(18, 30).blink);
  // Erased after a second, and the report choice is offered again.
  ASSERT_TRUE(t.wait_until([&] { return t.text(18, 25, 30) == std::string(30, ' '); })) << t.dump();
  // The choice is drawn again over the same picture, and keys typed before it waits are dropped, so
  // nothing on the screen tells when it listens: the choice is repeated until it is taken.
  bool entered = false;
  for (int tries = 0; tries < 10 && !entered; ++tries) {
    t.send("1");
    // A one-second wait instead of the default, so an ignored key costs little before the next
    // try.
    entered = t.wait_for_text_at(2, 76, "OFF", 1);
  }
  ASSERT_TRUE(entered && run.search_screen("OFF")) << t.dump();

  t.send("P");
  ASSERT_TRUE(t.wait_for_text_at(12, 27, "Your Printer is not ready")) << t.dump();
  EXPECT_TRUE(t.cell(12, 30).blink);
  // The message must clear by itself, and the state must still be OFF: the failed toggle changed
  // nothing.
  ASSERT_TRUE(t.wait_until([&] { return t.text(12, 20, 40) == std::string(40, ' '); })) << t.dump();
  EXPECT_EQ(t.text(2, 76, 3), "OFF");
  EXPECT_TRUE(run.leaves()) << t.dump();
}

// 145 aircraft over the letters, listed in the order of their numbers: the k-th row is record k + 1.
constexpr int numbered = 145;
std::vector<Plane> numbered_fleet() {
  std::vector<Plane> planes;
  for (int k = 0; k < numbered; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "%c%03d", 'A' + k * 26 / numbered, k);
    planes.push_back({k + 2, name, "1", "CESSNA"});
  }
  return planes;
}

constexpr int screenful = 11;  // the rows 7..17 that a listing shows at once
// The whole numbered listing at the default pace: the first screenful at once, then a row a tick.
constexpr double paced_seconds = (numbered - screenful) / 18.2065;

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpu_seconds(pid_t pid) {
  const e2e::CpuTime t = e2e::cpu_time(pid);
  return t.sched_seconds >= 0 ? t.sched_seconds : t.stat_seconds;
}

// One run at the default pace for the checks that take its time: the whole listing, frozen by a key
// once the first screenful stands and again half-way, each time resumed (its time without the
// pauses, and the CPU it took); a second listing frozen after its first screenful and stopped with
// Escape; then the same listing printed, at the printer's pace.
TEST(ReportsInTerminal, TheScreenListingGoesAtAPaceThatAKeyStops) {
  ReportRun run(numbered_fleet());
  run.start({"VELAIR_LIST_RATE"});  // not set: a row a clock tick
  Terminal& t = *run.t;
  ASSERT_TRUE(run.to_search_screen("1", "OFF")) << t.dump();
  const auto screen_full = [&] { return run.listed().size() == screenful; };
  // A key freezes the listing at the row it reached: no row comes in the time several would take at
  // the pace (one may have been on its way). Gives how long it stood.
  const auto freeze = [&] {
    t.send(" ");
    const double at = seconds_now();
    const int reached = run.last_listed();
    EXPECT_FALSE(t.wait_until([&] { return run.last_listed() > reached + 1; }, 0.4)) << t.dump();
    EXPECT_LT(run.last_listed(), numbered + 1) << "the listing ended";
    return seconds_now() - at;
  };

  const double cpu_before = cpu_seconds(t.pid());
  const double start = seconds_now();
  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_until(screen_full)) << t.dump();
  double paused = freeze();
  t.send("x");
  ASSERT_TRUE(t.wait_until([&] { return run.last_listed() >= numbered / 2 + 1; }, 2 * paced_seconds))
      << t.dump();
  paused += freeze();
  t.send("x");
  ASSERT_TRUE(t.wait_for_text_at(17, 1, "  146 ", 2 * paced_seconds)) << t.dump();
  const double listing = seconds_now() - start - paused;
  const double wall = seconds_now() - start;
  const double cpu = cpu_seconds(t.pid()) - cpu_before;
  ASSERT_TRUE(run.statistics(numbered, numbered)) << t.dump();
  std::printf(
      "paced listing of %d rows: %.2f s without its pauses (the pace gives %.2f s); CPU %.3f s in "
      "%.2f s (%.2f %%)\n",
      numbered, listing, paced_seconds, cpu, wall, 100 * cpu / wall);
  EXPECT_GT(listing, 0.9 * paced_seconds);
  EXPECT_LT(listing, 1.5 * paced_seconds);
  // The waits between rows block on the keyboard.
  EXPECT_LT(cpu, 0.2 * wall);
  t.send(" ");
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();

  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_until(screen_full)) << t.dump();
  freeze();
  const int shown = run.last_listed();
  t.send(keys::escape);
  // Stopped where it stood, with the rows shown counted.
  ASSERT_TRUE(run.statistics(shown - 1, shown - 1)) << t.dump();
  EXPECT_EQ(run.last_listed(), shown);
  t.send(" ");
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();

  t.send(keys::escape);
  ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS", 15)) << t.dump();
  ASSERT_TRUE(run.to_search_screen("2", "ON ")) << t.dump();
  const double printed_start = seconds_now();
  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_for_text_at(17, 1, "  146 ")) << t.dump();
  const double printed = seconds_now() - printed_start;
  std::printf("the same listing printed: %.3f s\n", printed);
  EXPECT_LT(printed, paced_seconds / 4);
  ASSERT_TRUE(run.statistics(numbered, numbered)) << t.dump();
  EXPECT_NE(run.printed().find(" 146 Z144"), std::string::npos);
  t.send(" ");
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();
  EXPECT_TRUE(run.leaves()) << t.dump();
}

bool same_cells(const e2e::CellInfo& a, const e2e::CellInfo& b) {
  return a.text == b.text && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

// With VELAIR_LIST_RATE=0 the listing runs as fast as it goes. The search screen begins with a clear
// of the whole screen, sent as the terminal's own clear; the cells it shows are those a repaint of
// the whole screen shows.
TEST(ReportsInTerminal, UnpacedAtARateOfZeroAndAClearedScreenSentWithTheTerminalsClear) {
  ReportRun run(numbered_fleet());
  run.start({"VELAIR_LIST_RATE=0"});
  Terminal& t = *run.t;
  ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS", 15)) << t.dump();
  t.send("2");
  ASSERT_TRUE(t.wait_for_text("3  MAIN MENU")) << t.dump();
  const std::size_t before = t.bytes_received();
  t.send("1");
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();
  EXPECT_NE(t.output().find("\x1b[2J", before), std::string::npos);

  std::vector<e2e::CellInfo> drawn;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) drawn.push_back(t.cell(r, c));
  const std::size_t repaint_from = t.bytes_received();
  ::kill(t.pid(), SIGWINCH);  // the program repaints every cell
  const auto repainted = [&] {
    if (t.output().find("\x1b[?7l", repaint_from) == std::string::npos) return false;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (!same_cells(t.cell(r, c), drawn[static_cast<std::size_t>((r - 1) * 80 + c - 1)])) return false;
    return true;
  };
  EXPECT_TRUE(t.wait_until(repainted, 5)) << t.dump();

  const double start = seconds_now();
  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_for_text_at(17, 1, "  146 ")) << t.dump();
  const double fast = seconds_now() - start;
  std::printf("unpaced listing of %d rows: %.3f s\n", numbered, fast);
  EXPECT_LT(fast, paced_seconds / 4);
  ASSERT_TRUE(run.statistics(numbered, numbered)) << t.dump();
  t.send(" ");
  ASSERT_TRUE(run.search_screen("OFF")) << t.dump();
  EXPECT_TRUE(run.leaves()) << t.dump();
}

}  // namespace
