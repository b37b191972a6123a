// The listing engine: the alphabetical listing, the manufacturer and engine searches, and the
// printed pages (header, rows, totals block) that go with them while the printer is on.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/error.h"
#include "reports/reports.h"
#include "ui/ui.h"

namespace reports {
namespace {

constexpr int printer_width = 80;
// A printer line that reaches column 80 is ended by the printer itself, so a line end asked for after
// it would give an extra empty line and lengthen the page: every line the reports build stops at 79.
constexpr int longest_printed_line = printer_width - 1;

// Field k (1-based) of a record, padded or cut to its stored width.
std::string field(const store::AircraftRecord& r, int k) {
  const auto width = static_cast<std::size_t>(store::field_widths[static_cast<std::size_t>(k - 1)]);
  std::string text = r.fields[static_cast<std::size_t>(k - 1)].substr(0, width);
  text.resize(width, ' ');
  return text;
}

// The same, appended to a row being built.
void append_field(std::string& row, const store::AircraftRecord& r, int k) {
  const auto width = static_cast<std::size_t>(store::field_widths[static_cast<std::size_t>(k - 1)]);
  const std::string& text = r.fields[static_cast<std::size_t>(k - 1)];
  const std::size_t kept = std::min(width, text.size());
  row.append(text, 0, kept);
  row.append(width - kept, ' ');
}

std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return out;
}

// Text placed so that it starts in the given column of a line being built.
void place(std::string& line, int column, std::string_view text) {
  const auto at = static_cast<std::size_t>(column - 1);
  if (line.size() < at) line.resize(at, ' ');
  line.replace(at, std::min(text.size(), line.size() - at), text);
}

// The key check between two records: any key pauses; Escape as the key after it stops the report.
void check_for_pause(console::Console& c, ReportState& rs) {
  if (console::poll_key(c).empty()) return;
  if (ui::pause_listing(c)) rs.stop_requested = 1;
}

// The rows a listing shows at once: 7..17, the line end after each row in 18 scrolling it up. The
// first screenful comes at once.
constexpr int screenful = 11;

// The pace of a listing on the screen alone, so that a person can follow it and stop it: after the
// first screenful a row every interval, on a schedule, so that the work between two rows does not
// slow it. With the printer on the printer sets the pace; the program adds no waits.
struct Pace {
  double interval = 0;  // seconds from one row to the next; 0: no pacing
  int rows_shown = 0;
  double next_due = 0;  // the back end's seconds when the next row may come
};

Pace listing_pace(const console::Console& c, const ReportState& rs, bool on_screen) {
  Pace p;
  if (on_screen && rs.printer_on == 0 && c.listing_rate > 0) p.interval = 1 / c.listing_rate;
  return p;
}

// After a row has been shown: waits until the next may come, on the keyboard, so that a key ends
// the wait at once (the key check after it then pauses the listing at the row shown).
void row_shown(console::Console& c, Pace& p) {
  if (p.interval <= 0 || ++p.rows_shown < screenful) return;
  const double now = c.backend->seconds();
  // The schedule starts with the last row of the first screenful, and again after a pause or a row
  // that came late, so that the rows after it do not come at once to catch up.
  if (p.rows_shown == screenful || now - p.next_due > p.interval) p.next_due = now;
  p.next_due += p.interval;
  console::wait_for_key(c, p.next_due - now);
}

// A letter index may list a number that has no record (or, damaged, one outside the record range):
// such an entry is left out of every report, neither shown nor counted.
bool load_listed(store::ActionFiles& files, store::Store& st, int16_t r) {
  return r >= store::first_record_number && r <= store::last_record_number &&
         store::load_record(files, st, r);
}

void show_row(console::Console& c, int16_t record_number, const store::AircraftRecord& r) {
  console::set_colours(c, 7, 0);
  console::write_line(c, screen_row_text(record_number, r));
}

}  // namespace

std::string screen_row_text(int16_t record_number, const store::AircraftRecord& r) {
  std::string row = console::format_using("#####", {static_cast<int>(record_number)});
  row.reserve(80);
  row += ' ';
  append_field(row, r, 1);
  row += ' ';
  append_field(row, r, 2);
  row.append(5, ' ');
  append_field(row, r, 7);
  row.append(2, ' ');
  append_field(row, r, 8);
  row.append(4, ' ');
  append_field(row, r, 6);
  return row;
}

