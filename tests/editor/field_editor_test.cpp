// The field editor's keys on one field of the form, and the lock indicator.
#include <gtest/gtest.h>

#include "editor/fixture.h"

namespace editor_test {
namespace {

namespace sc = console::scan;

struct Key {
  uint8_t ascii;
  uint8_t scan;
};
using Keys = std::vector<Key>;

Keys t(std::string_view s) {
  Keys k;
  for (char ch : s) k.push_back({static_cast<uint8_t>(ch), 0});
  return k;
}
Keys x(uint8_t scan_code, int times = 1) {
  return Keys(static_cast<std::size_t>(times), Key{0, scan_code});
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const Keys enter = t("\r");

class FieldEditorTest : public EditorTest {
 protected:
  static constexpr int row = 4, column = 14;

  // Shows the text at the field's place (with whatever follows it on the row) and edits the field.
  editor::FieldEditResult edit(int width, const std::string& shown, const Keys& keys) {
    console::move_cursor(con, row, column);
    console::write_text(con, shown);
    for (const Key& k : keys) {
      backend.pause(0.01);
      backend.key(k.ascii, k.scan);
    }
    backend.cursor_at.clear();
    return editor::edit_field(ctx, es, row, column, width,
                              shown.substr(0, static_cast<std::size_t>(width) + 1));
  }
  // The field cell the cursor was on when the n-th key (from 1) was taken.
  int cell_at_key(std::size_t n) const {
    const auto [r, c] = backend.cursor_at.at(n - 1);
    EXPECT_EQ(r, row);
    return c - column + 1;
  }
};

struct KeyCase {
  const char* what;
  int width;
  std::string shown;  // the field's cells, the cell after them and beyond
  Keys keys;
  std::string screen;  // the same cells afterwards
  int cursor_cell;     // the cell the cursor was on when the last key came
  std::string text;    // the text given back
};

TEST_F(FieldEditorTest, KeysActOnTheFieldText) {
  const std::string cessna = padded("CESSNA 172", 21);
  const std::vector<KeyCase> cases = {
      {"typing on the first cell starts a new text", 20, cessna, t("P") + enter, padded("P", 21), 2, "P"},
      {"typing on a later cell overwrites", 20, cessna, x(sc::right, 2) + t("R") + enter,
       padded("CERSNA 172", 21), 4, padded("CERSNA 172", 20)},
      {"right stops on the last cell of an untyped field", 20, cessna, x(sc::right, 25) + enter, cessna, 20,
       padded("CESSNA 172", 20)},
      {"end goes to the last cell of an untyped field", 20, cessna, x(sc::end) + enter, cessna, 20,
       padded("CESSNA 172", 20)},
      {"end and right stop before the last typed character", 20, cessna,
       t("PIPER") + x(sc::end) + x(sc::right) + enter, padded("PIPER", 21), 4, "PIPER"},
      {"after typing the cursor is past the text", 20, cessna, t("PIPER") + enter, padded("PIPER", 21), 6,
       "PIPER"},
      {"left stops on the first cell", 20, cessna, x(sc::right) + x(sc::left, 3) + enter, cessna, 1,
       padded("CESSNA 172", 20)},
      {"home goes to the first cell", 20, cessna, x(sc::right, 5) + x(sc::home) + enter, cessna, 1,
       padded("CESSNA 172", 20)},
      {"backspace removes the character left of the cursor", 7, "ABCDEFG ", x(sc::right, 4) + t("\b") + enter,
       "ABCEFG  ", 4, "ABCEFG "},
      {"backspace on the first cell does nothing", 7, "ABCDEFG ", t("\b") + enter, "ABCDEFG ", 1, "ABCDEFG"},
      {"del removes the character under the cursor", 5, "ABCDE ", x(sc::right, 2) + x(sc::del) + enter,
       "ABDE  ", 3, "ABDE "},
      {"ctrl+end clears from the cursor to the end", 5, "ABCDE ", x(sc::right, 2) + x(sc::ctrl_end) + enter,
       "AB    ", 3, "AB"},
      {"function keys, tab and other control characters are ignored", 5, "ABCDE ",
       t("\xC9") + t("\t") + t("\x7F") + t("\x01") + enter, "ABCDE ", 1, "ABCDE"},
      {"characters past the last cell are ignored", 5, "VWXYZ #", t("ABCDEFG") + enter, "ABCDE #", 6,
       "ABCDE"},
      {"backspace just past the last cell removes the last character", 5, "VWXYZ #", t("ABCDE\b") + enter,
       "ABCD  #", 5, "ABCD"},
      // The cursor can go two cells past an untyped field; nothing there may touch the text or the row.
      {"keys two cells past the field leave the text alone", 5, "ABCDE #",
       x(sc::ctrl_right) + t("\b") + x(sc::del) + x(sc::ctrl_end) + t("Z") + enter, "ABCDE #", 7, "ABCDE"},
      {"end on a one-character text stays on the first cell", 5, "VWXYZ ",
       t("A") + x(sc::end) + t("X") + enter, "X     ", 2, "X"},
      {"the text length never falls below nothing", 5, "ABCDE ", x(sc::del, 8) + enter, "      ", 1, ""},
      {"typing after the text was emptied starts again", 5, "ABCDE ", x(sc::del, 8) + t("Q") + enter,
       "Q     ", 2, "Q"},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.what);
    const editor::FieldEditResult r = edit(k.width, k.shown, k.keys);
    ASSERT_EQ(backend.cursor_at.size(), k.keys.size()) << "the field must end on its last key";
    EXPECT_EQ(cells(row, column, static_cast<int>(k.screen.size())), k.screen);
    EXPECT_EQ(cell_at_key(k.keys.size()), k.cursor_cell);
    EXPECT_EQ(r.text, k.text);
    EXPECT_FALSE(r.ended_by_special_key);
  }
}

TEST_F(FieldEditorTest, EndingKeys) {
  struct Case {
    const char* what;
    int width;
    Keys keys;
    bool special;
    int code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"enter", 5, t("AB") + enter, false, 0, "AB"},
      {"escape", 5, t("AB\x1B"), true, 27, "AB"},
      {"insert", 5, x(sc::ins), true, 82, "ABCDE"},
      {"up", 5, x(sc::up), true, 72, "ABCDE"},
      {"page down", 5, x(sc::page_down), true, 81, "ABCDE"},
      {"F10", 5, x(sc::f10), true, 68, "ABCDE"},
      {"ctrl+left on the first cell", 5, x(sc::ctrl_left), true, 115, "ABCDE"},
      {"ctrl+right one past the text", 5, t("AB") + x(sc::ctrl_right), true, 116, "AB"},
      {"a two-character field typed full", 2, t("24"), false, 0, "24"},
      {"a one-character field typed full", 1, t("5"), false, 0, "5"},
      {"a two-character field typed into its last cell", 2, x(sc::right) + t("7"), false, 0, "A7"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const editor::FieldEditResult r = edit(k.width, std::string("ABCDE").substr(0, k.width) + " ", k.keys);
    EXPECT_EQ(r.ended_by_special_key, k.special);
    if (k.special) {
      EXPECT_EQ(r.key_code, k.code);
    }
    EXPECT_EQ(r.text, k.text);
    EXPECT_EQ(backend.cursor_at.size(), k.keys.size()) << "the field must end on its last key";
    // Every end but Ctrl+C draws the final text in the normal colours with the flat cursor.
    EXPECT_EQ(con.screen.at(row, column).attr, 0x1F);
    EXPECT_EQ(con.screen.cursor_start, 13);
    EXPECT_EQ(con.screen.cursor_stop, 13);
  }
}

TEST_F(FieldEditorTest, HighlightsWhileEditingAndCtrlCLeavesItSo) {
  const editor::FieldEditResult r = edit(20, padded("CESSNA 172", 21), x(sc::right) + t("\x03"));
  EXPECT_EQ(cell_at_key(1), 1) << "the cursor starts under the first character";
  EXPECT_FALSE(r.ended_by_special_key);
  EXPECT_EQ(r.text, padded("CESSNA 172", 20)) << "Ctrl+C gives the whole buffer";
  // Blue on light grey: the configured pair reversed; the cell after the field keeps its colours.
  for (int col = column; col < column + 20; ++col) EXPECT_EQ(con.screen.at(row, col).attr, 0x71) << col;
  EXPECT_EQ(con.screen.at(row, column + 20).attr, 0x1F);
  EXPECT_TRUE(con.screen.cursor_visible);
  EXPECT_EQ(con.screen.cursor_start, 6);
  EXPECT_EQ(con.screen.cursor_stop, 7);
}

TEST_F(FieldEditorTest, CtrlRightStopsAfterEachBlankThenEnds) {
  const Keys keys = x(sc::ctrl_right, 13);
  const editor::FieldEditResult r = edit(20, padded("CESSNA 172", 21), keys);
  // Cells before each press: 1, then after the blank at 7, after the one at 11, then one blank at a
  // time to 21, and 22 (one past the text length of an untyped field), where the next press ends it.
  const std::vector<int> expected = {1, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
  std::vector<int> seen;
  for (std::size_t i = 1; i <= backend.cursor_at.size(); ++i) seen.push_back(cell_at_key(i));
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(r.ended_by_special_key);
  EXPECT_EQ(r.key_code, 116);
}

TEST_F(FieldEditorTest, CtrlLeftGoesBackToWordStarts) {
  const Keys keys = x(sc::end) + x(sc::ctrl_left, 4);
  const editor::FieldEditResult r = edit(14, "CESSNA 172 SKY ", keys);
  std::vector<int> seen;
  for (std::size_t i = 2; i <= backend.cursor_at.size(); ++i) seen.push_back(cell_at_key(i));
  // Each press stops at a word start; the press on the first cell ends the field.
  EXPECT_EQ(seen, (std::vector<int>{14, 12, 8, 1}));
  EXPECT_TRUE(r.ended_by_special_key);
  EXPECT_EQ(r.key_code, 115);
}

TEST_F(FieldEditorTest, LockIndicatorFollowsTheLockKeys) {
  const std::string block(1, '\xDB');
  backend.flags = 0x20;  // Num Lock already on when the field opens
  // Each change is followed by Home (no move on the first cell), so the indicator can be read when
  // that key arrives; the last change comes with a key in the same poll, which is dropped.
  lock(0x60);
  ext(sc::home);
  lock(0x40);
  ext(sc::home);
  backend.pause(0.01);
  backend.key(0, RecordingBackend::lock_marker);
  backend.lock_changes.push_back(0x00);
  backend.type("Z");
  type("\r");
  const editor::FieldEditResult r = editor::edit_field(ctx, es, row, column, 5, "ABCDE ");

  EXPECT_EQ(r.text, "ABCDE") << "the key taken with a lock change is dropped";
  // Read as Home, Home, Z (it arrives together with the change) and Enter arrive.
  const std::string caps = "CAP" + std::string(4, '\xDB');
  EXPECT_EQ(backend.indicator_at,
            (std::vector<std::string>{"CAP" + block + "NUM", caps, caps, std::string(7, '\xDB')}));
  EXPECT_EQ(es.lock_state_shown, 0);
  std::vector<int> hz;
  for (const auto& tn : backend.tones) {
    hz.push_back(tn.first);
    EXPECT_NEAR(tn.second, 0.3 / console::ticks_per_second, 1e-9);
  }
  EXPECT_EQ(hz, (std::vector<int>{432, 496, 464, 400})) << "Num Lock is announced when the field opens";
  EXPECT_EQ(con.screen.at(25, 73).attr, 0x71) << "the indicator is in the highlight colours";
}

TEST_F(FieldEditorTest, UnchangedLocksShowNothing) {
  es.lock_state_shown = 2;
  backend.flags = 0x40;
  const editor::FieldEditResult r = edit(5, "ABCDE ", enter);
  EXPECT_EQ(r.text, "ABCDE");
  EXPECT_TRUE(backend.tones.empty());
  EXPECT_EQ(cells(25, 73, 7), blanks(7));
}

TEST(PrintBarText, LeavesOutTheBars) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"x|Prior line.|  ", "xPrior line.  "},
                                                                  {"ab|c", "abc"},
                                                                  {"a|bc|", "abc"},
                                                                  {"|", ""},
                                                                  {"plain", "plain"}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    console::HeadlessConsole hc;
    console::move_cursor(hc.con, 20, 8);
    editor::print_bar_text(hc.con, in);
    EXPECT_EQ(console::cells_text(hc.con, 20, 8, static_cast<int>(out.size()) + 1), out + " ");
    EXPECT_EQ(hc.con.screen.cursor_col, 8 + static_cast<int>(out.size()));
  }
}

}  // namespace
}  // namespace editor_test
