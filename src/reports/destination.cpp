// The report choice (screen only or sheet paper) and the two printer checks.
#include <string>
#include <string_view>

#include "console/console.h"
#include "reports/reports.h"
#include "ui/ui.h"

namespace reports {

SortWork::SortWork()
    : names(initial_entries), record_numbers(initial_entries, 0), order(initial_entries, 0) {}

void SortWork::prepare(int last) {
  const std::size_t size = static_cast<std::size_t>(last < 0 ? 0 : last) + 1;
  // Only grows: the arrays keep the largest size any letter needed, so a big letter is paid for once.
  if (names.size() < size) {
    names.resize(size);
    record_numbers.resize(size);
    order.resize(size);
  }
  for (std::size_t i = 0; i < size; ++i) {
    names[i].clear();
    record_numbers[i] = 0;
    order[i] = 0;
  }
}

void choose_report_destination(ui::Context& ctx, store::Store& st, ReportState& rs) {
  console::Console& c = ctx.con;
  const int fg = ctx.params.foreground, bg = ctx.params.background;
  for (;;) {
    ui::draw_window(c, 8, 10, 16, 70, 2, fg, bg, -1, -1, fg, " Report Choice ", 0, 0);
    console::set_colours(c, fg, bg);
    ui::centre_text(c, 1, "SEARCH SCREEN REPORT PREPARATION");
    const int choice =
        ui::menu_select(c, {"SCREEN ONLY", "SHEET PAPER", "MAIN MENU"}, 3, fg, bg, ctx.date_text);
    if (choice == 1) {
      rs.printer_on = false;
      enter_search_screen(ctx, st, rs);
      return;
    }
    if (choice == 2) {
      // Not ready: the window is drawn again over the present picture.
      if (confirm_printer_ready(ctx, rs) == 1) continue;
      rs.closing_block_due = true;
      rs.printer_on = true;
      enter_search_screen(ctx, st, rs);
      return;
    }
    return;
  }
}

namespace {

// The two printer checks differ only in their tone, where their blinking message stands and for how
// long; both erase it again with blanks.
bool printer_ready_or_notice(ui::Context& ctx, ReportState& rs, int hz, double ticks, int row,
                             std::string_view message, int seconds, int blanks) {
  console::Console& c = ctx.con;
  if (console::printer_ready(c, 1)) {
    rs.printer_on = true;
    return true;
  }
  const int fg = ctx.params.foreground, bg = ctx.params.background;
  console::tone(c, hz, ticks);
  console::set_colours(c, fg + 16, bg);
  ui::centre_text(c, row, message);
  console::set_colours(c, fg, bg);
  console::wait_seconds(c, seconds);
  ui::centre_text(c, row, std::string(static_cast<std::size_t>(blanks), ' '));
  return false;
}

}  // namespace

int confirm_printer_ready(ui::Context& ctx, ReportState& rs) {
  return printer_ready_or_notice(ctx, rs, 100, 1, 18, "  Printer is not ready  ", 1, 30) ? 0 : 1;
}

void switch_printer_on(ui::Context& ctx, ReportState& rs) {
  if (!printer_ready_or_notice(ctx, rs, 500, 2, 12, "Your Printer is not ready", 2, 40))
    rs.printer_on = false;
}

void switch_printer_off(ui::Context& ctx, ReportState& rs) {
  if (rs.printer_on) console::printer_end_report(ctx.con);
  rs.printer_on = false;
  rs.closing_block_due = false;
}

void enter_search_screen(ui::Context& ctx, store::Store& st, ReportState& rs) {
  console::Console& c = ctx.con;
  console::set_colours(c, ctx.params.foreground, ctx.params.background);
  console::clear_screen(c);
  set_printer_texts(rs, true);
  draw_search_screen(ctx);
  draw_search_keys(ctx, rs);
  search_key_loop(ctx, st, rs);
}

}  // namespace reports