std::string report_row_text(int16_t record_number, const store::AircraftRecord& r) {
  // The record number is right-aligned in columns 1..4 (every number up to 9999 fits) and the fields
  // follow one column further right than under the column heads, so all rows keep one column grid.
  std::string row = console::format_using("####", {static_cast<int>(record_number)});
  place(row, 6, field(r, 1));
  place(row, 27, field(r, 7));
  place(row, 43, field(r, 8));
  place(row, 49, field(r, 2));
  place(row, 57, field(r, 15));
  place(row, 66, field(r, 6));
  place(row, 71, field(r, 5));
  return row;
}

void print_page_header(ui::Context& ctx, ReportState& rs) {
  console::Console& c = ctx.con;

  // Line 1. A long search text first gives up blanks of the gap before "Page", then characters of
  // its own, so that the page number always stays on the line.
  const std::string front = "   " + console::today(c) + "   Searching  " + rs.search_label + " ";
  const std::string page = "Page" + console::number_text(rs.page_number) + " ";
  std::string text = rs.search_text;
  int gap = 20;
  const auto length = [&] { return static_cast<int>(front.size() + text.size() + page.size()) + gap; };
  if (length() > longest_printed_line) gap = std::max(1, gap - (length() - longest_printed_line));
  if (length() > longest_printed_line)
    text.resize(text.size() - static_cast<std::size_t>(length() - longest_printed_line));
  console::printer_write_line(c, front + text + std::string(static_cast<std::size_t>(gap), ' ') + page);

  console::printer_write_line(c);

  // Line 3: the title, centred, cut to what one printer line holds.
  std::string title = "AIRCRAFT List for " + ctx.params.owner_name;
  if (static_cast<int>(title.size()) > longest_printed_line)
    title.resize(static_cast<std::size_t>(longest_printed_line));
  const int column = std::max(1, (printer_width - static_cast<int>(title.size())) / 2);
  console::printer_write_line(c, std::string(static_cast<std::size_t>(column - 1), ' ') + title);

  // A rule of 80 underscores is ended by the printer at column 80; it needs no line end of its own.
  const std::string rule(printer_width, '_');
  console::printer_write_text(c, rule);
  console::printer_write_line(c);

  std::string heads;
  place(heads, 1, "Record #");
  place(heads, 10, "AIRCRAFT");
  place(heads, 26, "Mfgr");
  place(heads, 40, "Year");
  place(heads, 46, "Engines");
  place(heads, 56, "Ceiling");
  place(heads, 64, "SMOH");
  place(heads, 69, "TOTAL");
  console::printer_write_line(c, heads);

  console::printer_write_text(c, rule);
  console::printer_write_line(c);
}

void print_totals_block(ui::Context& ctx, ReportState& rs) {
  console::Console& c = ctx.con;
  const std::string rule(printer_width, '_');
  const std::string totals = "Matches Total = " + console::number_text(rs.records_matched) +
                             "   |   Total Searched " + console::number_text(rs.records_searched);
  const int column = std::max(1, (printer_width - static_cast<int>(totals.size())) / 2);
  console::printer_write_text(c, rule);
  console::printer_write_line(c, std::string(static_cast<std::size_t>(column - 1), ' ') + totals);
  console::printer_write_text(c, rule);
  for (int k = 0; k < 5; ++k) console::printer_write_line(c);
  rs.rows_on_page = 0;
}

void print_report_row(ui::Context& ctx, const store::Store& st, ReportState& rs, int16_t record_number) {
  if (rs.printer_on == 0) return;
  if (rs.rows_on_page == 0) {
    ++rs.page_number;
    print_page_header(ctx, rs);
  }
  console::printer_write_line(ctx.con, report_row_text(record_number, st.record));
  ++rs.rows_on_page;
  if (rs.rows_on_page >= rows_per_page) print_totals_block(ctx, rs);
}

