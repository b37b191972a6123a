// The screen, keyboard, clock and program services of the console.
#include "console/console.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "console/files/dos_files.h"
#include "console/files/host_io.h"

namespace console {

namespace {

// A working program shows its screen about this often; every wait shows it at once.
constexpr double present_interval = 1.0 / 60.0;

void present_now(Console& c) {
  c.backend->present(c.screen);
  c.last_present = c.backend->seconds();
  c.dirty = false;
}

void present_if_due(Console& c) {
  if (!c.dirty) return;
  double now = c.backend->seconds();
  if (c.last_present < 0 || now - c.last_present >= present_interval) present_now(c);
}

void blank_row(Console& c, int row) {
  Cell* first = &c.screen.at(row, 1);
  std::fill(first, first + screen_cols, Cell{32, current_attribute(c)});
}

// Rows scroll_top..scroll_bottom move up one; the new bottom row is blank in the current colours.
// The window spans whole rows, so its cells are one run of the screen.
void scroll_window_up(Console& c) {
  Cell* top = &c.screen.at(c.scroll_top, 1);
  std::copy(top + screen_cols, top + (c.scroll_bottom - c.scroll_top + 1) * screen_cols, top);
  blank_row(c, c.scroll_bottom);
  c.dirty = true;
}

// The line end: column 1 of the next row. Only the window's bottom row scrolls; a row outside the
// window just moves down, and row 25 outside the window stays where it is.
void line_end(Console& c) {
  c.wrap_pending = false;
  Screen& s = c.screen;
  if (s.cursor_row == c.scroll_bottom)
    scroll_window_up(c);
  else if (s.cursor_row < screen_rows)
    ++s.cursor_row;
  s.cursor_col = 1;
  c.dirty = true;
}

void put_char(Console& c, uint8_t ch) {
  if (ch == 7) {
    beep(c);
    return;
  }
  if (c.wrap_pending) line_end(c);
  Screen& s = c.screen;
  s.at(s.cursor_row, s.cursor_col) = Cell{ch, current_attribute(c)};
  c.dirty = true;
  if (s.cursor_col == screen_cols)
    c.wrap_pending = true;
  else
    ++s.cursor_col;
}

// The column the next character goes to, 81 while a wrap is pending.
int next_column(const Console& c) {
  return c.wrap_pending ? screen_cols + 1 : c.screen.cursor_col;
}

}  // namespace

uint8_t current_attribute(const Console& c) {
  int fg = c.foreground, bg = c.background & 7;
  return static_cast<uint8_t>(bg * 16 + (fg & 15) + ((fg & 16) ? 128 : 0));
}

// ---- flushing and waiting ----

void flush(Console& c) {
  if (c.dirty) present_now(c);
}

bool key_waiting(Console& c) {
  c.backend->wait_input(c.keys, 0);
  present_if_due(c);
  return !c.keys.empty();
}

bool wait_for_key(Console& c, double timeout_seconds) {
  flush(c);
  if (!c.keys.empty()) return true;
  return c.backend->wait_input(c.keys, timeout_seconds);
}

double ticks(Console& c) {
  return c.backend->seconds() * ticks_per_second;
}

void idle_ticks(Console& c, double n) {
  flush(c);
  if (n > 0) c.backend->idle(c.keys, n / ticks_per_second);
}

// ---- screen and cursor ----

void clear_screen(Console& c) {
  // A picture composed and cleared again without a wait between is still shown once.
  flush(c);
  for (int row = c.scroll_top; row <= c.scroll_bottom; ++row) blank_row(c, row);
  blank_row(c, screen_rows);
  if (c.scroll_top == 1 && c.scroll_bottom >= screen_rows - 1) {
    ++c.screen.clears;
    c.screen.clear_attr = current_attribute(c);
  }
  c.screen.cursor_row = c.scroll_top;
  c.screen.cursor_col = 1;
  c.wrap_pending = false;
  c.dirty = true;
}

void move_cursor(Console& c, int row, int column) {
  c.screen.cursor_row = std::clamp(row, 1, screen_rows);
  c.screen.cursor_col = std::clamp(column, 1, screen_cols);
  c.wrap_pending = false;
  c.dirty = true;
}

void set_cursor(Console& c, std::optional<int> visible, std::optional<int> start, std::optional<int> stop) {
  Screen& s = c.screen;
  if (visible) s.cursor_visible = *visible != 0;
  if (start) s.cursor_start = std::clamp(*start, 0, 31);
  if (stop)
    s.cursor_stop = std::clamp(*stop, 0, 31);
  else if (start)
    s.cursor_stop = s.cursor_start;
  c.dirty = true;
}

void set_colours(Console& c, int foreground, int background) {
  c.foreground = foreground & 31;
  c.background = background & 7;
}

void set_colours(Console& c, int foreground, int background, int border) {
  set_colours(c, foreground, background);
  c.screen.border = border & 15;
  c.dirty = true;
}

int cursor_row(const Console& c) {
  return c.screen.cursor_row;
}
int cursor_column(const Console& c) {
  return c.screen.cursor_col;
}

int read_cell(const Console& c, int row, int column) {
  if (row < 1 || row > screen_rows || column < 1 || column > screen_cols) return 0;
  return c.screen.at(row, column).ch;
}

void set_scroll_window(Console& c, int top, int bottom) {
  top = std::clamp(top, 1, screen_rows);
  bottom = std::clamp(bottom, top, screen_rows);
  c.scroll_top = top;
  c.scroll_bottom = bottom;
  c.screen.cursor_row = top;
  c.screen.cursor_col = 1;
  c.wrap_pending = false;
  c.dirty = true;
}

// Like the PC text buffer, a text running past column 80 goes on in the next row's cells, but
// nothing lands outside the 2000 cells.
void write_cells(Console& c, std::string_view text, int row, int column, uint8_t attribute, int /*page*/,
                 int /*no_retrace_wait*/) {
  long index = static_cast<long>(row - 1) * screen_cols + (column - 1);
  const long size = static_cast<long>(c.screen.cells.size());
  for (unsigned char ch : text) {
    if (index >= size) break;
    if (index >= 0) c.screen.cells[static_cast<std::size_t>(index)] = Cell{ch, attribute};
    ++index;
  }
  if (!text.empty()) c.dirty = true;
}

// ---- text output ----

void write_text(Console& c, std::string_view text) {
  if (text.empty()) return;
  int col = next_column(c);
  // A text that does not fit the rest of the row starts on the next row, unless the row is still empty.
  if (col > 1 && static_cast<int>(text.size()) > screen_cols + 1 - col) line_end(c);
  // Character by character in effect, but the characters between two bells that land in one row
  // are stored as one run.
  const uint8_t attribute = current_attribute(c);
  Screen& s = c.screen;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == 7) {
      beep(c);
      ++at;
      continue;
    }
    if (c.wrap_pending) line_end(c);
    const std::size_t room = static_cast<std::size_t>(screen_cols + 1 - s.cursor_col);
    std::size_t end = std::min(text.size(), at + room);
    end = std::min(end, text.find('\a', at));
    Cell* cell = &s.at(s.cursor_row, s.cursor_col);
    for (std::size_t k = at; k < end; ++k) *cell++ = Cell{static_cast<uint8_t>(text[k]), attribute};
    c.dirty = true;
    s.cursor_col += static_cast<int>(end - at - 1);
    if (s.cursor_col == screen_cols)
      c.wrap_pending = true;
    else
      ++s.cursor_col;
    at = end;
  }
}

