#include "console/screen/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/text/cp437.h"

namespace {

using console::Cell;
using console::Renderer;
using console::Screen;

// A strict model of the terminal: it understands exactly the sequences the renderer may send and
// records anything else as an error, as it does a glyph written into the last column while auto-wrap
// is on (that would wrap or scroll a real terminal).
struct ModelTerminal {
  struct TCell {
    std::string glyph = " ";
    int fg = 39, bg = 49;  // SGR codes; 39/49 = the terminal's default colours
    bool blink = false;
    bool written = false;  // written by the last feed
  };
  int rows, cols;
  std::vector<TCell> cells;
  int row = 1, col = 1;
  int fg = 39, bg = 49;
  bool blink = false;
  bool autowrap = true;
  bool cursor_visible = true;
  std::string cursor_shape = "default";
  std::vector<std::string> errors;

  explicit ModelTerminal(int r = 25, int c = 80) : rows(r), cols(c), cells(static_cast<std::size_t>(r * c)) {}
  TCell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * cols + (c - 1))]; }

  void feed(std::string_view s) {
    for (TCell& c : cells) c.written = false;
    std::size_t i = 0;
    while (i < s.size()) {
      const unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == 0x1b) {
        i = sequence(s, i + 1);
      } else if (b == '\r') {
        col = 1;
        ++i;
      } else if (b == '\n') {
        if (row == rows)
          errors.push_back("line feed on the last row scrolls");
        else
          ++row;
        ++i;
      } else if (b < 0x20 || b == 0x7f) {
        errors.push_back("control byte " + std::to_string(b));
        ++i;
      } else {
        std::size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        glyph(std::string(s.substr(i, n)));
        i += n;
      }
    }
  }

  void glyph(std::string g) {
    if (autowrap && col == cols) errors.push_back("glyph in the last column with auto-wrap on");
    TCell& c = at(row, col);
    c.glyph = std::move(g);
    c.fg = fg;
    c.bg = bg;
    c.blink = blink;
    c.written = true;
    if (col < cols) ++col;
  }

  std::size_t sequence(std::string_view s, std::size_t i) {
    if (i >= s.size() || s[i] != '[') {
      errors.push_back("not a CSI sequence");
      return i;
    }
    ++i;
    std::string leader;
    if (i < s.size() && s[i] == '?') leader = s[i++];
    std::vector<int> params;
    std::string cur;
    std::string inter;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
      if (s[i] == ';') {
        params.push_back(cur.empty() ? -1 : std::stoi(cur));
        cur.clear();
      } else {
        cur += s[i];
      }
      ++i;
    }
    params.push_back(cur.empty() ? -1 : std::stoi(cur));
    while (i < s.size() && s[i] == ' ') inter += s[i++];
    if (i >= s.size()) {
      errors.push_back("unfinished sequence");
      return i;
    }
    const char final_byte = s[i++];
    auto p = [&](std::size_t k, int def) { return k < params.size() && params[k] > 0 ? params[k] : def; };
    const std::string key = leader + inter + final_byte;
    if (key == "H") {
      row = p(0, 1);
      col = p(1, 1);
    } else if (key == "A") {
      row -= p(0, 1);
    } else if (key == "B") {
      row += p(0, 1);
    } else if (key == "C") {
      col += p(0, 1);
    } else if (key == "D") {
      col -= p(0, 1);
    } else if (key == "J" && params[0] == 2) {
      for (TCell& c : cells) c = TCell{" ", fg, bg, blink, false};
    } else if (key == "m") {
      for (int v : params) {
        if (v <= 0)
          fg = 39, bg = 49, blink = false;
        else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
          fg = v;
        else if (v >= 40 && v <= 47)
          bg = v;
        else if (v == 5)
          blink = true;
        else if (v == 25)
          blink = false;
        else
          errors.push_back("SGR " + std::to_string(v));
      }
    } else if (key == "?h" || key == "?l") {
      for (int v : params) {
        if (v == 7)
          autowrap = final_byte == 'h';
        else if (v == 25)
          cursor_visible = final_byte == 'h';
        else
          errors.push_back("private mode " + std::to_string(v));
      }
    } else if (key == "l" && params[0] == 20) {
      // line feed mode off: LF moves down only
    } else if (key == " q") {
      cursor_shape = params[0] == 1 ? "block" : params[0] == 3 ? "underline" : "other";
    } else if (key == "?c") {
      cursor_shape = params[0] == 6 ? "block" : params[0] == 2 ? "underline" : "other";
    } else {
      errors.push_back("sequence " + key);
    }
    if (row < 1 || row > rows || col < 1 || col > cols) {
      errors.push_back("cursor moved off the screen");
      row = std::clamp(row, 1, rows);
      col = std::clamp(col, 1, cols);
    }
    return i;
  }
};

