#include "shell/calendar.h"

#include <array>
#include <cmath>

#include "console/console.h"

namespace shell {

namespace {

constexpr std::array<std::string_view, 12> month_names{"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                       "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                       "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
// February is filled in by each check.
constexpr std::array<int, 12> month_days{31, 0, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The value of a part of the date text, rounded the way a real becomes an integer.
int part_value(std::string_view text) {
  return static_cast<int>(std::nearbyint(console::text_value(text)));
}

}  // namespace

bool apply_date(std::string_view today, std::string& date_text) {
  if (today.size() < 10) return false;
  const int month = part_value(today.substr(0, 2));
  const int day = part_value(today.substr(3, 2));
  const int year2 = part_value(today.substr(today.size() - 2));
  const int year4 = part_value(today.substr(today.size() - 4));
  if (month < 1 || month > 12 || day < 1) return false;

  // 1910..1999 follow the old two-digit rules exactly; every other year reads with its four digits
  // and the full calendar's leap rule, so 2000 and 2024 have a 29 February and 2100 has none.
  const bool old_century = year4 >= 1910 && year4 <= 1999;
  bool leap;
  if (old_century) {
    if (year2 == 0) return false;
    leap = year2 % 4 == 0;
  } else {
    leap = (year4 % 4 == 0 && year4 % 100 != 0) || year4 % 400 == 0;
  }
  auto days = month_days;
  days[1] = leap ? 29 : 28;
  if (day > days[month - 1]) return false;

  std::string text(month_names[month - 1]);
  text += ' ';
  text += console::number_text(static_cast<int16_t>(day));
  if (old_century) {
    text += ", 19" + std::to_string(year2);
  } else {
    text += ", " + std::to_string(year4);
  }
  date_text = std::move(text);
  return true;
}

void update_date_text(ui::Context& ctx) {
  apply_date(console::today(ctx.con), ctx.date_text);
}

}  // namespace shell