namespace {

// The title of the running report's print job.
std::string report_title(const ReportState& rs) {
  if (rs.search_label == "LISTING ALL") return "ALL AIRCRAFT";
  if (rs.search_mode == 2) return "MANUFACTURER " + rs.search_text;
  return "ENGINES " + rs.search_text.substr(0, 1);
}

void begin_report(console::Console& c, ReportState& rs) {
  rs.stop_requested = 0;
  rs.records_searched = 0;
  rs.records_matched = 0;
  rs.start_time = console::time_of_day(c);
  if (rs.printer_on == 1) console::printer_begin_report(c, report_title(rs));
}

// The alphabetical listing's walk: every record of A.IDX to Z.IDX, by name within each letter, counted
// and printed; on the screen each is shown too, and a key pauses the walk.
void walk_alphabetically(ui::Context& ctx, store::Store& st, ReportState& rs, bool on_screen) {
  console::Console& c = ctx.con;
  begin_report(c, rs);

  // The report is one action: its files stay open from the first letter to the statistics window.
  store::ActionFiles files(ui::aircraft_directory(ctx));
  SortWork& w = rs.sort_work;
  Pace pace = listing_pace(c, rs, on_screen);
  for (int letter = 'A'; letter <= 'Z' && rs.stop_requested == 0; ++letter) {
    if (on_screen) console::set_scroll_window(c, 7, 18);
    const int n = files.letter_last_entry(static_cast<uint8_t>(letter));
    if (n < 2) continue;
    // Position 1 holds 0, the index of the empty name, so it stays first and the letter's records
    // take positions 2..last.
    w.prepare(n + 2);
    int last = 1;
    for (int i = 2; i <= n; ++i) {
      const int16_t r = files.letter_entry(static_cast<uint8_t>(letter), i);
      if (!load_listed(files, st, r)) continue;
      ++last;
      w.names[static_cast<std::size_t>(last)] = st.record.fields[0];
      w.record_numbers[static_cast<std::size_t>(last)] = r;
      w.order[static_cast<std::size_t>(last)] = static_cast<int16_t>(last);
    }
    ui::sort_index_by_name(w.names, w.order, last, 0);

    for (int i = 2; i <= last; ++i) {
      const int16_t r = w.record_numbers[static_cast<std::size_t>(w.order[static_cast<std::size_t>(i)])];
      // Read again: a record another copy changed since the first pass shows as it is now.
      if (!load_listed(files, st, r)) continue;
      ++rs.records_searched;
      ++rs.records_matched;
      if (on_screen) {
        console::move_cursor(c, 18, 1);
        console::set_colours(c, 7, 0);
      }
      print_report_row(ctx, st, rs, r);
      if (!on_screen) continue;
      show_row(c, r, st.record);
      row_shown(c, pace);
      check_for_pause(c, rs);
      if (rs.stop_requested == 1) break;
    }
  }
  files.close();
}

// The searches' walk: every record of A.IDX to Z.IDX in index order, tested, and listed when it
// matches; a search's paper ends with a form feed.
void walk_letter_indexes(ui::Context& ctx, store::Store& st, ReportState& rs, bool on_screen) {
  console::Console& c = ctx.con;
  begin_report(c, rs);

  store::ActionFiles files(ui::aircraft_directory(ctx));
  Pace pace = listing_pace(c, rs, on_screen);
  for (int letter = 'A'; letter <= 'Z' && rs.stop_requested == 0; ++letter) {
    if (on_screen) console::set_scroll_window(c, 7, 18);
    const int n = files.letter_last_entry(static_cast<uint8_t>(letter));
    if (on_screen) console::move_cursor(c, 18, 1);
    for (int i = 2; i <= n; ++i) {
      const int16_t r = files.letter_entry(static_cast<uint8_t>(letter), i);
      const bool found = load_listed(files, st, r);
      // The record loaded when the stop is confirmed is neither tested nor counted.
      if (on_screen) check_for_pause(c, rs);
      if (rs.stop_requested == 1) break;
      if (!found) continue;
      ++rs.records_searched;
      if (match_and_list(ctx, st, rs, r, on_screen)) row_shown(c, pace);
    }
  }
  files.close();

  if (rs.printer_on == 1) console::printer_write_line(c, "\f");
}

}  // namespace

