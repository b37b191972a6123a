// The pace of a listing on the screen alone: the first screenful at once, then a row an interval on
// a schedule, each wait a wait on the keyboard that a key ends; no waits with the printer on or a
// rate of 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "report_rig.h"

namespace reports_test {
namespace {

// The record shown last (0 when none): in row 17, the line end after it having scrolled the list area.
int bottom_number(const console::Screen& s) {
  const std::string number = row_of(s, 17, 1, 5);
  return number.find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(number);
}

// Keeps every timed wait on the keyboard with the row shown last, and makes each present cost
// present_seconds on the fake clock (the terminal's work for a row).
struct PacedBackend : SnapshotBackend {
  struct TimedWait {
    double at, seconds;
    int bottom;
  };
  std::vector<TimedWait> timed_waits;
  double present_seconds = 0;
  std::function<void(int bottom)> at_timed_wait;  // what another copy does during a wait
  void present(const console::Screen& s) override {
    SnapshotBackend::present(s);
    clock += present_seconds;
  }
  bool wait_input(std::deque<console::RawKey>& queue, double timeout_seconds) override {
    if (timeout_seconds > 0) {
      timed_waits.push_back({clock, timeout_seconds, bottom_number(shown)});
      if (at_timed_wait) at_timed_wait(bottom_number(shown));
    }
    return SnapshotBackend::wait_input(queue, timeout_seconds);
  }
};

constexpr int fleet_size = 30;
constexpr int screenful = 11;  // rows 7..17
constexpr double tick = 1 / console::ticks_per_second;

// Records 2..31 listed in the order of their numbers (the k-th row shows record k + 1), over a few
// letters, all single-engined.
std::vector<Aircraft> numbered_fleet() {
  std::vector<Aircraft> fleet;
  for (int k = 0; k < fleet_size; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "%c%03d", 'A' + k / 8, k);
    fleet.push_back({k + 2, name, "1", "CESSNA"});
  }
  return fleet;
}

struct PacedRig {
  PacedBackend backend;
  console::MemoryPrinter printer;
  console::Console con;
  ui::Context ctx{con, {}, {}, {}};
  store::Store st;
  reports::ReportState rs;
  explicit PacedRig(const DataBase& db, double rate = console::default_listing_rate) {
    con.backend = &backend;
    con.printer = &printer;
    con.listing_rate = rate;
    ctx.params.aircraft_path = db.aircraft_path();
  }
  const console::Screen& last_wait() const { return backend.at_key_waits.back(); }
};

class Pacing : public ::testing::Test {
 protected:
  DataBase db;
  void SetUp() override { db.write(numbered_fleet()); }
};

TEST_F(Pacing, FirstScreenfulAtOnceThenARowAClockTickOnASchedule) {
  const struct {
    const char* name;
    bool search;
    double present_seconds;
  } cases[] = {
      {"listing", false, 0},
      {"engine search", true, 0},
      // The terminal's work for a row is taken out of the wait after it, so the pace stays.
      {"slow terminal", false, 0.01},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    PacedRig rig(db);
    rig.backend.present_seconds = tc.present_seconds;
    if (tc.search) rig.backend.type("1\r");
    rig.backend.pause(1000);  // no key while it lists
    rig.backend.type(" ");    // the statistics window
    if (tc.search)
      reports::search_engine_class(rig.ctx, rig.st, rig.rs);
    else
      reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);

    EXPECT_TRUE(shows(rig.last_wait(), "Matched Records =  30 ")) << dump(rig.last_wait());
    // A wait after the row that fills the screen and after each row since: the first screenful
    // came at once.
    const auto& waits = rig.backend.timed_waits;
    ASSERT_EQ(waits.size(), static_cast<std::size_t>(fleet_size - screenful + 1));
    for (std::size_t k = 0; k < waits.size(); ++k) {
      SCOPED_TRACE("wait " + std::to_string(k));
      EXPECT_EQ(waits[k].bottom, screenful + 1 + static_cast<int>(k));  // the n-th row is record n + 1
      EXPECT_NEAR(waits[k].seconds, k == 0 ? tick : tick - tc.present_seconds, 1e-9);
    }
    // No drift: the last wait begins where the schedule says, the terminal's work not added up.
    EXPECT_NEAR(waits.back().at - waits.front().at, (fleet_size - screenful) * tick,
                tc.present_seconds + 1e-9);
  }
}

