// The three reports on a small data base: which rows, in which order, with which counts, and the
// pause and stop between records.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console/files/host_io.h"
#include "report_rig.h"

namespace reports_test {
namespace {

// Record numbers of the rows in the list area (rows 7..18), top to bottom. Columns 1..16 stay
// visible beside the statistics window, which opens over the middle of the list area.
std::vector<int> listed_numbers(const console::Screen& s) {
  std::vector<int> out;
  for (int row = 7; row <= 18; ++row) {
    const std::string number = row_of(s, row, 1, 5);
    if (number.find_first_not_of(' ') != std::string::npos) out.push_back(std::stoi(number));
  }
  return out;
}

class Listing : public ::testing::Test {
 protected:
  DataBase db;
  void SetUp() override { db.write(small_fleet(), {{'A', {77}}}); }
};

TEST_F(Listing, AlphabeticalListsEveryLetteredRecordInNameOrderAndCountsIt) {
  Rig rig(db);
  rig.later(" ");
  reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);

  const console::Screen& s = rig.last_wait();
  SCOPED_TRACE(dump(s));
  // Letters A..Z in turn, case ignored within a letter; 77 (no record) and 9LIVES (no letter) absent.
  EXPECT_EQ(listed_numbers(s), (std::vector<int>{345, 12, 1024, 3, 4, 5, 2}));
  EXPECT_EQ(row_of(s, 11, 1, 16), "  345 ARCHER    ");
  EXPECT_EQ(row_of(s, 10, 27, 22), "Searching LISTING ALL ");
  EXPECT_EQ(row_of(s, 12, 27, 21), "Matched Records =  7 ");
  EXPECT_EQ(row_of(s, 13, 27, 21), "Total Searched  =  7 ");
  EXPECT_TRUE(shows(s, "Represents  100 % of Total"));
  EXPECT_TRUE(shows(s, "[ Any Key to Continue ]"));
  EXPECT_EQ(rig.printer.output, "");      // the printer is off
  EXPECT_EQ(rig.rs.records_searched, 0);  // cleared once the window is left
  EXPECT_EQ(rig.con.scroll_top, 1);
  EXPECT_EQ(rig.con.scroll_bottom, 24);
}

TEST(ScreenRow, HoldsNumberNameEnginesMakerYearAndSmohInFixedColumns) {
  store::AircraftRecord r;
  r.fields[0] = "SKYHAWK N1190F";
  r.fields[1] = "1";
  r.fields[5] = "1100";
  r.fields[6] = "CESSNA";
  r.fields[7] = "1975";
  EXPECT_EQ(reports::screen_row_text(2, r),
            "    2 SKYHAWK N1190F       1      CESSNA           1975    1100 ");
}

struct SearchCase {
  const char* name;
  int function_key;  // 2 manufacturer, 3 engines
  std::string answer;
  std::vector<int> listed;
  std::string searching;  // row 10 of the statistics window
  std::string matched, searched, share;
};

TEST_F(Listing, SearchesListOnlyTheMatchingRecords) {
  const std::vector<SearchCase> cases = {
      // Upper-cased, compared with the trimmed field as stored: neither "NORTHWIND AERO" nor "northwind".
      {"maker",
       2,
       "northwind",
       {12, 1024},
       "Searching MANUFACTURER  NORTHWIND",
       " 2 ",
       " 7 ",
       "Represents  29 % of Total"},
      {"maker none",
       2,
       "PIPER",
       {},
       "Searching MANUFACTURER  PIPER",
       " 0 ",
       " 7 ",
       "Represents less than 1% of Total"},
      // A search walks each letter index in filing order. Only the first character of the answer counts, and
      // that is what the window shows.
      {"engines",
       3,
       "12",
       {12, 345, 4, 5, 2},
       "Searching ENGINE CLASS  1",
       " 5 ",
       " 7 ",
       "Represents  71 % of Total"},
      {"twins", 3, "2 ", {1024, 3}, "Searching ENGINE CLASS  2", " 2 ", " 7 ", "Represents  29 % of Total"},
      {"blanks", 3, "   ", {}, "Searching ENGINE CLASS  ", " 0 ", " 7 ", "Represents less than 1% of Total"},
  };
  for (const SearchCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    Rig rig(db);
    rig.backend.type(tc.answer + "\r");
    rig.later(" ");
    if (tc.function_key == 2)
      reports::search_manufacturer(rig.ctx, rig.st, rig.rs);
    else
      reports::search_engine_class(rig.ctx, rig.st, rig.rs);
    const console::Screen& s = rig.last_wait();
    SCOPED_TRACE(dump(s));
    EXPECT_EQ(listed_numbers(s), tc.listed);
    EXPECT_EQ(row_of(s, 10, 27, static_cast<int>(tc.searching.size()) + 1), tc.searching + " ");
    EXPECT_EQ(row_of(s, 12, 45, 3), tc.matched);
    EXPECT_EQ(row_of(s, 13, 45, 3), tc.searched);
    EXPECT_TRUE(shows(s, tc.share));
  }
}

TEST_F(Listing, ManufacturerSearchRefusesOneCharacterAndLeavesOnAnEmptyAnswer) {
  Rig rig(db);
  rig.backend.type("x\r\r");
  reports::search_manufacturer(rig.ctx, rig.st, rig.rs);
  ASSERT_FALSE(rig.backend.tones.empty());
  EXPECT_EQ(rig.backend.tones.back().first, 100);
  EXPECT_NEAR(rig.backend.tones.back().second, 1 / console::ticks_per_second, 1e-9);
  // The empty answer ended it: no report ran.
  EXPECT_EQ(rig.wait_showing("Sorting Information"), nullptr);
  EXPECT_EQ(rig.rs.by, std::nullopt);

  Rig engines(db);
  engines.backend.type("\x1b");
  reports::search_engine_class(engines.ctx, engines.st, engines.rs);
  EXPECT_EQ(engines.wait_showing("Sorting Information"), nullptr);
}

struct PauseCase {
  const char* name;
  int function_key;
  std::string keys;  // typed at once: the first is seen between the first two records
  std::vector<int> listed;
  std::string matched, searched;
};

TEST_F(Listing, AnyKeyPausesAndEscapeAfterThePauseStops) {
  const std::vector<PauseCase> cases = {
      {"resume", 1, " x", {345, 12, 1024, 3, 4, 5, 2}, " 7 ", " 7 "},
      // The row shown when the stop is confirmed has been counted.
      {"stop listing", 1, " \x1b", {345}, " 1 ", " 1 "},
      // Escape while the report runs only pauses it; the key after it goes on.
      {"escape pauses", 1, "\x1b ", {345, 12, 1024, 3, 4, 5, 2}, " 7 ", " 7 "},
      // In a search the record loaded when the stop is confirmed is neither tested nor counted.
      {"stop search", 3, " \x1b", {}, " 0 ", " 0 "},
  };
  for (const PauseCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    Rig rig(db);
    if (tc.function_key == 3) {
      rig.backend.type("1\r");
      rig.backend.type(tc.keys);
      rig.later(" ");
      reports::search_engine_class(rig.ctx, rig.st, rig.rs);
    } else {
      rig.backend.type(tc.keys);
      rig.later(" ");
      reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);
    }
    const console::Screen& s = rig.last_wait();
    SCOPED_TRACE(dump(s));
    EXPECT_EQ(listed_numbers(s), tc.listed);
    EXPECT_EQ(row_of(s, 12, 45, 3), tc.matched);
    EXPECT_EQ(row_of(s, 13, 45, 3), tc.searched);
  }
}

