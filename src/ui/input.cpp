// Single-line keyboard input, record-number answers and the allowed-key wait.
#include <algorithm>
#include <string>
#include <utility>

#include "console/text/ascii.h"
#include "ui/ui.h"

namespace ui {

namespace {

constexpr char marker = '\x10';

// Moves the cursor n columns left on its row. Column 1 is as far as it goes: the marker can stand
// in column 1 only after the entry ran off the end of a row.
void step_left(console::Console& c, int n) {
  console::move_cursor(c, console::cursor_row(c), std::max(console::cursor_column(c) - n, 1));
}

void write_marker(console::Console& c, const Parameters& p) {
  console::set_colours(c, p.foreground + 16, p.background);
  console::write_text(c, std::string_view(&marker, 1));
  console::set_colours(c, p.foreground, p.background);
}

}  // namespace

std::string read_line(Context& ctx) {
  console::Console& c = ctx.con;
  const Parameters& p = ctx.params;
  console::set_colours(c, p.foreground, p.background);
  std::string text;
  const int start_row = console::cursor_row(c);
  const int start_column = console::cursor_column(c);
  write_marker(c, p);
  for (;;) {
    const int code = wait_key(c).code;
    if (code == console::key_code::escape) {
      if (text.empty()) {
        step_left(c, 1);
        console::write_text(c, "  ");
        return text;
      }
      console::move_cursor(c, start_row, start_column);
      console::write_text(c, std::string(text.size() + 1, ' '));
      console::move_cursor(c, start_row, start_column);
      text.clear();
      write_marker(c, p);
    } else if (code == console::key_code::backspace) {
      if (text.empty()) {
        console::beep(c);
        continue;
      }
      text.pop_back();
      step_left(c, 2);
      console::write_text(c, "  ");
      step_left(c, 2);
      write_marker(c, p);
    } else if (code == console::key_code::enter) {
      step_left(c, 1);
      console::write_text(c, " ");
      return text;
    } else if (code >= 32 && code <= 126) {
      if (console::cursor_column(c) != 1) step_left(c, 1);
      const char ch = static_cast<char>(code);
      console::write_text(c, std::string_view(&ch, 1));
      text.push_back(ch);
      write_marker(c, p);
    } else {
      console::beep(c);
    }
  }
}

NumberCheck check_number(std::string_view text) {
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return {};
  }
  int n = 0;
  for (const char ch : text.substr(0, 4)) n = n * 10 + (ch - '0');
  return {true, static_cast<int16_t>(n)};
}

RecordNumberAnswer read_record_number(Context& ctx) {
  for (;;) {
    std::string answer = read_line(ctx);
    if (answer.empty()) return {};
    const NumberCheck check = check_number(answer);
    if (check.valid) return {std::move(answer), check.number};
    // The rejected answer stays on the screen; the next entry starts after it.
    console::beep(ctx.con);
  }
}

char wait_allowed_key(console::Console& c, std::string_view allowed) {
  for (;;) {
    const KeyPress k = wait_key(c);
    if (k.key.size() != 1) continue;  // extended keys give no character here
    const char ch = console::ascii_upper(k.key[0]);
    if (allowed.empty() || allowed.find(ch) != std::string_view::npos) return ch;
  }
}

}  // namespace ui
