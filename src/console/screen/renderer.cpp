#include "console/screen/renderer.h"

#include "console/text/cp437.h"

namespace console {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to the ANSI order.
constexpr int pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string csi(int n, char final_byte) {
  // A count of 1 is the default and can be left out.
  return n == 1 ? std::string("\x1b[") + final_byte : "\x1b[" + std::to_string(n) + final_byte;
}

std::string cup(int row, int col) {
  if (row == 1 && col == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

const std::string& shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

bool block_shape(const Screen& s) {
  return s.cursor_start <= 3;
}

}  // namespace

int Renderer::ansi_foreground(uint8_t attr) {
  const int fg = attr & 15;
  return fg < 8 ? 30 + pc_to_ansi[fg] : 90 + pc_to_ansi[fg - 8];
}

int Renderer::ansi_background(uint8_t attr) {
  return 40 + pc_to_ansi[(attr >> 4) & 7];
}

std::string Renderer::full_sgr(uint8_t attr) {
  std::string s =
      "\x1b[0;" + std::to_string(ansi_foreground(attr)) + ";" + std::to_string(ansi_background(attr));
  if (attr & 0x80) s += ";5";
  return s + "m";
}

void Renderer::set_attr(std::string& out, uint8_t attr) {
  if (!attr_known_) {
    out += full_sgr(attr);
  } else if (attr != attr_) {
    std::string params;
    auto add = [&params](int p) {
      if (!params.empty()) params += ';';
      params += std::to_string(p);
    };
    if ((attr & 15) != (attr_ & 15)) add(ansi_foreground(attr));
    if ((attr & 0x70) != (attr_ & 0x70)) add(ansi_background(attr));
    if ((attr & 0x80) != (attr_ & 0x80)) add(attr & 0x80 ? 5 : 25);
    out += "\x1b[" + params + "m";
  } else {
    return;
  }
  attr_ = attr;
  attr_known_ = true;
}

// Moving right on one row: CUF, or writing again the cells in between when they are shown in the
// current colours and that is shorter.
std::string Renderer::forward(int row, int from_col, int to_col) const {
  if (to_col <= from_col) return {};
  std::string cuf = csi(to_col - from_col, 'C');
  if (!attr_known_ || to_col - from_col >= static_cast<int>(cuf.size())) return cuf;
  std::string again;
  for (int c = from_col; c < to_col; ++c) {
    const Cell& cell = shown_[(row - 1) * screen_cols + (c - 1)];
    if (cell.attr != attr_) return cuf;
    again += cp437_utf8(cell.ch);
    if (again.size() >= cuf.size()) return cuf;
  }
  return again;
}

std::string Renderer::move(Pos to) const {
  if (cursor_.row == to.row && cursor_.col == to.col) return {};
  std::string best = cup(to.row, to.col);
  if (cursor_.row == 0) return best;
  std::string vertical;
  const int dr = to.row - cursor_.row;
  if (dr > 0) vertical = shorter(std::string(static_cast<std::size_t>(dr), '\n'), csi(dr, 'B'));
  if (dr < 0) vertical = csi(-dr, 'A');
  // From column 1 after a carriage return, or straight from where the cursor stands.
  std::string horizontal = "\r" + forward(to.row, 1, to.col);
  if (cursor_.col != 0) {
    std::string direct =
        to.col >= cursor_.col ? forward(to.row, cursor_.col, to.col) : csi(cursor_.col - to.col, 'D');
    horizontal = shorter(horizontal, direct);
  }
  return shorter(best, vertical + horizontal);
}

std::string Renderer::render(const Screen& screen) {
  std::string out;
  const bool full = !known_;
  if (full) {
    // Auto-wrap off, line feed without carriage return, colours reset, the terminal cleared.
    out += "\x1b[?7l\x1b[20l\x1b[0m\x1b[H\x1b[2J";
    cursor_ = {1, 1};
    attr_known_ = false;
    visible_known_ = false;
    shape_known_ = false;
  } else if (screen.clears != clears_) {
    set_attr(out, screen.clear_attr);
    out += "\x1b[2J";
    shown_.fill(Cell{32, screen.clear_attr});
  }
  clears_ = screen.clears;
  const bool visible = screen.cursor_visible;
  if (!visible && (!visible_known_ || cursor_visible_)) {
    out += "\x1b[?25l";
    cursor_visible_ = false;
    visible_known_ = true;
  }

  for (int i = 0; i < screen_rows * screen_cols; ++i) {
    const Cell& cell = screen.cells[static_cast<std::size_t>(i)];
    Cell& shown = shown_[static_cast<std::size_t>(i)];
    if (!full && cell == shown) continue;
    const int row = i / screen_cols + 1, col = i % screen_cols + 1;
    out += move({row, col});
    set_attr(out, cell.attr);
    out += cp437_utf8(cell.ch);
    shown = cell;
    // After column 80 the cursor stays there, or moves past it when the terminal is wider: unknown.
    cursor_ = {row, col == screen_cols ? 0 : col + 1};
  }

  if (visible) {
    const bool block = block_shape(screen);
    if (style_ != CursorStyle::none && (!shape_known_ || block != block_cursor_)) {
      if (style_ == CursorStyle::linux_console)
        out += block ? "\x1b[?6c" : "\x1b[?2c";
      else
        out += block ? "\x1b[1 q" : "\x1b[3 q";
      block_cursor_ = block;
      shape_known_ = true;
    }
    out += move({screen.cursor_row, screen.cursor_col});
    cursor_ = {screen.cursor_row, screen.cursor_col};
    if (!visible_known_ || !cursor_visible_) {
      out += "\x1b[?25h";
      cursor_visible_ = true;
      visible_known_ = true;
    }
  }
  known_ = true;
  return out;
}

}  // namespace console
