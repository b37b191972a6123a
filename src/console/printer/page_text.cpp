#include "console/printer/page_text.h"

#include <algorithm>

#include "console/text/cp437.h"

namespace console {

void PageText::end_line() {
  if (!line_has_text_) held_ += 'l';
  line_has_text_ = false;
  if (++lines_ == page_lines) {
    held_ += 'p';
    lines_ = 0;
  }
}

// The first character of a line: what was held back is printed after all, then the line begins.
void PageText::start_text(std::string& out) {
  for (char held : held_) {
    if (held == 'p') {
      out += '\f';
      sheet_open_ = false;
    } else {
      if (sheet_open_) out += '\n';
      sheet_open_ = true;
    }
  }
  held_.clear();
  if (sheet_open_) out += '\n';
  sheet_open_ = true;
  line_has_text_ = true;
}

std::string PageText::add(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    switch (ch) {
      case '\r':
        // Every line the printer gets ends in CR LF; the carriage return alone moves no paper.
        break;
      case '\n':
        end_line();
        break;
      case '\f':
        // A sheet that has nothing on it yet is not ejected: the paper already stands at its top.
        if (line_has_text_) end_line();
        if (lines_ > 0) {
          held_ += 'p';
          lines_ = 0;
        }
        break;
      default:
        if (!line_has_text_) start_text(out);
        out += cp437_utf8(static_cast<uint8_t>(ch));
    }
  }
  return out;
}

void PageText::finish() {
  *this = PageText{};
}

std::string page_text(std::string_view bytes) {
  PageText pages;
  return pages.add(bytes);
}

std::optional<PageGrid> page_grid(int width, int height, int dpi_x, int dpi_y) {
  PageGrid grid;
  grid.column = std::min(width / page_columns, dpi_x / 10);
  grid.line = std::min(height / page_lines, dpi_y / 6);
  if (grid.column < 1 || grid.line < 1) return std::nullopt;
  grid.left = (width - page_columns * grid.column) / 2;
  return grid;
}

}  // namespace console
