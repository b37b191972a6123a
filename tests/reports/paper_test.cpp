// Reports on paper: the 66-line page, its header and totals block, the form feed after a search, the
// closing block, the printed row for every record number, and a printer that fails part-way.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report_rig.h"

namespace reports_test {
namespace {

const std::string rule(80, '_');

// 53 aircraft under A, so that a listing fills page 1 and starts page 2.
std::vector<Aircraft> fleet_of_53() {
  std::vector<Aircraft> fleet;
  for (int k = 0; k < 53; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "A%02d", k);
    fleet.push_back({100 + k, name, "1", "PIPER", "1981", "900", "2500", "11000"});
  }
  return fleet;
}

void expect_header(const std::vector<std::string>& lines, std::size_t at, const std::string& first_line) {
  SCOPED_TRACE("header at line " + std::to_string(at + 1));
  ASSERT_GE(lines.size(), at + 8);
  EXPECT_EQ(lines[at], first_line);
  EXPECT_EQ(lines[at + 1], "");
  EXPECT_EQ(lines[at + 2], std::string(20, ' ') + "AIRCRAFT List for Wilbur T. Skylander");
  EXPECT_EQ(lines[at + 3], rule);
  EXPECT_EQ(lines[at + 4], "");
  EXPECT_EQ(lines[at + 5], "Record # AIRCRAFT        Mfgr          Year  Engines   Ceiling SMOH TOTAL");
  EXPECT_EQ(lines[at + 6], rule);
  EXPECT_EQ(lines[at + 7], "");
}

void expect_totals(const std::vector<std::string>& lines, std::size_t at, const std::string& totals) {
  SCOPED_TRACE("totals at line " + std::to_string(at + 1));
  ASSERT_GE(lines.size(), at + 8);
  EXPECT_EQ(lines[at], rule);
  EXPECT_EQ(lines[at + 1], totals);
  EXPECT_EQ(lines[at + 2], rule);
  for (std::size_t k = 3; k < 8; ++k) EXPECT_EQ(lines[at + k], "");
}

TEST(Paper, ListingPrintsPagesOf66LinesAndTheClosingBlock) {
  DataBase db;
  db.write(fleet_of_53());
  Rig rig(db);
  rig.rs.printer_on = true;
  rig.rs.closing_block_due = true;
  rig.later(" ");
  reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);

  const std::vector<std::string> lines = printed_lines(rig.printer.output);
  // Page 1: 8 header lines, 50 rows, the 8-line totals block. Page 2: header and 3 rows, no totals
  // block of its own and no form feed; then the closing block.
  ASSERT_EQ(lines.size(), 66u + 8u + 3u + 8u);
  expect_header(lines, 0, "   03-05-1991   Searching  LISTING ALL " + std::string(20, ' ') + "Page 1 ");
  for (std::size_t k = 0; k < 50; ++k)
    EXPECT_EQ(lines[8 + k].substr(5, 3), "A" + std::string(k < 10 ? "0" : "") + std::to_string(k));
  EXPECT_EQ(lines[8], " 100 A00                  PIPER           1981  1       11000    900  2500 ");
  // The counts of the totals block include the page's last row.
  expect_totals(lines, 58, std::string(17, ' ') + "Matches Total =  50   |   Total Searched  50");
  expect_header(lines, 66, "   03-05-1991   Searching  LISTING ALL " + std::string(20, ' ') + "Page 2 ");
  EXPECT_EQ(lines[74].substr(0, 8), " 150 A50");
  EXPECT_EQ(lines[76].substr(0, 8), " 152 A52");
  expect_totals(lines, 77, std::string(17, ' ') + "Matches Total =  53   |   Total Searched  53");
  EXPECT_EQ(rig.printer.output.find('\f'), std::string::npos);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  // Printing ends with the report.
  EXPECT_FALSE(rig.rs.printer_on);
  EXPECT_FALSE(rig.rs.closing_block_due);
}

TEST(Paper, SearchEndsWithAFormFeedLineAndTheClosingBlockStartsTheNextSheet) {
  DataBase db;
  db.write(small_fleet());
  Rig rig(db);
  rig.rs.printer_on = true;
  rig.rs.closing_block_due = true;
  rig.backend.type("northwind\r");
  rig.later(" ");
  reports::search_manufacturer(rig.ctx, rig.st, rig.rs);

  const std::vector<std::string> lines = printed_lines(rig.printer.output);
  ASSERT_EQ(lines.size(), 8u + 2u + 1u + 8u);
  expect_header(lines, 0,
                "   03-05-1991   Searching  MANUFACTURER  NORTHWIND" + std::string(20, ' ') + "Page 1 ");
  EXPECT_EQ(lines[8].substr(0, 10), "  12 ARROW");
  EXPECT_EQ(lines[9].substr(0, 10), "1024 AZTEC");
  EXPECT_EQ(lines[10], "\f");
  expect_totals(lines, 11, std::string(18, ' ') + "Matches Total =  2   |   Total Searched  7");
}

