// The statistics window: the share of the examined records, the elapsed time, the window's lines,
// and the closing block printed while it is up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_rig.h"

namespace reports_test {
namespace {

TEST(Share, RoundsTheSinglePrecisionQuotientHalfToEven) {
  struct Case {
    int16_t matched, searched;
    std::string text;
  };
  const std::vector<Case> cases = {
      {1, 8, "Represents  12 % of Total"},  // 12.5 goes to the even 12
      {5, 8, "Represents  62 % of Total"},          {3, 8, "Represents  38 % of Total"},
      {1, 200, "Represents less than 1% of Total"},  // the float quotient lies just below 0.005
      {1, 199, "Represents  1 % of Total"},         {199, 200, "Represents  100 % of Total"},
      {9998, 9998, "Represents  100 % of Total"},   {0, 9998, "Represents less than 1% of Total"},
      {0, 0, "No records were searched"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(std::to_string(tc.matched) + " of " + std::to_string(tc.searched));
    EXPECT_EQ(reports::share_text(tc.matched, tc.searched), tc.text);
  }
}

TEST(ElapsedTime, CountsAcrossMidnight) {
  struct Case {
    const char *start, *stop, *elapsed;
  };
  const std::vector<Case> cases = {
      {"23:59:50", "00:00:10", "00:00:20"}, {"12:00:00", "12:00:00", "00:00:00"},
      {"10:15:30", "11:05:10", "00:49:40"}, {"00:00:00", "23:59:59", "23:59:59"},
      {"08:30:00", "08:29:59", "23:59:59"},  // a full day less a second
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(std::string(tc.start) + " -> " + tc.stop);
    EXPECT_EQ(reports::elapsed_time(tc.start, tc.stop), tc.elapsed);
  }
}

// Notes whether "[ Any Key to Continue ]" was already on the screen when each item was printed.
struct WatchingPrinter : console::MemoryPrinter {
  const console::Console* con = nullptr;
  int sent_after_prompt = 0;
  void send(std::string_view bytes) override {
    if (console::cells_text(*con, 16, 28, 21) == "[ Any Key to Continue") ++sent_after_prompt;
    MemoryPrinter::send(bytes);
  }
};

TEST(Statistics, WindowShowsTheReportAndPrintsTheClosingBlockBeforeTheKeyWait) {
  DataBase db;
  Rig rig(db);
  WatchingPrinter printer;
  printer.con = &rig.con;
  rig.con.printer = &printer;
  rig.rs.by = reports::ReportBy::manufacturer;
  rig.rs.search_text = "ABCDEFGHIJKLMNO";
  rig.rs.start_time = "23:59:50";
  rig.rs.stop_time = "00:00:10";
  rig.rs.records_matched = 1;
  rig.rs.records_searched = 8;
  rig.rs.printer_on = true;
  rig.rs.closing_block_due = true;
  rig.later(" ");
  reports::show_search_statistics(rig.ctx, rig.rs);

  const console::Screen& s = rig.last_wait();
  SCOPED_TRACE(dump(s));
  EXPECT_TRUE(shows(s, " Sorting Information "));
  // A 15-character text runs from column 27 to column 65, over the right border.
  EXPECT_EQ(row_of(s, 10, 27, 40), "Searching MANUFACTURER  ABCDEFGHIJKLMNO ");
  EXPECT_EQ(row_of(s, 11, 27, 23), "Elapsed Time = 00:00:20");
  EXPECT_EQ(row_of(s, 12, 27, 21), "Matched Records =  1 ");
  EXPECT_EQ(row_of(s, 13, 27, 21), "Total Searched  =  8 ");
  EXPECT_EQ(row_of(s, 14, 27, 25), "Represents  12 % of Total");
  EXPECT_EQ(row_of(s, 16, 28, 23), "[ Any Key to Continue ]");

  const std::vector<std::string> lines = printed_lines(printer.output);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], std::string(18, ' ') + "Matches Total =  1   |   Total Searched  8");
  EXPECT_EQ(printer.sent_after_prompt, 0);
  EXPECT_FALSE(rig.rs.printer_on);
  EXPECT_FALSE(rig.rs.closing_block_due);
  EXPECT_EQ(rig.rs.records_matched, 0);
  EXPECT_EQ(rig.rs.records_searched, 0);
}

TEST(Statistics, NothingIsPrintedWithoutTheClosingBlockDue) {
  DataBase db;
  Rig rig(db);
  rig.rs.printer_on = true;
  rig.rs.records_searched = 3;
  rig.rs.start_time = rig.rs.stop_time = "10:00:00";
  rig.later(" ");
  reports::show_search_statistics(rig.ctx, rig.rs);
  EXPECT_EQ(rig.printer.output, "");
  EXPECT_FALSE(rig.rs.printer_on);
}

}  // namespace
}  // namespace reports_test