// The ANSI colours of the PC colours: blue is ANSI 4, red ANSI 1, brown ANSI 3, 8..15 bright.
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
int expected_fg(uint8_t attr) {
  return ((attr & 8) ? 90 : 30) + ansi_of_pc[attr & 7];
}
int expected_bg(uint8_t attr) {
  return 40 + ansi_of_pc[(attr >> 4) & 7];
}

// Every cell of the model shows what the screen holds, and the cursor agrees.
void expect_shows(ModelTerminal& t, const Screen& s) {
  EXPECT_TRUE(t.errors.empty()) << t.errors.front();
  int bad = 0;
  for (int r = 1; r <= console::screen_rows; ++r) {
    for (int c = 1; c <= console::screen_cols; ++c) {
      const Cell& cell = s.at(r, c);
      const ModelTerminal::TCell& tc = t.at(r, c);
      if (tc.glyph != console::cp437_utf8(cell.ch) || tc.fg != expected_fg(cell.attr) ||
          tc.bg != expected_bg(cell.attr) || tc.blink != ((cell.attr & 0x80) != 0)) {
        if (++bad <= 3)
          ADD_FAILURE() << "cell " << r << "," << c << " shows '" << tc.glyph << "' " << tc.fg << "/"
                        << tc.bg;
      }
    }
  }
  EXPECT_EQ(t.cursor_visible, s.cursor_visible);
  if (s.cursor_visible) {
    EXPECT_EQ(t.row, s.cursor_row);
    EXPECT_EQ(t.col, s.cursor_col);
  }
}

Screen blank_screen() {
  return Screen{};
}

TEST(Renderer, EveryCodeAndColourShowsAsItsGlyphAndAnsiColour) {
  Screen s = blank_screen();
  for (int i = 0; i < 256; ++i)
    s.cells[static_cast<std::size_t>(i)] = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  s.at(25, 80) = Cell{219, 0x4e};  // the bottom-right cell must not scroll the terminal
  Renderer r;
  ModelTerminal t;
  t.feed(r.render(s));
  expect_shows(t, s);
  EXPECT_EQ(t.at(1, 2).glyph, "\u263a");   // code 1
  EXPECT_EQ(t.at(2, 48).glyph, "\u2302");  // code 127
  EXPECT_EQ(t.at(25, 80).glyph, "\u2588");
}