TEST(EmptyDataBase, ReportsShowThatNothingWasSearched) {
  DataBase db;
  db.write({});
  Rig rig(db);
  rig.later(" ");
  reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);
  const console::Screen& s = rig.last_wait();
  SCOPED_TRACE(dump(s));
  EXPECT_EQ(row_of(s, 13, 27, 21), "Total Searched  =  0 ");
  EXPECT_TRUE(shows(s, "No records were searched"));
}

TEST(LargeLetter, MoreThanAThousandEntriesAreSortedAndListed) {
  // 1200 names under one letter, filed in reverse order of their names.
  std::vector<Aircraft> fleet;
  for (int k = 0; k < 1200; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "M%04d", 1199 - k);
    fleet.push_back({k + 2, name, "1", "MOONEY"});
  }
  DataBase db;
  db.write(fleet);
  Rig rig(db);
  rig.rs.printer_on = true;
  rig.later(" ");
  reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);
  const console::Screen& s = rig.last_wait();
  EXPECT_EQ(row_of(s, 12, 27, 24), "Matched Records =  1200 ");
  // The last row on screen is the greatest name, filed first (record 2).
  EXPECT_EQ(row_of(s, 17, 1, 11), "    2 M1199");
  // On paper the names come out in order.
  int previous = -1, rows = 0;
  for (const std::string& line : printed_lines(rig.printer.output)) {
    if (line.size() < 10 || line[5] != 'M') continue;
    const int value = std::stoi(line.substr(6, 4));
    EXPECT_EQ(value, previous + 1);
    previous = value;
    ++rows;
  }
  EXPECT_EQ(rows, 1200);
}

