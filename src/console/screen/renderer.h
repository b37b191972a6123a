#pragma once
// The cell screen as ANSI/ECMA-48 output: each render sends only the cells that differ from what the
// terminal was last sent, with the cheapest cursor moves and only the colour parameters that change.
// A screen that the console cleared whole since the last render begins with the terminal's own clear
// (ED 2 in the clear's colours), so that the terminal repaints every cell, and then sends what
// differs from the blanks. The terminal is taken to erase in the current background and attributes,
// as xterm, the Linux console, tmux and libvterm do.
// The renderer assumes auto-wrap is off (DECAWM reset), so a glyph in column 80 leaves the cursor
// there and the bottom-right cell can be written without scrolling; a full repaint resets it itself.
#include <array>
#include <string>

#include "console/console.h"

namespace console {

// How the terminal shapes its cursor.
enum class CursorStyle {
  decscusr,       // ESC [ n SP q (xterm, tmux, rxvt, most emulators)
  linux_console,  // ESC [ ? n c
  none,           // no shaping
};

class Renderer {
 public:
  explicit Renderer(CursorStyle style = CursorStyle::decscusr) : style_(style) {}

  // The bytes that bring the terminal from what it shows to `screen`. Empty when nothing changed.
  std::string render(const Screen& screen);
  // Forget what the terminal shows: the next render clears it and sends every cell.
  void invalidate() { known_ = false; }

  // The SGR sequence of a cell attribute, all parameters (for a terminal in an unknown state).
  static std::string full_sgr(uint8_t attr);
  // The ANSI foreground (30..37, 90..97) and background (40..47) codes of a PC attribute.
  static int ansi_foreground(uint8_t attr);
  static int ansi_background(uint8_t attr);

 private:
  struct Pos {
    int row = 0, col = 0;  // 0 = unknown (a known row with an unknown column is possible)
  };
  std::string move(Pos to) const;
  std::string forward(int row, int from_col, int to_col) const;
  void set_attr(std::string& out, uint8_t attr);

  CursorStyle style_;
  bool known_ = false;   // shown_ and the terminal state below are valid
  unsigned clears_ = 0;  // the screen's count of whole-screen clears at the last render
  std::array<Cell, screen_rows * screen_cols> shown_{};
  Pos cursor_;
  // What the terminal was last told; each part valid only while its *_known_ flag is set.
  uint8_t attr_ = 7;
  bool attr_known_ = false;
  bool cursor_visible_ = false;
  bool visible_known_ = false;
  bool block_cursor_ = false;
  bool shape_known_ = false;
};

}  // namespace console
