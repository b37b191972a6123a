// The " Sorting Information " window that closes every report, and the elapsed time it shows.
#include <cmath>
#include <string>

#include "console/console.h"
#include "reports/reports.h"
#include "ui/ui.h"

namespace reports {
namespace {

double value_of(std::string_view text, std::size_t from) {
  return from < text.size() ? console::text_value(text.substr(from)) : 0.0;
}

double last_two(std::string_view text) {
  return console::text_value(text.size() > 2 ? text.substr(text.size() - 2) : text);
}

}  // namespace

std::string elapsed_time(std::string_view start, std::string_view stop) {
  int s = static_cast<int>(last_two(stop) - last_two(start));
  int m = static_cast<int>(value_of(stop, 3) - value_of(start, 3));
  int h = static_cast<int>(value_of(stop, 0) - value_of(start, 0));
  if (s < 0) {
    s += 60;
    --m;
  }
  if (m < 0) {
    m += 60;
    --h;
  }
  if (h < 0) h += 24;
  const auto two = [](int v) {
    std::string t = std::to_string(v % 100);
    return t.size() < 2 ? "0" + t : t;
  };
  return two(h) + ":" + two(m) + ":" + two(s);
}

std::string share_text(int16_t matched, int16_t searched) {
  // Nothing examined (an empty data base, or a search stopped before its first record): there is no
  // share to give, so the row says so instead of dividing by zero.
  if (searched == 0) return "No records were searched";
  // The quotient is rounded to single precision first; times 100 it is exact in double precision, and
  // nearbyint rounds it half to even under the default rounding mode.
  const float q = static_cast<float>(matched) / static_cast<float>(searched);
  const double p = std::nearbyint(static_cast<double>(q) * 100.0);
  if (p < 1) return "Represents less than 1% of Total";
  return "Represents " + console::number_text(static_cast<int16_t>(p)) + " % of Total";
}

void finish_printed_report(ui::Context& ctx, ReportState& rs) {
  if (rs.closing_block_due) {
    rs.closing_block_due = false;
    print_totals_block(ctx, rs);
  }
  // The paper is complete while the window is still up: the job goes to the spooler now.
  if (rs.printer_on) console::printer_end_report(ctx.con);
}

void show_search_statistics(ui::Context& ctx, ReportState& rs) {
  console::Console& c = ctx.con;
  const int fg = ctx.params.foreground, bg = ctx.params.background;
  const std::string elapsed = elapsed_time(rs.start_time, rs.stop_time);
  ui::draw_window(c, 9, 20, 15, 60, 1, fg, bg, -1, 15, fg, " Sorting Information ", 0, 0);
  console::set_colours(c, fg, bg);

  // The lines run over the window's right border when the search text is long; one that would reach
  // past column 80 is cut there, so it cannot wrap onto the row below.
  std::string searching = "Searching " + std::string(search_label(rs.by)) + " " + rs.search_text;
  searching = searching.substr(0, console::screen_cols - 27 + 1);
  console::move_cursor(c, 10, 27);
  console::write_text(c, searching);
  console::move_cursor(c, 11, 27);
  console::write_text(c, "Elapsed Time = " + elapsed);
  console::move_cursor(c, 12, 27);
  console::write_text(c, "Matched Records = ");
  console::write_number_line(c, rs.records_matched);
  console::move_cursor(c, 13, 27);
  console::write_text(c, "Total Searched  = ");
  console::write_number(c, rs.records_searched);

  ui::centre_text(c, 14, share_text(rs.records_matched, rs.records_searched));

  finish_printed_report(ctx, rs);
  ui::centre_text(c, 16, "[ Any Key to Continue ]");
  ui::wait_key(c);
  rs.records_searched = 0;
  rs.records_matched = 0;
  if (rs.printer_on) switch_printer_off(ctx, rs);
}

}  // namespace reports
