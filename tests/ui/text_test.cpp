/*
 * Feeds text and keys to the ui helpers on a scripted console and compares the cells, cursor and
 * returned keys with literal tables. A fresh Rig per case keeps keys and screen contents from
 * leaking between cases. Keys are queued before the call under test, because the waiting functions
 * read them from the backend.
 */
#include <gtest/gtest.h>

#include "ui/rig.h"
#include "ui/ui.h"

namespace {

using ui_test::rep;
using ui_test::Rig;

TEST(CentreText, ColumnRowAndCursor) {
  struct Case {
    double row;
    std::string text;
    // The column is 40 minus half the length, rounded down and held at 1 or more: 11 characters
    // give 34.5, so 34, while 79 give 0.5, which would be 0.
    int want_row, want_col;
    std::string shown;  // what lands from want_col on
  };
  const std::string t78 = rep(78, 'a'), t79 = rep(79, 'b'), t85 = rep(85, 'c');
  const Case cases[] = {
      {4, "AIRCRAFT DIRECTORY", 4, 31, "AIRCRAFT DIRECTORY"},
      {11, "Working...", 11, 35, "Working..."},
      {5, "123456789012", 5, 34, "123456789012"},
      {5, "12345678901", 5, 34, "12345678901"},
      {6, t78, 6, 1, t78},
      {6, t79, 6, 1, t79},
      {6, t85, 6, 1, rep(80, 'c')},  // cut to the row
      {7, "", 7, 40, ""},
      {2.5, "X", 2, 39, "X"},  // rows round half to even
      {3.5, "X", 4, 39, "X"},
      {25, "Row 25", 25, 37, "Row 25"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.row << " '" << k.text << "'");
    Rig r;
    ui::centre_text(r.con, k.row, k.text);
    const int n = static_cast<int>(k.shown.size());
    EXPECT_EQ(r.cells(k.want_row, k.want_col, n), k.shown) << r.dump();
    // Nothing else on the screen changed.
    int written = 0;
    for (int row = 1; row <= 25; ++row)
      written += static_cast<int>(r.cells(row, 1, 80).find_first_not_of(' ') != std::string::npos);
    EXPECT_EQ(written, n > 0 ? 1 : 0);
    // An 80-cell text has no column after it on its row, so the cursor is left unchecked there.
    if (n < 80) {
      EXPECT_EQ(console::cursor_row(r.con), k.want_row);
      EXPECT_EQ(console::cursor_column(r.con), k.want_col + n);
    }
  }
}

TEST(WaitKey, GivesTheKeyAndItsFirstCode) {
  struct Case {
    console::RawKey raw;
    std::string key;
    int code;
  };
  const Case cases[] = {
      {{'A', 30}, "A", 65},
      {{201, 0}, "\xC9", 201},
      {{0, console::scan::up}, std::string("\0H", 2), 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    Rig r;
    r.backend.pause(3);  // the wait sleeps through a quiet spell
    r.backend.key(k.raw.ascii, k.raw.scan);
    r.backend.type("Z");
    const ui::KeyPress got = ui::wait_key(r.con);
    EXPECT_EQ(got.key, k.key);
    EXPECT_EQ(got.code, k.code);
    EXPECT_EQ(ui::wait_key(r.con).key, "Z");  // consumed one key only
  }
}

TEST(PauseListing, OnlyEscapeStops) {
  struct Case {
    console::RawKey raw;
    bool stop;
  };
  const Case cases[] = {
      {{'A', 30}, false}, {{27, 1}, true}, {{0, console::scan::down}, false}, {{13, 28}, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.raw.ascii));
    Rig r;
    r.backend.key(k.raw.ascii, k.raw.scan);
    EXPECT_EQ(ui::pause_listing(r.con), k.stop);
    EXPECT_TRUE(r.con.keys.empty());
    EXPECT_EQ(r.backend.bells, 0);
    // Equality with an untouched Rig's dump shows that the pause draws nothing.
    EXPECT_EQ(r.dump(), Rig().dump());
  }
}

}  // namespace