TEST_F(Pacing, NoWaitsWithThePrinterOnOrARateOfZero) {
  const struct {
    const char* name;
    double rate;
    bool printer;
  } cases[] = {
      {"printer on", console::default_listing_rate, true},
      {"rate 0", 0, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    PacedRig rig(db, tc.rate);
    rig.rs.printer_on = tc.printer;
    rig.backend.pause(1000);
    rig.backend.type(" ");
    reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);
    EXPECT_TRUE(shows(rig.last_wait(), "Matched Records =  30 ")) << dump(rig.last_wait());
    EXPECT_TRUE(rig.backend.timed_waits.empty());
    EXPECT_EQ(printed_lines(rig.printer.output).size() > 30, tc.printer);
  }
}

// A key typed during a wait ends it at once: the listing stops at the row shown. After the pause
// the schedule starts again, so the rows that follow keep the pace instead of catching up.
TEST_F(Pacing, AKeyDuringAWaitPausesAtTheRowShownAndThePaceStartsAgain) {
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop" : "resume");
    PacedRig rig(db);
    rig.backend.pause(5.5 * tick);  // the key comes half-way through the sixth wait, after the 16th row
    rig.backend.type(" ");
    rig.backend.pause(100);  // the pause
    rig.backend.type(stop ? "\x1b" : "x");
    rig.backend.pause(1000);
    rig.backend.type(" ");
    reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);

    const auto& waits = rig.backend.timed_waits;
    ASSERT_GE(waits.size(), 6u);
    EXPECT_EQ(waits[5].bottom, 17);  // the 16th row
    // The pause waited on the screen the key stopped.
    ASSERT_GE(rig.backend.at_key_waits.size(), 2u);
    EXPECT_EQ(bottom_number(rig.backend.at_key_waits.front()), 17);
    const console::Screen& s = rig.last_wait();
    SCOPED_TRACE(dump(s));
    if (stop) {
      EXPECT_TRUE(shows(s, "Matched Records =  16 "));
      EXPECT_EQ(waits.size(), 6u);
    } else {
      EXPECT_TRUE(shows(s, "Matched Records =  30 "));
      ASSERT_EQ(waits.size(), static_cast<std::size_t>(fleet_size - screenful + 1));
      for (std::size_t k = 6; k < waits.size(); ++k) EXPECT_NEAR(waits[k].seconds, tick, 1e-9) << k;
    }
  }
}


// A row that comes at the pace shows the record as the files hold it then: a record another copy
// renames while the listing waits for the pace, after its letter was sorted, shows under its new
// name, and so does one a search reaches a second or more after the change.
TEST_F(Pacing, ARowThatComesAtThePaceShowsTheRecordAsItIsThen) {
  struct Case {
    const char* name;
    std::string answer;
    void (*run)(ui::Context&, store::Store&, reports::ReportState&);
    int change_at;  // the record shown last at the wait during which it is renamed
  };
  // At 5 rows a second: the first wait after the 11th row, a second every fifth row after it.
  for (const Case& k : {Case{"listing", "", reports::list_all_alphabetically, 26},  // the first of D
                        Case{"engines", "1\r", reports::search_engine_class, 22}}) {
    SCOPED_TRACE(k.name);
    db.write(numbered_fleet());
    PacedRig rig(db, 5);
    std::vector<Aircraft> changed = numbered_fleet();
    changed.back().name = "D029 RENAMED";
    rig.backend.at_timed_wait = [&](int bottom) {
      if (bottom == k.change_at) db.write(changed);
    };
    rig.backend.type(k.answer);
    rig.backend.pause(1000);
    rig.backend.type(" ");
    k.run(rig.ctx, rig.st, rig.rs);
    const console::Screen& s = rig.last_wait();
    SCOPED_TRACE(dump(s));
    EXPECT_EQ(row_of(s, 17, 1, 16), "   31 D029 RENAM");  // the window's shadow from column 17
  }
}

}  // namespace
}  // namespace reports_test
