// Windows and frames.
#include <algorithm>
#include <string>

#include "ui/ui.h"

namespace ui {

namespace {

constexpr uint8_t shadow_char = 176;

// The characters of one window style: corners and lines of the top, the sides, the bottom.
struct Style {
  uint8_t top_left, top, top_right, side, bottom_left, bottom, bottom_right;
};

// Style 5 (and anything outside 1..4, which the screens never ask for) is all blanks.
Style style_chars(int style) {
  switch (style) {
    case 1:
      return {218, 196, 191, 179, 192, 196, 217};
    case 2:
      return {201, 205, 187, 186, 200, 205, 188};
    case 3:
      return {214, 196, 183, 186, 211, 196, 189};
    case 4:
      return {213, 205, 184, 179, 212, 205, 190};
    default:
      return {32, 32, 32, 32, 32, 32, 32};
  }
}

// write_cells clipped to the screen: a box near an edge (its shadow three columns left of the inside,
// its bottom line below row 24) must never address a cell that does not exist.
void put_cells(console::Console& c, std::string_view text, int row, int column, uint8_t attr, int page,
               int no_retrace_wait) {
  if (row < 1 || row > console::screen_rows) return;
  if (column < 1) {
    const std::size_t skip = static_cast<std::size_t>(1 - column);
    if (skip >= text.size()) return;
    text.remove_prefix(skip);
    column = 1;
  }
  if (column > console::screen_cols) return;
  text = text.substr(0, static_cast<std::size_t>(console::screen_cols - column + 1));
  if (text.empty()) return;
  console::write_cells(c, text, row, column, attr, page, no_retrace_wait);
}

std::string line_of(uint8_t first, uint8_t middle, uint8_t last, int w) {
  std::string s;
  s.reserve(static_cast<std::size_t>(std::max(w, 0)) + 2);
  s.push_back(static_cast<char>(first));
  s.append(static_cast<std::size_t>(std::max(w, 0)), static_cast<char>(middle));
  s.push_back(static_cast<char>(last));
  return s;
}

struct Extent {
  int top, left, bottom, right;
  bool operator==(const Extent&) const = default;
};

void draw_step(console::Console& c, const Extent& e, const Style& st, int foreground, int background,
               int shadow, int title_colour, std::string_view title, int page, int no_retrace_wait) {
  const int w = e.right - e.left + 1;
  const uint8_t attr = text_attribute(foreground, background);
  std::string top = line_of(st.top_left, st.top, st.top_right, w);
  const std::string inside = line_of(st.side, ' ', st.side, w);
  const std::string bottom = line_of(st.bottom_left, st.bottom, st.bottom_right, w);

  // A title that does not fit is left out whole; it is never cut.
  const bool show_title = !title.empty() && static_cast<int>(title.size()) <= w - 3;
  if (show_title) {
    top.replace(1, title.size() + 2, "[" + std::string(title) + "]");
  }
  put_cells(c, top, e.top - 1, e.left - 1, attr, page, no_retrace_wait);
  if (show_title && title_colour != -1) {
    // Only the text itself: the brackets keep the border's colours.
    put_cells(c, title, e.top - 1, e.left + 1, text_attribute(title_colour, background), page,
              no_retrace_wait);
  }
  for (int r = e.top; r <= e.bottom; ++r) put_cells(c, inside, r, e.left - 1, attr, page, no_retrace_wait);
  put_cells(c, bottom, e.bottom + 1, e.left - 1, attr, page, no_retrace_wait);

  if (shadow != 0) {
    const uint8_t shadow_attr = shadow == -1 ? 0 : static_cast<uint8_t>(shadow);
    const std::string strip(2, static_cast<char>(shadow_char));
    for (int r = e.top; r <= e.bottom + 1; ++r)
      put_cells(c, strip, r, e.left - 3, shadow_attr, page, no_retrace_wait);
    const std::string under(static_cast<std::size_t>(std::max(w + 2, 0)), static_cast<char>(shadow_char));
    put_cells(c, under, e.bottom + 2, e.left - 3, shadow_attr, page, no_retrace_wait);
  }
}

// The pause between two pictures of the growing box: cell writes cost nothing here, so without it
// the animation would not be seen.
constexpr double grow_step_ticks = 0.2;

}  // namespace

uint8_t text_attribute(int foreground, int background) {
  // Background 8..15 and the blink share the top bit; it is set once, never carried out of the byte.
  int a = ((background & 15) << 4) | (foreground & 15);
  if ((foreground & 16) != 0) a |= 128;
  return static_cast<uint8_t>(a);
}

void draw_window(console::Console& c, int top, int left, int bottom, int right, int style, int foreground,
                 int background, int grow, int shadow, int title_colour, std::string_view title, int page,
                 int no_retrace_wait) {
  console::set_cursor(c, 0);
  // An inside without a row or a column (bottom above top, right left of left) is no window; no
  // screen asks for one. It draws nothing rather than a border of stray corners.
  if (bottom < top || right < left) return;
  if (style == 0) style = 5;
  const Style st = style_chars(style);
  const Extent full{top, left, bottom, right};

  if (grow != -1) {
    draw_step(c, full, st, foreground, background, shadow, title_colour, title, page, no_retrace_wait);
    return;
  }

  const int hw = (right - left + 1) / 2;
  const int hh = (bottom - top + 1) / 2;
  Extent cur{top + hh, left + hw, bottom - hh, right - hw};
  for (;;) {
    const Extent before = cur;
    if (left < cur.left) {
      cur.left -= 3;
      if (cur.left < left) cur.left = left;
    }
    if (right > cur.right) {
      cur.right += 3;
      if (cur.right > right) cur.right = right;
    }
    if (top < cur.top) cur.top -= 1;
    if (bottom > cur.bottom) cur.bottom += 1;
    draw_step(c, cur, st, foreground, background, shadow, title_colour, title, page, no_retrace_wait);
    // Every step moves an edge outwards until the extent is the full one; the second test only
    // guards the loop.
    if (cur == full || cur == before) break;
    console::idle_ticks(c, grow_step_ticks);
  }
}

void draw_frame(console::Console& c, int top, int left, int bottom, int right, int separators) {
  const int n = std::max(right - left - 1, 0);
  auto line = [&](int row, uint8_t first, uint8_t last) {
    if (row < 1 || row > console::screen_rows) return;
    console::move_cursor(c, row, left);
    console::write_text(c, line_of(first, 205, last, n));
  };
  line(top, 201, 187);
  for (int r = std::max(top + 1, 1); r <= std::min(bottom - 1, console::screen_rows); ++r) {
    const std::string side(1, static_cast<char>(186));
    console::move_cursor(c, r, left);
    console::write_text(c, side);
    console::move_cursor(c, r, right);
    console::write_text(c, side);
  }
  line(bottom, 200, 188);
  if (separators > 0) {
    line(top + 3, 204, 185);
    line(bottom - 2, 204, 185);
  }
}

}  // namespace ui
