// Record lookup: by number through RECORD.IDX, or by the start of the name through the letter index
// of its first letter, with the scrolling match list under the record form. One lookup, its match list
// included, is one action: its files stay open from the first read to the end of the lookup, and what
// it read of them until it waits.
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text/ascii.h"
#include "editor/editor.h"
#include "store/store.h"
#include "ui/ui.h"

namespace editor {

using store::ActionFiles;
using store::Store;

namespace {

constexpr int key_width = store::field_widths[0];

struct Match {
  int16_t number = 0;
  std::string name, engines, notes;  // fields 1, 2 and 19 as loaded
};

Match match_of(const Store& st, int16_t number) {
  return {number, st.record[store::Field::aircraft], st.record[store::Field::engines],
          st.record[store::Field::user_notes]};
}

void use_colours(ui::Context& ctx) {
  console::set_colours(ctx.con, ctx.params.foreground, ctx.params.background);
}

// Two rows per match: the number, name and engines, then the notes, which do not fit after column 53
// and are moved whole to the next row.
void write_match_line(ui::Context& ctx, const Match& m) {
  console::Console& c = ctx.con;
  use_colours(ctx);
  console::tab_to(c, 2);
  console::write_text(c, console::format_using("####", {static_cast<int>(m.number)}));
  console::tab_to(c, 8);
  console::write_text(c, m.name);
  console::write_text(c, " ");
  console::write_text(c, m.engines);
  console::tab_to(c, 53);
  console::write_text(c, m.notes);
}

void draw_match_list(ui::Context& ctx, EditorState& es, int top, int rows, const Match& first) {
  console::Console& c = ctx.con;
  const std::string blank_row(80, ' ');
  console::move_cursor(c, es.match_list_showing ? top + 1 : top, 1);
  for (int i = 0, n = es.match_list_showing ? rows - 1 : rows; i < n; ++i) console::write_text(c, blank_row);

  console::move_cursor(c, top, 1);
  console::write_text(c, "\xC0" + std::string(77, '\xC4') + "\xD9");
  es.match_list_showing = true;

  console::move_cursor(c, top, 1);
  use_colours(ctx);
  console::write_text(c, "RECORD #");
  console::tab_to(c, 10);
  console::write_text(c, "AIRCRAFT");
  console::tab_to(c, 32);
  console::write_text(c, "ALTITUDE");
  console::tab_to(c, 54);
  console::write_text(c, "PHONE");

  console::set_scroll_window(c, top + 1, top + rows);
  console::move_cursor(c, top + 1, 1);
  write_match_line(ctx, first);
}

void find_by_number(ActionFiles& files, Store& st, std::string_view answer, LookupResult& result) {
  const ui::NumberCheck check = ui::check_number(answer);
  if (!check.valid || check.number < store::first_record_number) {
    result.refused = true;
    result.record_number = 0;
    return;
  }
  result.record_number = check.number;
  result.not_found = !store::load_record(files, st, check.number);
}

void find_by_name(ui::Context& ctx, ActionFiles& files, Store& st, EditorState& es, std::string key, int top,
                  int rows, LookupResult& result) {
  console::Console& c = ctx.con;
  key = console::ascii_upper(key);

  int count = 0;
  Match first;
  const auto letter = static_cast<uint8_t>(key[0]);
  const int last = files.letter_last_entry(letter);  // a negative count lists nothing
  for (int i = 2; i <= last; ++i) {
    const int16_t r = files.letter_entry(letter, i);
    if (!console::poll_key(c).empty()) {
      if (ui::pause_listing(c)) break;
      files.close();  // what is read after the pause is what the files hold then
    }
    // load_record turns down entries that are no record number without touching a file.
    const bool found = store::load_record(files, st, r);
    result.not_found = !found;
    if (!found) continue;
    if (st.record[store::Field::aircraft].compare(0, key.size(), key) != 0) continue;
    ++count;
    if (count == 1) {
      first = match_of(st, r);
    } else {
      if (count == 2) draw_match_list(ctx, es, top, rows, first);
      write_match_line(ctx, match_of(st, r));
    }
  }

  console::set_scroll_window(c, 1, 24);
  console::move_cursor(c, 25, 1);
  use_colours(ctx);
  console::write_text(c, std::string(80, ' '));
  if (count == 0) {
    console::move_cursor(c, 25, 34);
    console::set_colours(c, ctx.params.foreground + 16, ctx.params.background);
    console::write_text(c, " NO MATCHES ");
    use_colours(ctx);
  }
  console::count_pause(c, 1000);
  console::move_cursor(c, 25, 34);
  console::write_text(c, std::string(12, ' '));

  if (count == 1) {
    // Read as it is after the pause above, not as the scan found it.
    files.forget();
    result.record_number = first.number;
    result.not_found = !store::load_record(files, st, first.number);
  } else {
    result.record_number = 0;
  }
}

}  // namespace

LookupResult find_record(ui::Context& ctx, Store& st, EditorState& es, std::string_view answer, int list_top,
                         int list_rows) {
  LookupResult result;
  const std::string key(answer.substr(0, key_width));
  const int c = key.empty() ? 0 : static_cast<uint8_t>(key[0]);
  ActionFiles files(ui::aircraft_directory(ctx));
  if (c >= '0' && c <= '9') {
    find_by_number(files, st, answer, result);
  } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    find_by_name(ctx, files, st, es, key, list_top, list_rows, result);
  } else {
    result.refused = true;
    result.record_number = 0;
  }
  files.close();
  return result;
}

}  // namespace editor