TEST(Renderer, SendsOnlyWhatChanged) {
  Screen s = blank_screen();
  Renderer r;
  ModelTerminal t;
  t.feed(r.render(s));
  EXPECT_EQ(r.render(s), "");

  // One cell in new colours: a cursor position, only the parameter that changed, the glyph.
  s.at(10, 5) = Cell{'X', 0x17};
  const std::string one = r.render(s);
  EXPECT_EQ(one, "\x1b[10;5H\x1b[44mX");
  t.feed(one);
  expect_shows(t, s);
  int written = 0;
  for (const auto& c : t.cells) written += c.written;
  EXPECT_EQ(written, 1);

  struct Step {
    const char* what;
    int row, col;
    Cell cell;
    std::string bytes;
  };
  const std::vector<Step> steps = {
      // The cell between is in other colours, so it is stepped over rather than written again.
      {"one cell right", 10, 7, {'Y', 0x17}, "\x1b[CY"},
      {"blink on, same colours", 10, 8, {'!', 0x97}, "\x1b[5m!"},
      {"foreground only", 10, 9, {'!', 0x9c}, "\x1b[91m!"},
      {"down a row, then right", 11, 11, {'-', 0x07}, "\n\x1b[C\x1b[37;40;25m-"},
      // The cell between is shown in the current colours: writing it again is shorter than a move.
      {"overwrite the one between", 11, 13, {'c', 0x07}, " c"},
      {"column 80", 11, 80, {'a', 0x07}, "\x1b[66Ca"},
      {"next row's first cell", 12, 1, {'b', 0x07}, "\n\rb"},
      {"far up", 2, 2, {'c', 0x07}, "\x1b[10Ac"},
      {"backwards", 2, 1, {'e', 0x07}, "\re"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    s.at(st.row, st.col) = st.cell;
    const std::string out = r.render(s);
    EXPECT_EQ(out, st.bytes);
    t.feed(out);
    expect_shows(t, s);
  }
}

// A screen cleared whole since the last render: the terminal's own clear in the clear's colours
// first, then only what differs from the blanks; a terminal with stray marks of the earlier screen
// (a glyph that a font draws past its cell) is blank everywhere after it.
TEST(Renderer, AWholeScreenClearIsSentAsTheTerminalsClear) {
  Screen s = blank_screen();
  for (Cell& c : s.cells) c = Cell{'#', 0x1e};
  Renderer r;
  ModelTerminal t;
  t.feed(r.render(s));
  t.at(5, 5).glyph = "|";  // a mark the renderer does not know of

  for (Cell& c : s.cells) c = Cell{' ', 0x17};
  ++s.clears;
  s.clear_attr = 0x17;
  s.at(3, 10) = Cell{'M', 0x1f};
  const std::string out = r.render(s);
  EXPECT_EQ(out, "\x1b[37m\x1b[2J\x1b[3;10H\x1b[97mM");
  t.feed(out);
  expect_shows(t, s);

  // The count moved with nothing of the clear left on the screen (drawn over before the render):
  // still the clear first, then every cell that is not a blank.
  for (Cell& c : s.cells) c = Cell{'x', 0x17};
  ++s.clears;
  const std::string over = r.render(s);
  ASSERT_NE(over.find("\x1b[2J"), std::string::npos);
  EXPECT_LT(over.find("\x1b[2J"), over.find('x'));
  t.feed(over);
  expect_shows(t, s);

  // Other changes stay the diff.
  s.at(20, 20) = Cell{'y', 0x17};
  EXPECT_EQ(r.render(s), "\x1b[20;20Hy");
}

TEST(Renderer, CursorVisibilityPositionAndShape) {
  Screen s = blank_screen();
  Renderer r;
  ModelTerminal t;
  t.feed(r.render(s));
  EXPECT_FALSE(t.cursor_visible);

  s.cursor_visible = true;
  s.cursor_row = 12;
  s.cursor_col = 40;
  s.cursor_start = 0;  // a block
  t.feed(r.render(s));
  expect_shows(t, s);
  EXPECT_EQ(t.cursor_shape, "block");

  s.cursor_start = 6;
  s.cursor_stop = 7;
  s.at(1, 1).ch = 'q';
  t.feed(r.render(s));
  expect_shows(t, s);  // the cursor went back where it belongs after the cell
  EXPECT_EQ(t.cursor_shape, "underline");

  s.cursor_visible = false;
  t.feed(r.render(s));
  EXPECT_FALSE(t.cursor_visible);

  Renderer linux_renderer(console::CursorStyle::linux_console);
  ModelTerminal lt;
  s.cursor_visible = true;
  lt.feed(linux_renderer.render(s));
  expect_shows(lt, s);
  EXPECT_EQ(lt.cursor_shape, "underline");
}

// Random screens and random small changes, in a terminal of exactly 80 x 25 and in a wider one
// (where a glyph in column 80 leaves the cursor in column 81).
TEST(Renderer, RandomChangesKeepTheTerminalInStep) {
  for (int width : {80, 100}) {
    SCOPED_TRACE("terminal width " + std::to_string(width));
    std::mt19937 rng(1234 + width);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Screen s = blank_screen();
    Renderer r;
    ModelTerminal t(30, width);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
      const int kind = pick(0, 9);
      if (kind == 0) {
        for (Cell& c : s.cells)
          c = Cell{static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255))};
      } else if (kind == 1) {
        const int row = pick(1, 25);
        const uint8_t attr = static_cast<uint8_t>(pick(0, 255));
        for (int c = 1; c <= 80; ++c) s.at(row, c) = Cell{static_cast<uint8_t>(pick(32, 126)), attr};
      } else if (kind == 2) {
        // Some garbage on the terminal and a forced repaint, as after a resize.
        t.feed("\x1b[3;3HGARBAGE\x1b[0m");
        r.invalidate();
      } else if (kind == 3) {
        // A whole-screen clear, then a little drawn on it.
        s.clear_attr = static_cast<uint8_t>(pick(0, 255));
        for (Cell& c : s.cells) c = Cell{32, s.clear_attr};
        ++s.clears;
        for (int n = pick(0, 6); n > 0; --n)
          s.at(pick(1, 25), pick(1, 80)) =
              Cell{static_cast<uint8_t>(pick(33, 126)), static_cast<uint8_t>(pick(0, 255))};
      } else {
        for (int n = pick(1, 6); n > 0; --n) {
          s.at(pick(1, 25), pick(1, 80)) =
              Cell{static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 3) * 16 + pick(0, 15))};
        }
      }
      s.cursor_visible = pick(0, 1) == 1;
      s.cursor_row = pick(1, 25);
      s.cursor_col = pick(1, 80);
      s.cursor_start = pick(0, 7);
      t.feed(r.render(s));
      expect_shows(t, s);
    }
  }
}

}  // namespace