void write_line(Console& c, std::string_view text) {
  write_text(c, text);
  line_end(c);
}

void write_number(Console& c, int16_t n) {
  write_text(c, number_text(n) + " ");
}
void write_number(Console& c, float n) {
  write_text(c, number_text(n) + " ");
}
void write_number_line(Console& c, int16_t n) {
  write_line(c, number_text(n) + " ");
}
void write_number_line(Console& c, float n) {
  write_line(c, number_text(n) + " ");
}

void tab_to(Console& c, int column) {
  column = std::clamp(column, 1, screen_cols);
  int col = next_column(c);
  if (col > column) {
    line_end(c);
    col = 1;
  }
  for (; col < column; ++col) put_char(c, ' ');
}

void write_spaces(Console& c, int n) {
  if (n > 0) write_text(c, std::string(static_cast<std::size_t>(n), ' '));
}

// ---- keyboard ----

std::string poll_key(Console& c) {
  c.backend->wait_input(c.keys, 0);
  present_if_due(c);
  if (c.keys.empty()) return "";
  RawKey k = c.keys.front();
  c.keys.pop_front();
  if (k.ascii == 0 && k.scan >= scan::f1 && k.scan <= scan::f9) {
    const std::string& assigned = c.function_keys[k.scan - scan::f1];
    if (!assigned.empty()) return assigned;
  }
  if (k.ascii != 0) return std::string(1, static_cast<char>(k.ascii));
  return std::string{'\0', static_cast<char>(k.scan)};
}

void set_function_key(Console& c, int number, std::string_view text) {
  if (number >= 1 && number <= static_cast<int>(c.function_keys.size()))
    c.function_keys[static_cast<std::size_t>(number - 1)] = std::string(text);
}

void hide_key_line(Console& c) {
  c.key_line_hidden = true;
}

uint8_t keyboard_flags(Console& c) {
  return c.backend->lock_flags();
}

// ---- bell and clock ----

void beep(Console& c) {
  flush(c);
  c.backend->bell();
}

std::string today(Console& c) {
  std::tm t = c.backend->local_time();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                (t.tm_year + 1900) % 10000);
  return buf;
}

std::string time_of_day(Console& c) {
  std::tm t = c.backend->local_time();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
  return buf;
}

// One second of waiting is 18 ticks, slightly under a real second, as on the PC.
void wait_seconds(Console& c, int n) {
  if (n > 0) idle_ticks(c, 18.0 * n);
}

// Counting to 1000 took about 0.3 s on the machines of the time.
void count_pause(Console& c, int n) {
  flush(c);
  if (n > 0) c.backend->idle(c.keys, n * 0.0003);
}

// ---- the pace of a screen listing ----

double listing_rate(std::optional<std::string_view> value) {
  if (!value || value->empty()) return default_listing_rate;
  double rate = 0;
  const char* end = value->data() + value->size();
  const auto [at, ec] = std::from_chars(value->data(), end, rate);
  if (ec != std::errc{} || at != end || !std::isfinite(rate) || rate < 0) return default_listing_rate;
  return rate;
}

// ---- programs ----

void run_program(Console& c, std::string_view dos_path) {
  std::string host = map_path(dos_path);
  HostStat st;
  if (host_io().stat(host, st) != 0 || st.type == HostFileType::directory) report_error(err::file_not_found);
  flush(c);
  int e = c.backend->exec_program(host);
  // The file exists but cannot be run (no permission, not a program): still "file not found".
  report_error(e == ENOTDIR ? err::path_not_found : err::file_not_found);
}

}  // namespace console
