// The search screen: its heading, the key frame, the key loop and the small routines the listings
// use to blank the list area and the prompt rows.
#include <string>

#include "console/console.h"
#include "console/error.h"
#include "reports/reports.h"
#include "ui/ui.h"

namespace reports {
namespace {

void text_at(console::Console& c, int row, int column, std::string_view text) {
  console::move_cursor(c, row, column);
  console::write_text(c, text);
}

void show_printer_state(ui::Context& ctx, const ReportState& rs) {
  console::Console& c = ctx.con;
  const int fg = ctx.params.foreground, bg = ctx.params.background;
  console::set_colours(c, fg, bg);
  text_at(c, 2, 42, rs.printer_hint_text);
  text_at(c, 2, 76, rs.printer_state_text);
  console::set_colours(c, 31, bg);
  console::move_cursor(c, 2, 20);
  console::write_line(c, "\x19");
  console::set_colours(c, fg, bg);
}

// Waits (blocking, no spinning) until a key arrives and takes it.
std::string next_key(console::Console& c) {
  for (;;) {
    std::string key = console::poll_key(c);
    if (!key.empty()) return key;
    console::wait_for_key(c, -1);
  }
}

}  // namespace

void set_printer_texts(ReportState& rs, bool entering) {
  rs.printer_state_text = rs.printer_on ? "ON " : "OFF";
  rs.printer_hint_text =
      std::string(entering ? "" : " ") + (rs.printer_on ? "Press P to Toggle Off" : "Press P to Toggle On ");
}

void draw_search_screen(ui::Context& ctx) {
  console::Console& c = ctx.con;
  console::clear_screen(c);
  text_at(c, 2, 2, " SEARCH RECORDS ");
  text_at(c, 2, 22, " CHOOSE KEY BELOW ");
  text_at(c, 2, 65, " PRINTER ");
  text_at(c, 4, 4, "#   AIRCRAFT");
  text_at(c, 4, 25, "ENGINES");
  text_at(c, 4, 35, "MANUFACTURER   YEAR    SMOH        ");
  console::set_colours(c, ctx.params.foreground, ctx.params.background);
  text_at(c, 5, 1, std::string(79, '\xdc'));
}

void draw_search_keys(ui::Context& ctx, ReportState& rs) {
  console::Console& c = ctx.con;
  ui::draw_frame(c, 1, 1, 3, 79, 0);
  ui::centre_text(c, 24, std::string(75, ' '));
  ui::draw_frame(c, 19, 1, 25, 79, 0);
  ui::centre_text(c, 20, " F1 = LIST ALPHABETICALLY");
  ui::centre_text(c, 21, " F2 = LIST BY MANUFACTURER");
  ui::centre_text(c, 22, " F3 = LIST BY # ENGINES  ");
  ui::centre_text(c, 24, " Press ESCape To Exit ");
  clear_list_area(ctx, rs);
}

void clear_list_area(ui::Context& ctx, ReportState& rs) {
  console::Console& c = ctx.con;
  console::set_colours(c, 7, 0);
  const std::string blanks(80, ' ');
  for (int row = 7; row <= 18; ++row) text_at(c, row, 1, blanks);
  console::move_cursor(c, 7, 1);
  rs.by.reset();
}

void clear_prompt_rows(ui::Context& ctx) {
  console::Console& c = ctx.con;
  const std::string blanks(77, ' ');
  for (int row = 20; row <= 22; ++row) {
    console::move_cursor(c, row, 2);
    console::set_colours(c, ctx.params.foreground, ctx.params.background);
    console::write_text(c, blanks);
  }
}

void show_listing_options(ui::Context& ctx) {
  console::Console& c = ctx.con;
  clear_prompt_rows(ctx);
  text_at(c, 20, 35, " OPTIONS ");
  text_at(c, 21, 10, "Press the SPACE BAR to stop the listing. Press again to start.");
  text_at(c, 22, 10, " After pressing PAUSE (Space Bar) you can ESCape to the menu. ");
  console::set_colours(c, 7, 0);
}

void toggle_printer(ui::Context& ctx, ReportState& rs) {
  rs.printer_on = !rs.printer_on;
  if (rs.printer_on)
    switch_printer_on(ctx, rs);
  else
    switch_printer_off(ctx, rs);
}

void search_key_loop(ui::Context& ctx, store::Store& st, ReportState& rs) {
  console::Console& c = ctx.con;
  const int fg = ctx.params.foreground, bg = ctx.params.background;
  // Entered from the search screen the texts are already set; after a report or P they are refreshed.
  bool refresh = false;
  for (;;) {
    if (refresh) set_printer_texts(rs, false);
    show_printer_state(ctx, rs);
    refresh = true;
    for (;;) {  // waits for a key that does something
      console::set_colours(c, fg, bg);
      text_at(c, 2, 22, " CHOOSE KEY BELOW ");
      console::tone(c, 100, 0.03);
      // The fields from the name to the stall speed start blank for the next report.
      for (std::size_t k = 0; k <= store::field_index(store::Field::stall_tas); ++k)
        st.record.fields[k].clear();
      rs.search_text.clear();
      rs.page_number = 0;
      rs.stop_requested = false;
      rs.rows_on_page = 0;

      const std::string key = next_key(c);
      const int code = static_cast<unsigned char>(key[0]);
      text_at(c, 2, 22, " CHOOSE KEY BELOW ");

      if (code == console::key_code::escape) {
        console::clear_screen(c);
        switch_printer_off(ctx, rs);
        return;
      }
      if (code == console::key_code::f1 || code == console::key_code::f2 || code == console::key_code::f3) {
        try {
          if (code == console::key_code::f1)
            list_all_alphabetically(ctx, st, rs);
          else if (code == console::key_code::f2)
            search_manufacturer(ctx, st, rs);
          else
            search_engine_class(ctx, st, rs);
        } catch (const console::Error& e) {
          // A data file failed under the report: the disk reaction runs on the full screen, then the
          // search screen is drawn afresh and waits for the next key.
          console::set_scroll_window(c, 1, 24);
          // The report is over: what it printed goes out as its job.
          console::printer_end_report(c);
          ui::react_or_rethrow(ctx, e);
          console::set_colours(c, fg, bg);
          draw_search_screen(ctx);
        }
        clear_list_area(ctx, rs);
        clear_prompt_rows(ctx);
        draw_search_keys(ctx, rs);
        break;
      }
      if (code == 'P' || code == 'p') {
        toggle_printer(ctx, rs);
        break;
      }
      console::tone(c, 100, 1);
    }
  }
}

}  // namespace reports
