#pragma once
// Search and reports: the choice of screen or paper, the search screen with its keys, the three
// listings (all aircraft by name, by manufacturer, by number of engines) with their printed pages,
// and the statistics window that closes every report.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"
#include "ui/context.h"

namespace reports {

// The work arrays of the alphabetical listing: one letter's names, record numbers and sort order.
// They are made once with room for 1001 entries and grow when a letter lists more.
struct SortWork {
  static constexpr int initial_entries = 1001;
  std::vector<std::string> names;
  std::vector<int16_t> record_numbers;
  std::vector<int16_t> order;
  SortWork();
  // Indexes 0..last are usable afterwards, every name empty and every number 0.
  void prepare(int last);
};

// The three reports: all aircraft by name, a manufacturer's, those of a number of engines.
enum class ReportBy { name, manufacturer, engines };

// What the page header and the statistics window say a report is searching: "LISTING ALL",
// "MANUFACTURER " or "ENGINE CLASS ", nothing between reports.
std::string_view search_label(std::optional<ReportBy> by);

// What the search screen, the listings and the statistics share for the whole run.
struct ReportState {
  bool printer_on = false;         // every listed row is printed too
  bool closing_block_due = false;  // the next report's statistics print the closing block
  std::string printer_state_text;  // "OFF" or "ON "
  std::string printer_hint_text;   // the P-key hint on row 2
  std::optional<ReportBy> by;      // the running report; none while the list area is clear
  std::string search_text;         // what the user typed for the running search
  int16_t page_number = 0;
  int16_t rows_on_page = 0;  // 0..50
  int16_t records_searched = 0;
  int16_t records_matched = 0;
  bool stop_requested = false;
  std::string start_time, stop_time;  // "hh:mm:ss"
  SortWork sort_work;
};

inline constexpr int rows_per_page = 50;

// ---- report destination and printer readiness ----
void choose_report_destination(ui::Context& ctx, store::Store& st, ReportState& rs);
int confirm_printer_ready(ui::Context& ctx, ReportState& rs);  // 0 ready, 1 not ready (told)
void switch_printer_on(ui::Context& ctx, ReportState& rs);
// Also ends the print job of a report that is still printing.
void switch_printer_off(ui::Context& ctx, ReportState& rs);
void enter_search_screen(ui::Context& ctx, store::Store& st, ReportState& rs);

// ---- search screen ----
// The printer's state ("OFF" or "ON ") and the P key's hint for row 2, which starts a column further
// right once a report or P has run than on entering the screen.
void set_printer_texts(ReportState& rs, bool entering);
void draw_search_screen(ui::Context& ctx);
void draw_search_keys(ui::Context& ctx, ReportState& rs);
void search_key_loop(ui::Context& ctx, store::Store& st, ReportState& rs);
void clear_list_area(ui::Context& ctx, ReportState& rs);
void clear_prompt_rows(ui::Context& ctx);
void show_listing_options(ui::Context& ctx);
void toggle_printer(ui::Context& ctx, ReportState& rs);

// ---- listings ----
void list_all_alphabetically(ui::Context& ctx, store::Store& st, ReportState& rs);
void search_manufacturer(ui::Context& ctx, store::Store& st, ReportState& rs);
void search_engine_class(ui::Context& ctx, store::Store& st, ReportState& rs);
void scan_letter_indexes(ui::Context& ctx, store::Store& st, ReportState& rs);
// Shows the listed row in the list area unless the report runs without the screen. Returns whether
// the record matched.
bool match_and_list(ui::Context& ctx, store::Store& st, ReportState& rs, int16_t record_number,
                    bool on_screen = true);
void print_report_row(ui::Context& ctx, const store::Store& st, ReportState& rs, int16_t record_number);
void print_page_header(ui::Context& ctx, ReportState& rs);
void print_totals_block(ui::Context& ctx, ReportState& rs);
// The end of a report's paper: the closing totals block when it is due, then the print job is handed
// over.
void finish_printed_report(ui::Context& ctx, ReportState& rs);

// A listing printed without the screen, as "SHEET PAPER" prints it: its pages, a search's form feed
// and the closing totals block, as one print job; the printer is off afterwards. text is the
// manufacturer or the number of engines as typed at the search's prompt.
void print_report(ui::Context& ctx, store::Store& st, ReportState& rs, ReportBy by, std::string_view text);

// The 64-character row a listing shows in the list area.
std::string screen_row_text(int16_t record_number, const store::AircraftRecord& r);
// The printed row of a record: one line that ends before column 80 for every record number.
std::string report_row_text(int16_t record_number, const store::AircraftRecord& r);

// ---- statistics ----
void show_search_statistics(ui::Context& ctx, ReportState& rs);
std::string elapsed_time(std::string_view start, std::string_view stop);  // "hh:mm:ss"
// Row 14 of the statistics window: "Represents ", the share, " of Total".
std::string share_text(int16_t matched, int16_t searched);

}  // namespace reports