void list_all_alphabetically(ui::Context& ctx, store::Store& st, ReportState& rs) {
  console::Console& c = ctx.con;
  rs.search_label = "LISTING ALL";
  show_listing_options(ctx);
  walk_alphabetically(ctx, st, rs, true);
  console::set_scroll_window(c, 1, 24);
  rs.stop_requested = 0;
  rs.stop_time = console::time_of_day(c);
  show_search_statistics(ctx, rs);
}

void search_manufacturer(ui::Context& ctx, store::Store& st, ReportState& rs) {
  console::Console& c = ctx.con;
  std::string answer;
  for (;;) {
    console::set_colours(c, ctx.params.foreground, ctx.params.background);
    console::move_cursor(c, 2, 42);
    console::write_line(c, "     MANUFACTURER     ");
    clear_prompt_rows(ctx);
    console::move_cursor(c, 22, 10);
    console::write_text(c, "Enter NAME to search ");
    answer = ui::read_line(ctx);
    if (answer.empty()) return;
    if (answer.size() != 1) break;
    console::tone(c, 100, 1);
  }
  rs.search_text = upper_case(answer);
  ui::centre_text(c, 24, " Searching MFGRS For  " + rs.search_text);
  rs.search_label = "MANUFACTURER ";
  rs.search_mode = 2;
  scan_letter_indexes(ctx, st, rs);
}

void search_engine_class(ui::Context& ctx, store::Store& st, ReportState& rs) {
  console::Console& c = ctx.con;
  console::set_colours(c, ctx.params.foreground, ctx.params.background);
  console::move_cursor(c, 2, 42);
  console::write_line(c, "    BY ENGINE CLASS   ");
  clear_prompt_rows(ctx);
  console::move_cursor(c, 22, 10);
  console::write_text(c, "Enter number engines to search  ");
  const std::string answer = ui::read_line(ctx);
  if (answer.empty()) return;
  rs.search_text = ui::trim_blanks(upper_case(answer), 2);
  rs.search_label = "ENGINE CLASS ";
  rs.search_mode = 1;
  scan_letter_indexes(ctx, st, rs);
}

void scan_letter_indexes(ui::Context& ctx, store::Store& st, ReportState& rs) {
  console::Console& c = ctx.con;
  show_listing_options(ctx);
  walk_letter_indexes(ctx, st, rs, true);
  console::set_scroll_window(c, 1, 24);
  rs.stop_time = console::time_of_day(c);
  show_search_statistics(ctx, rs);
}

void print_report(ui::Context& ctx, store::Store& st, ReportState& rs, ReportBy by, std::string_view text) {
  rs.printer_on = 1;
  rs.closing_block_due = 1;
  rs.page_number = 0;
  rs.rows_on_page = 0;
  rs.search_text = std::string(text);
  if (by == ReportBy::name) {
    rs.search_label = "LISTING ALL";
    walk_alphabetically(ctx, st, rs, false);
  } else {
    // As the search prompts keep the answers: a manufacturer in capitals, engines without trailing blanks.
    rs.search_label = by == ReportBy::manufacturer ? "MANUFACTURER " : "ENGINE CLASS ";
    rs.search_mode = by == ReportBy::manufacturer ? 2 : 1;
    rs.search_text = by == ReportBy::manufacturer ? upper_case(text) : ui::trim_blanks(upper_case(text), 2);
    walk_letter_indexes(ctx, st, rs, false);
  }
  finish_printed_report(ctx, rs);
  switch_printer_off(ctx, rs);
}

bool match_and_list(ui::Context& ctx, store::Store& st, ReportState& rs, int16_t record_number,
                    bool on_screen) {
  const store::AircraftRecord& r = st.record;
  bool match = false;
  if (rs.search_mode == 2) {
    match = ui::trim_blanks(r.fields[6], 2) == rs.search_text;
  } else if (rs.search_mode != 0) {
    // Only the first character counts, and the shortened text is what the pages and statistics show.
    rs.search_text = rs.search_text.substr(0, 1);
    match = !rs.search_text.empty() && !r.fields[1].empty() && r.fields[1][0] == rs.search_text[0];
  }
  if (!match) return false;
  ++rs.records_matched;
  print_report_row(ctx, st, rs, record_number);
  if (on_screen) show_row(ctx.con, record_number, r);
  return true;
}

}  // namespace reports
