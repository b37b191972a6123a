/*
 * Checks the date routines through the strings they produce: shell::apply_date takes an MM-DD-YYYY
 * string, reports whether it names a real day and writes the worded date into the caller's string.
 * The last test sets the fake clock instead and goes through shell::update_date_text, which fills
 * date_text in the context.
 */
#include "shell/calendar.h"

#include <gtest/gtest.h>

#include "shell_rig.h"

namespace {

TEST(DateText, CheckAndWords) {
  struct Case {
    const char* today;
    bool passes;
    const char* text;  // date_text afterwards; "KEEP" stays when the date fails
  };
  const Case cases[] = {
      {"03-05-1991", true, "MARCH  5, 1991"},
      {"05-05-1991", true, "MAY  5, 1991"},
      {"12-31-1999", true, "DECEMBER  31, 1999"},
      {"01-15-1910", true, "JANUARY  15, 1910"},
      {"02-29-1992", true, "FEBRUARY  29, 1992"},
      {"02-28-1991", true, "FEBRUARY  28, 1991"},
      {"02-29-1991", false, "KEEP"},
      {"04-30-1991", true, "APRIL  30, 1991"},
      {"04-31-1991", false, "KEEP"},
      {"13-01-1991", false, "KEEP"},
      {"00-10-1991", false, "KEEP"},
      {"07-00-1991", false, "KEEP"},
      // Outside 1910..1999: the four-digit year and the full leap rule.
      {"12-22-2026", true, "DECEMBER  22, 2026"},
      {"02-29-2000", true, "FEBRUARY  29, 2000"},
      {"02-29-2024", true, "FEBRUARY  29, 2024"},
      {"02-29-2100", false, "KEEP"},
      {"02-29-1900", false, "KEEP"},
      {"02-29-1904", true, "FEBRUARY  29, 1904"},
      {"01-01-2005", true, "JANUARY  1, 2005"},
      {"11-09-1909", true, "NOVEMBER  9, 1909"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.today);
    // Starts afresh as KEEP for each case, so a refused date that touched the string would show.
    // 03-05-1991 becomes MARCH, two blanks, then 5 without its leading zero.
    std::string text = "KEEP";
    EXPECT_EQ(shell::apply_date(k.today, text), k.passes);
    EXPECT_EQ(text, k.text);
  }
}

// One string goes through both calls: the refused date leaves it empty and the accepted one fills
// it.
TEST(DateText, FirstFailureLeavesItEmptyAndLaterPassReplacesIt) {
  std::string text;
  EXPECT_FALSE(shell::apply_date("02-29-1991", text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(shell::apply_date("03-01-1991", text));
  EXPECT_EQ(text, "MARCH  1, 1991");
}

TEST(DateText, UpdateReadsTheConsoleDate) {
  shell_test::Rig rig;
  rig.backend.set_time(2026, 12, 22, 9, 5, 33);
  shell::update_date_text(rig.ctx());
  EXPECT_EQ(rig.ctx().date_text, "DECEMBER  22, 2026");
}

}  // namespace
