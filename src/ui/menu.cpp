// The numbered menu selector and its 12-hour clock.
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "ui/ui.h"

namespace ui {

namespace {

constexpr int base_row = 10;  // entry i stands on row base_row + i
constexpr int hint_row = 9;
constexpr int banner_row = 23;
// Rows 11..22 lie between the hint and the banner; a longer list would write over the banner and
// then scroll the screen, so entries past the twelfth are not offered.
constexpr int max_entries = banner_row - base_row - 1;
// The template is width + 5 long and starts at 38 - length / 2; past this width it would start left
// of column 1. Longer entries are cut by the template's text field.
constexpr int max_width = 69;
// The date starts at column 60; anything past column 80 would be moved to row 2.
constexpr std::size_t max_date = 21;

const std::string& hint_text() {
  static const std::string hint = std::string("Use ") + '\x18' + ' ' + '\x19' + " to select " + '\x11' +
                                  '\xC4' + '\xC4' + '\xD9' + " Choose";
  return hint;
}

// Waits for a key while keeping the clock current, without spinning. The wall clock gives whole
// seconds only, so the wait learns when its second turns over (on the back end's monotonic clock)
// and sleeps until just after the next turn; when a wake finds the second not yet turned, it probes
// in short slices until it sees the turn again.
class ClockedWait {
 public:
  explicit ClockedWait(console::Console& c) : c_(c) {}

  std::string next_key() {
    draw_clock(c_);
    shown_ = console::time_of_day(c_);
    for (;;) {
      std::string key = console::poll_key(c_);
      if (!key.empty()) return key;
      const double now = c_.backend->seconds();
      double timeout = probe_seconds;
      if (turn_) {
        const double next_turn = *turn_ + std::floor(now - *turn_) + 1.0;
        timeout = next_turn - now + late_seconds;
      }
      if (console::wait_for_key(c_, timeout)) continue;
      const std::string t = console::time_of_day(c_);
      if (t == shown_) {
        turn_.reset();  // woke before the turn: the phase is lost, find it again
        continue;
      }
      if (!turn_) turn_ = c_.backend->seconds();
      draw_clock(c_);
      shown_ = t;
    }
  }

 private:
  static constexpr double probe_seconds = 0.01;
  static constexpr double late_seconds = 0.01;
  console::Console& c_;
  std::string shown_;
  std::optional<double> turn_;
};

}  // namespace

void draw_clock(console::Console& c) {
  const std::string t = console::time_of_day(c);
  int hour = static_cast<int>(console::text_value(t));
  const char* suffix = hour < 12 ? "AM" : "PM";
  if (hour > 12) hour -= 12;
  console::move_cursor(c, 1, 4);
  console::write_text(c, console::number_text(static_cast<int16_t>(hour)));
  console::write_text(c, t.size() >= 6 ? std::string_view(t).substr(t.size() - 6) : std::string_view(t));
  console::write_line(c, suffix);
}

int menu_select(console::Console& c, const std::vector<std::string>& entries, int count, int foreground,
                int background, std::string_view date) {
  count = std::min({count, static_cast<int>(entries.size()), max_entries});
  // The menu only returns with a choice; without an entry there would be none to make.
  if (count < 1) throw std::invalid_argument("menu_select: no entries");
  console::set_colours(c, foreground, background, background);
  centre_text(c, banner_row, menu_banner);
  console::move_cursor(c, 1, 60);
  console::write_text(c, date.substr(0, max_date));
  centre_text(c, hint_row, hint_text());
  // Keys typed before the menu was shown are not meant for it.
  for (int i = 0; i < 16; ++i) console::poll_key(c);

  int width = 2;
  for (int i = 0; i < count; ++i) width = std::max(width, static_cast<int>(entries[i].size()));
  width = std::min(width, max_width);
  const std::string templ = "##  \\" + std::string(static_cast<std::size_t>(width - 1), ' ') + "\\";
  const int column = static_cast<int>(std::nearbyint(38.0 - static_cast<double>(templ.size()) / 2.0));
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    lines.push_back(console::format_using(templ, {i, entries[static_cast<std::size_t>(i - 1)]}));
    console::move_cursor(c, base_row + i, column);
    console::write_line(c, lines.back());
  }
  ClockedWait wait(c);
  int selection = 1;
  for (;;) {
    console::move_cursor(c, base_row + selection, column);
    console::set_colours(c, background, foreground);
    console::write_line(c, lines[static_cast<std::size_t>(selection - 1)]);
    console::set_colours(c, foreground, background);
    const int highlighted = selection;

    while (selection == highlighted) {
      const std::string key = wait.next_key();
      const int code = static_cast<unsigned char>(key.back());
      if (code == 72) selection = selection - 1 < 1 ? count : selection - 1;
      if (code == 80) selection = selection + 1 > count ? 1 : selection + 1;
      if (key >= "1" && key <= "9") {
        const int n = static_cast<int>(console::text_value(key));
        if (n >= 1 && n <= count) return n;
      }
      if (code == console::key_code::enter) return selection;
      if (code != 72 && code != 80) {
        const int d = code - 48;
        if (d < 1 || d > count) {
          console::beep(c);
          continue;
        }
        selection = d;
      }
    }
    console::move_cursor(c, base_row + highlighted, column);
    console::write_line(c, lines[static_cast<std::size_t>(highlighted - 1)]);
  }
}

}  // namespace ui