// Each report as the search screen runs it, its answer typed first.
struct ReportRun {
  const char* name;
  std::string answer;
  void (*run)(ui::Context&, store::Store&, reports::ReportState&);
};
const ReportRun report_runs[] = {
    {"listing", "", reports::list_all_alphabetically},
    {"maker", "NORTHWIND\r", reports::search_manufacturer},
    {"engines", "1\r", reports::search_engine_class},
};

TEST_F(Listing, NoFileStaysOpenAtTheStatisticsWindowNorAfterAnError) {
  const int before = open_descriptors();
  for (const ReportRun& report : report_runs) {
    SCOPED_TRACE(report.name);
    Rig rig(db);
    rig.backend.type(report.answer);
    rig.later(" ");
    report.run(rig.ctx, rig.st, rig.rs);
    ASSERT_TRUE(rig.wait_showing("Sorting Information"));
    EXPECT_EQ(rig.backend.descriptors_at_key_waits.back(), before);
    EXPECT_EQ(open_descriptors(), before);
  }
  // B.IDX cannot be opened: the A records have been read through RECORD.IDX and AIRCRAFT.DAT by then.
  std::filesystem::remove(db.dir() + "/B.IDX");
  std::filesystem::create_directory(db.dir() + "/B.IDX");
  for (const ReportRun& report : report_runs) {
    SCOPED_TRACE(report.name);
    Rig rig(db);
    rig.backend.type(report.answer);
    EXPECT_THROW(report.run(rig.ctx, rig.st, rig.rs), console::Error);
    EXPECT_EQ(open_descriptors(), before);
  }
}

TEST_F(Listing, ARecordChangedByAnotherCopyDuringTheListingShowsAsItIsNow) {
  // The pause at the first row (ARCHER): then ARROW is renamed by another copy. The order stays that of
  // the names read before; the row shows the name as it is now.
  std::vector<Aircraft> changed = small_fleet();
  changed[4].name = "ARROW IV";
  Rig rig(db);
  rig.backend.at_first_key_wait = [&] { db.write(changed, {{'A', {77}}}); };
  rig.backend.type(" x");
  rig.later(" ");
  reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);
  const console::Screen& s = rig.last_wait();
  SCOPED_TRACE(dump(s));
  EXPECT_EQ(listed_numbers(s), (std::vector<int>{345, 12, 1024, 3, 4, 5, 2}));
  EXPECT_EQ(row_of(s, 12, 1, 16), "   12 ARROW IV  ");
}

// Counts the reads the file services make.
class CountingReads : public console::ForwardingHostIo {
 public:
  using ForwardingHostIo::ForwardingHostIo;
  long reads = 0;
  int64_t read(int fd, void* buffer, std::size_t n) override {
    ++reads;
    return inner().read(fd, buffer, n);
  }
  int64_t pread(int fd, void* buffer, std::size_t n, int64_t offset) override {
    ++reads;
    return inner().pread(fd, buffer, n, offset);
  }
};

TEST_F(Listing, CountPastTheEndOfItsFileCostsOnlyTheRealEntries) {
  const auto reads_of = [&](const ReportRun& report) {
    CountingReads counting(console::host_io());
    const console::ScopedHostIo scoped(counting);
    Rig rig(db);
    rig.backend.type(report.answer);
    rig.later(" ");
    report.run(rig.ctx, rig.st, rig.rs);
    EXPECT_EQ(row_of(rig.last_wait(), 13, 27, 21), "Total Searched  =  7 ");
    return counting.reads;
  };
  for (const ReportRun& report : report_runs) {
    SCOPED_TRACE(report.name);
    db.write(small_fleet(), {{'A', {77}}});
    const long sound = reads_of(report);
    // A.IDX: a count of 32767 in 10 bytes holding ARROW, ARCHER, AZTEC and 77.
    std::ofstream(db.dir() + "/A.IDX", std::ios::binary | std::ios::trunc)
        << int_bytes(32767) << int_bytes(12) << int_bytes(345) << int_bytes(1024) << int_bytes(77);
    const long damaged = reads_of(report);
    // At least a slot of each record listed; the damaged count costs a read or two more to find the
    // end at the most.
    ASSERT_GT(sound, 7);
    EXPECT_LE(damaged, sound + 2) << "sound " << sound;
  }
}

}  // namespace
}  // namespace reports_test
