// The listing engine: the alphabetical listing, the manufacturer and engine searches, and the
// printed pages (header, rows, totals block) that go with them while the printer is on.
#include <algorithm>
#include <array>
#include <string>

#include "console/console.h"
#include "console/error.h"
#include "console/text/ascii.h"
#include "reports/reports.h"
#include "ui/ui.h"

namespace reports {
namespace {

constexpr int printer_width = 80;
// A printer line that reaches column 80 is ended by the printer itself, so a line end asked for after
// it would give an extra empty line and lengthen the page: every line the reports build stops at 79.
constexpr int longest_printed_line = printer_width - 1;

using store::Field;

std::size_t width_of(Field f) {
  return static_cast<std::size_t>(store::field_widths[store::field_index(f)]);
}

// A field of a record, padded or cut to its stored width.
std::string field(const store::AircraftRecord& r, Field f) {
  const std::size_t width = width_of(f);
  std::string text = r[f].substr(0, width);
  text.resize(width, ' ');
  return text;
}

// The same, appended to a row being built.
void append_field(std::string& row, const store::AircraftRecord& r, Field f) {
  const std::size_t width = width_of(f);
  const std::string& text = r[f];
  const std::size_t kept = std::min(width, text.size());
  row.append(text, 0, kept);
  row.append(width - kept, ' ');
}

// Text placed so that it starts in the given column of a line being built.
void place(std::string& line, int column, std::string_view text) {
  const auto at = static_cast<std::size_t>(column - 1);
  if (line.size() < at) line.resize(at, ' ');
  line.replace(at, std::min(text.size(), line.size() - at), text);
}

// The key check between two records: any key pauses; Escape as the key after it stops the report.
// True when the listing paused and goes on: the files were closed while it waited, so that what it
// reads next is what they hold then.
bool check_for_pause(console::Console& c, ReportState& rs, store::ActionFiles& files) {
  if (console::poll_key(c).empty()) return false;
  if (ui::pause_listing(c)) {
    rs.stop_requested = true;
    return false;
  }
  files.close();
  return true;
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
  if (on_screen && !rs.printer_on && c.listing_rate > 0) p.interval = 1 / c.listing_rate;
  return p;
}

// After a row has been shown: waits until the next may come, on the keyboard, so that a key ends
// the wait at once (the key check after it then pauses the listing at the row shown). Whether it
// waited.
bool row_shown(console::Console& c, Pace& p) {
  if (p.interval <= 0 || ++p.rows_shown < screenful) return false;
  const double now = c.backend->seconds();
  // The schedule starts with the last row of the first screenful, and again after a pause or a row
  // that came late, so that the rows after it do not come at once to catch up.
  if (p.rows_shown == screenful || now - p.next_due > p.interval) p.next_due = now;
  p.next_due += p.interval;
  console::wait_for_key(c, p.next_due - now);
  return true;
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

std::string_view search_label(std::optional<ReportBy> by) {
  // In the order of ReportBy.
  static constexpr std::array<std::string_view, 3> labels{"LISTING ALL", "MANUFACTURER ", "ENGINE CLASS "};
  return by ? labels[static_cast<std::size_t>(*by)] : "";
}

std::string screen_row_text(int16_t record_number, const store::AircraftRecord& r) {
  std::string row = console::format_using("#####", {static_cast<int>(record_number)});
  row.reserve(80);
  row += ' ';
  append_field(row, r, Field::aircraft);
  row += ' ';
  append_field(row, r, Field::engines);
  row.append(5, ' ');
  append_field(row, r, Field::manufacturer);
  row.append(2, ' ');
  append_field(row, r, Field::year);
  row.append(4, ' ');
  append_field(row, r, Field::smoh);
  return row;
}

std::string report_row_text(int16_t record_number, const store::AircraftRecord& r) {
  // The record number is right-aligned in columns 1..4 (every number up to 9999 fits) and the fields
  // follow one column further right than under the column heads, so all rows keep one column grid.
  std::string row = console::format_using("####", {static_cast<int>(record_number)});
  place(row, 6, field(r, Field::aircraft));
  place(row, 27, field(r, Field::manufacturer));
  place(row, 43, field(r, Field::year));
  place(row, 49, field(r, Field::engines));
  place(row, 57, field(r, Field::service_ceiling));
  place(row, 66, field(r, Field::smoh));
  place(row, 71, field(r, Field::total_hours));
  return row;
}

void print_page_header(ui::Context& ctx, ReportState& rs) {
  console::Console& c = ctx.con;

  // Line 1. A long search text first gives up blanks of the gap before "Page", then characters of
  // its own, so that the page number always stays on the line.
  const std::string front =
      "   " + console::today(c) + "   Searching  " + std::string(search_label(rs.by)) + " ";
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
  if (!rs.printer_on) return;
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
  if (rs.by == ReportBy::name) return "ALL AIRCRAFT";
  if (rs.by == ReportBy::manufacturer) return "MANUFACTURER " + rs.search_text;
  return "ENGINES " + rs.search_text.substr(0, 1);
}

// A search's text as its prompt keeps the answer: a manufacturer in capitals, a number of engines in
// capitals without trailing blanks.
std::string kept_answer(ReportBy by, std::string_view answer) {
  const std::string text = console::ascii_upper(answer);
  return by == ReportBy::engines ? ui::trim_blanks(text, 2) : text;
}

// A search's title on row 2 and its prompt on row 22; the answer as typed.
std::string ask_search_text(ui::Context& ctx, std::string_view title, std::string_view prompt) {
  console::Console& c = ctx.con;
  console::set_colours(c, ctx.params.foreground, ctx.params.background);
  console::move_cursor(c, 2, 42);
  console::write_line(c, title);
  clear_prompt_rows(ctx);
  console::move_cursor(c, 22, 10);
  console::write_text(c, prompt);
  return ui::read_line(ctx);
}

void begin_report(console::Console& c, ReportState& rs) {
  rs.stop_requested = false;
  rs.records_searched = 0;
  rs.records_matched = 0;
  rs.start_time = console::time_of_day(c);
  if (rs.printer_on) console::printer_begin_report(c, report_title(rs));
}

// The alphabetical listing's walk: every record of A.IDX to Z.IDX, by name within each letter, counted
// and printed; on the screen each is shown too, and a key pauses the walk.
void walk_alphabetically(ui::Context& ctx, store::Store& st, ReportState& rs, bool on_screen) {
  console::Console& c = ctx.con;
  begin_report(c, rs);

  // The report is one action: its files stay open from the first letter to the statistics window, and
  // what it read of them until it waits.
  store::ActionFiles files(ui::aircraft_directory(ctx));
  SortWork& w = rs.sort_work;
  Pace pace = listing_pace(c, rs, on_screen);
  store::AircraftRecord scanned;  // a record of the first pass, which only takes its name
  for (int letter = 'A'; letter <= 'Z' && !rs.stop_requested; ++letter) {
    if (on_screen) console::set_scroll_window(c, 7, 18);
    const int n = files.letter_last_entry(static_cast<uint8_t>(letter));
    if (n < 2) continue;
    // Position 1 holds 0, the index of the empty name, so it stays first and the letter's records
    // take positions 2..last.
    w.prepare(n + 2);
    int last = 1;
    for (int i = 2; i <= n; ++i) {
      const int16_t r = files.letter_entry(static_cast<uint8_t>(letter), i);
      if (!store::read_record(files, r, scanned)) continue;
      ++last;
      w.names[static_cast<std::size_t>(last)] = scanned[Field::aircraft];
      w.record_numbers[static_cast<std::size_t>(last)] = r;
      w.order[static_cast<std::size_t>(last)] = static_cast<int16_t>(last);
    }
    ui::sort_index_by_name(w.names, w.order, last, 0);

    for (int i = 2; i <= last; ++i) {
      const int16_t r = w.record_numbers[static_cast<std::size_t>(w.order[static_cast<std::size_t>(i)])];
      // Read again: after a pause, or a wait for the pace, a record another copy changed since the
      // first pass shows as it is now.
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
      // A row that comes at the pace is read when it comes, as the files are then: two small reads.
      if (row_shown(c, pace)) files.forget();
      check_for_pause(c, rs, files);
      if (rs.stop_requested) break;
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
  double read_since = on_screen ? c.backend->seconds() : 0;
  for (int letter = 'A'; letter <= 'Z' && !rs.stop_requested; ++letter) {
    if (on_screen) console::set_scroll_window(c, 7, 18);
    const int n = files.letter_last_entry(static_cast<uint8_t>(letter));
    if (on_screen) console::move_cursor(c, 18, 1);
    for (int i = 2; i <= n; ++i) {
      const int16_t r = files.letter_entry(static_cast<uint8_t>(letter), i);
      bool found = load_listed(files, st, r);
      // The record loaded when the stop is confirmed is neither tested nor counted; after a pause it
      // is read again.
      if (on_screen && check_for_pause(c, rs, files)) {
        found = load_listed(files, st, r);
        read_since = c.backend->seconds();
      }
      if (rs.stop_requested) break;
      if (!found) continue;
      ++rs.records_searched;
      // At the pace, what was read is dropped once a second: a search may read many records between
      // two rows, which it would otherwise read again for every row.
      if (!match_and_list(ctx, st, rs, r, on_screen) || !row_shown(c, pace)) continue;
      if (const double now = c.backend->seconds(); now - read_since >= 1) {
        files.forget();
        read_since = now;
      }
    }
  }
  files.close();

  if (rs.printer_on) console::printer_write_line(c, "\f");
}

}  // namespace

void list_all_alphabetically(ui::Context& ctx, store::Store& st, ReportState& rs) {
  console::Console& c = ctx.con;
  rs.by = ReportBy::name;
  show_listing_options(ctx);
  walk_alphabetically(ctx, st, rs, true);
  console::set_scroll_window(c, 1, 24);
  rs.stop_requested = false;
  rs.stop_time = console::time_of_day(c);
  show_search_statistics(ctx, rs);
}

void search_manufacturer(ui::Context& ctx, store::Store& st, ReportState& rs) {
  console::Console& c = ctx.con;
  std::string answer;
  for (;;) {
    answer = ask_search_text(ctx, "     MANUFACTURER     ", "Enter NAME to search ");
    if (answer.empty()) return;
    if (answer.size() != 1) break;
    console::tone(c, 100, 1);
  }
  rs.by = ReportBy::manufacturer;
  rs.search_text = kept_answer(ReportBy::manufacturer, answer);
  ui::centre_text(c, 24, " Searching MFGRS For  " + rs.search_text);
  scan_letter_indexes(ctx, st, rs);
}

void search_engine_class(ui::Context& ctx, store::Store& st, ReportState& rs) {
  const std::string answer =
      ask_search_text(ctx, "    BY ENGINE CLASS   ", "Enter number engines to search  ");
  if (answer.empty()) return;
  rs.by = ReportBy::engines;
  rs.search_text = kept_answer(ReportBy::engines, answer);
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
  rs.printer_on = true;
  rs.closing_block_due = true;
  rs.page_number = 0;
  rs.rows_on_page = 0;
  rs.by = by;
  if (by == ReportBy::name) {
    rs.search_text = std::string(text);
    walk_alphabetically(ctx, st, rs, false);
  } else {
    rs.search_text = kept_answer(by, text);
    walk_letter_indexes(ctx, st, rs, false);
  }
  finish_printed_report(ctx, rs);
  switch_printer_off(ctx, rs);
}

bool match_and_list(ui::Context& ctx, store::Store& st, ReportState& rs, int16_t record_number,
                    bool on_screen) {
  const store::AircraftRecord& r = st.record;
  bool match = false;
  if (rs.by == ReportBy::manufacturer) {
    match = ui::trim_blanks(r[Field::manufacturer], 2) == rs.search_text;
  } else if (rs.by == ReportBy::engines) {
    // Only the first character counts, and the shortened text is what the pages and statistics show.
    rs.search_text = rs.search_text.substr(0, 1);
    const std::string& engines = r[Field::engines];
    match = !rs.search_text.empty() && !engines.empty() && engines[0] == rs.search_text[0];
  }
  if (!match) return false;
  ++rs.records_matched;
  print_report_row(ctx, st, rs, record_number);
  if (on_screen) show_row(ctx.con, record_number, r);
  return true;
}

}  // namespace reports
