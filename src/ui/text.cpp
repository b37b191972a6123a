// Centred text and the key waits.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/ui.h"

namespace ui {

void centre_text(console::Console& c, double row, std::string_view text) {
  // Real rows are rounded half to even, as every screen position is.
  const int r = std::clamp(static_cast<int>(std::nearbyint(row)), 1, console::screen_rows);
  // A text of 79 or more characters would start left of column 1: it starts in column 1 instead and
  // is cut to the row, so it never wraps onto the next one.
  text = text.substr(0, console::screen_cols);
  const int length = static_cast<int>(text.size());
  const int column = std::max(static_cast<int>(std::floor((80.0 - length) / 2.0)), 1);
  console::move_cursor(c, r, column);
  console::write_text(c, text);
}

KeyPress wait_key(console::Console& c) {
  for (;;) {
    console::wait_for_key(c, -1);
    std::string key = console::poll_key(c);
    if (key.empty()) continue;
    const int code = static_cast<unsigned char>(key[0]);
    return {std::move(key), code};
  }
}

bool pause_listing(console::Console& c) {
  return wait_key(c).code == console::key_code::escape;
}

}  // namespace ui