TEST(Paper, SearchWithoutMatchPrintsOnlyTheFormFeed) {
  DataBase db;
  db.write(small_fleet());
  Rig rig(db);
  rig.rs.printer_on = true;
  rig.backend.type("PIPER\r");
  rig.later(" ");
  reports::search_manufacturer(rig.ctx, rig.st, rig.rs);
  EXPECT_EQ(rig.printer.output, "\f\r\n");
}

TEST(Paper, PrintedRowKeepsOneColumnGridForEveryRecordNumber) {
  store::AircraftRecord r;
  r.fields[0] = "TWIN COMANCHE N831Y";
  r.fields[1] = "2";
  r.fields[4] = "4410";
  r.fields[5] = "310";
  r.fields[6] = "PIPER";
  r.fields[7] = "1966";
  r.fields[14] = "20000";
  for (int number : {2, 42, 345, 9999}) {
    SCOPED_TRACE(number);
    const std::string row = reports::report_row_text(static_cast<int16_t>(number), r);
    EXPECT_LE(row.size(), 79u);  // a character in column 80 would end the line on its own
    EXPECT_EQ(std::stoi(row.substr(0, 4)), number);
    EXPECT_EQ(row[4], ' ');
    EXPECT_EQ(row.substr(5, 21), "TWIN COMANCHE N831Y  ");
    EXPECT_EQ(row.substr(26, 16), "PIPER           ");
    EXPECT_EQ(row.substr(42, 4), "1966");
    EXPECT_EQ(row.substr(48, 2), "2 ");
    EXPECT_EQ(row.substr(56, 5), "20000");
    EXPECT_EQ(row.substr(65, 5), "310  ");
    EXPECT_EQ(row.substr(70, 5), "4410 ");
  }
}

TEST(Paper, LongHeaderLinesAreFittedToOneLine) {
  DataBase db;
  Rig rig(db);
  rig.ctx.params.owner_name = std::string(70, 'O');
  rig.rs.by = reports::ReportBy::manufacturer;
  struct Case {
    std::string text;
    int16_t page;
    std::string first_line;
  };
  const std::string front = "   03-05-1991   Searching  MANUFACTURER  ";
  const std::vector<Case> cases = {
      // 15 characters on page 10: the gap before "Page" gives way.
      {"ABCDEFGHIJKLMNO", 10, front + "ABCDEFGHIJKLMNO" + std::string(15, ' ') + "Page 10 "},
      // Longer still: the text itself is cut, the page number stays.
      {std::string(45, 'X'), 10, front + std::string(29, 'X') + " Page 10 "},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    rig.printer.output.clear();
    rig.rs.search_text = tc.text;
    rig.rs.page_number = tc.page;
    reports::print_page_header(rig.ctx, rig.rs);
    const std::vector<std::string> lines = printed_lines(rig.printer.output);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], tc.first_line);
    EXPECT_EQ(lines[0].size(), 79u);
    EXPECT_EQ(lines[2], "AIRCRAFT List for " + std::string(61, 'O'));
  }
}

// Prints the first `good` items, then fails every later one as a printer gone away does.
struct FailingPrinter : console::Printer {
  int good = 0;
  std::string output;
  bool ready() override { return true; }
  void send(std::string_view bytes) override {
    if (good-- <= 0) console::report_error(console::err::device_fault);
    output.append(bytes);
  }
};

TEST(Paper, PrinterFailingPartWayDropsLinesAndTheListingGoesOn) {
  DataBase db;
  db.write(small_fleet());
  Rig rig(db);
  FailingPrinter printer;
  printer.good = 10;  // the header and two rows
  rig.con.printer = &printer;
  rig.rs.printer_on = true;
  rig.later(" ");
  reports::list_all_alphabetically(rig.ctx, rig.st, rig.rs);
  const console::Screen& s = rig.last_wait();
  EXPECT_EQ(row_of(s, 13, 27, 21), "Total Searched  =  7 ");
  EXPECT_EQ(printed_lines(printer.output).size(), 10u);
  EXPECT_EQ(rig.con.printer_errors_dropped, 5);
}

}  // namespace
}  // namespace reports_test
