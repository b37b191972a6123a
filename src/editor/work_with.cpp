// The work-with loop: get, add and delete records on the form, the help text and the record prompt.
#include <algorithm>
#include <vector>

#include "console/files.h"
#include "editor/editor.h"
#include "editor/text.h"
#include "ui/ui.h"

namespace editor {

namespace {

constexpr int key_escape = 27, key_f1 = 201, key_f2 = 202, key_f3 = 203;

std::string record_index_path(const ui::Context& ctx) {
  return ctx.params.aircraft_path + "RECORD.IDX";
}

int16_t read_entry(console::RecordFile& f, long n) {
  console::read_record(f, n);
  return console::bytes_to_int(console::field_text(f, 1));
}

void write_entry(console::RecordFile& f, long n, int value) {
  console::set_field(f, 1, console::int_to_bytes(static_cast<int16_t>(value)));
  console::write_record(f, n);
}

console::RecordFile open_index(std::string_view path) {
  console::RecordFile f = console::open_record_file(path, 2);
  console::set_field_list(f, {2});
  return f;
}

// The numbers a letter index lists, entries 2..last, as read. Entry 1 may be damaged: a last entry
// below 2 lists nothing, and no list is longer than there are record numbers. Entries past the end of
// the file read as 0, which is no record number, so trailing zeros are not part of the list; that
// keeps every position used later inside the file.
std::vector<int16_t> listed_numbers(console::RecordFile& f) {
  std::vector<int16_t> entries;
  const int last = std::min<int>(read_entry(f, 1), store::last_record_number);
  for (int i = 2; i <= last; ++i) entries.push_back(read_entry(f, i));
  while (!entries.empty() && entries.back() == 0) entries.pop_back();
  return entries;
}

// Takes n out of an open letter index; false when it is not listed.
bool remove_listed(console::RecordFile& f, int n) {
  const std::vector<int16_t> entries = listed_numbers(f);
  const int last = static_cast<int>(entries.size()) + 1;  // position of the last listed entry
  int j = 0;
  for (int i = 2; i <= last; ++i) {
    if (entries[i - 2] == n) {
      j = i;
      break;
    }
  }
  if (j == 0) return false;
  if (j < last) write_entry(f, j, entries[last - 2]);
  write_entry(f, 1, last - 1);
  return true;
}

}  // namespace

bool letter_index_lists(ui::Context& ctx, uint8_t c, int n) {
  console::RecordFile f = open_index(store::letter_index_path(ctx, c));
  const std::vector<int16_t> entries = listed_numbers(f);
  console::close_file(f);
  return std::find(entries.begin(), entries.end(), n) != entries.end();
}

bool remove_from_letter_index(ui::Context& ctx, uint8_t c, int n) {
  console::DirectoryLock lock(ctx.params.aircraft_path);
  console::RecordFile f = open_index(store::letter_index_path(ctx, c));
  const bool removed = remove_listed(f, n);
  console::close_file(f);
  return removed;
}

void delete_from_indexes(ui::Context& ctx, int n, uint8_t c) {
  console::DirectoryLock lock(ctx.params.aircraft_path);
  // The slot in AIRCRAFT.DAT keeps its bytes and is never handed out again; entry 1 stays as it is.
  console::RecordFile idx = open_index(record_index_path(ctx));
  write_entry(idx, n, 0);
  console::close_file(idx);
  // A number its letter's index does not list (the name was changed without the index following)
  // leaves that index as it is: no other record may lose its entry.
  console::RecordFile letter = open_index(store::letter_index_path(ctx, c));
  remove_listed(letter, n);
  console::close_file(letter);
}

void show_work_help(ui::Context& ctx) {
  auto& c = ctx.con;
  clear_command_area(ctx);
  normal_colours(ctx);
  put(c, 19, 5, " Selection F1 allows you to PULL and VIEW an existing AIRCRAFT record.");
  put(c, 20, 5, " Enter the AIRCRAFT'S record number or NAME when you are prompted.  ");
  put(c, 21, 5, " Selection F2 allows you to ADD a new AIRCRAFT record to master files.");
  put(c, 22, 5, " Either option will enter the REVIEW/EDIT module for amending a record.  ");
  put(c, 23, 65, " Any Key ");
  ui::wait_key(c);
  clear_command_area(ctx);
}

void restore_after_match_list(ui::Context& ctx, store::Store& st) {
  auto& c = ctx.con;
  if (!st.match_list_showing) return;
  for (int row = 17; row <= 22; ++row) put(c, row, 1, repeated(' ', 80));
  st.match_list_showing = false;
  put(c, 16, 1, "\xC8" + repeated(double_line, 77) + "\xBC");
  ui::draw_frame(c, 18, 1, 23, 79, 0);
  put(c, 24, 1, repeated(' ', 80));
}

std::string ask_for_record(ui::Context& ctx, store::Store& st, EditorState& es) {
  auto& c = ctx.con;
  clear_command_area(ctx);
  es.prompt_row = 20;
  for (;;) {
    es.record_number = 0;
    normal_colours(ctx);
    put(c, 20, 65, repeated(' ', 12));
    put(c, es.prompt_row, 12, "Enter AIRCRAFT NAME or NUMBER and/or press [RET]");
    console::move_cursor(c, es.prompt_row, 65);
    const std::string answer = ui::read_line(ctx);
    if (answer.empty()) {
      restore_after_match_list(ctx, st);
      return answer;
    }
    if (st.match_list_showing) put(c, es.prompt_row, 12, repeated(' ', 64));
    const store::LookupResult found = store::find_record(ctx, st, answer, 17, 8);
    es.record_number = found.record_number;
    if (st.match_list_showing) es.prompt_row = 25;
    if (es.record_number == 0) continue;
    if (found.not_found || found.refused) {
      put(c, 23, 29, " No such AIRCRAFT number ");
      console::count_pause(c, 1000);
      put(c, 23, 29, repeated(double_line, 25));
      continue;
    }
    restore_after_match_list(ctx, st);
    return answer;
  }
}

void get_record_command(ui::Context& ctx, store::Store& st, EditorState& es) {
  if (ask_for_record(ctx, st, es).empty()) return;
  show_record(ctx, es.record_number, st.record);
  edit_record(ctx, st, es, es.record_number, false);
}

void add_record_command(ui::Context& ctx, store::Store& st, EditorState& es) {
  auto& c = ctx.con;
  clear_command_area(ctx);
  normal_colours(ctx);
  put(c, 20, 17, "Enter NEW record number or press [RET]");
  console::move_cursor(c, 20, 56);
  const ui::RecordNumberAnswer answer = ui::read_record_number(ctx);
  if (answer.text.empty() || answer.number == 0) return;
  // Entry 1 of RECORD.IDX holds the slot count, so 1 is no record number.
  if (answer.number < store::first_record_number || answer.number > 10000) {
    console::beep(c);
    return;
  }
  const int number = answer.number;
  if (!store::load_record(ctx, st, number)) {
    es.record_number = static_cast<int16_t>(number);
    normal_colours(ctx);
    put(c, 1, 74, console::format_using("####", {number}));
    // Fields 13..20 keep what the form shows; they start from the cells.
    for (int i = 0; i < 12; ++i) st.record.fields[i] = std::string(1, empty_field_mark);
    edit_record(ctx, st, es, number, true);
    clear_record_display(ctx);
    clear_command_area(ctx);
    return;
  }
  es.record_number = static_cast<int16_t>(number);
  show_record(ctx, number, st.record);
  edit_record(ctx, st, es, number, false);
}

void delete_record_command(ui::Context& ctx, store::Store& st, EditorState& es) {
  auto& c = ctx.con;
  show_mode_label(ctx, "   DELETE ");
  if (ask_for_record(ctx, st, es).empty()) {
    show_work_commands(ctx);
    return;
  }
  for (;;) {
    normal_colours(ctx);
    for (int i = 0; i < store::field_count; ++i) {
      const FieldLayout& f = field_layouts[i];
      std::string text = st.record.fields[i].substr(0, f.width);
      text.resize(f.width, ' ');
      put(c, f.row, f.column, text);
    }
    clear_command_area(ctx);
    put(c, 20, 22, "Delete this AIRCRAFT (Y/N) ? \xDB");
    const ui::KeyPress key = ui::wait_key(c);
    if (key.key == "N" || key.key == "n" || key.code == key_escape) break;
    if (key.key == "Y" || key.key == "y") {
      const std::string& name = st.record.fields[0];
      delete_from_indexes(ctx, es.record_number, name.empty() ? ' ' : static_cast<uint8_t>(name[0]));
      break;
    }
    console::beep(c);
  }
  clear_record_display(ctx);
  clear_command_area(ctx);
  show_work_commands(ctx);
}

void work_with_records(ui::Context& ctx, store::Store& st, EditorState& es) {
  auto& c = ctx.con;
  const int fg = ctx.params.foreground, bg = ctx.params.background;
  es.record_number = 0;
  draw_record_form(ctx);
  console::set_colours(c, fg + 16, bg);
  put(c, 19, 25, "\x10");
  console::set_colours(c, fg, bg);

  for (;;) {
    show_mode_label(ctx, " WORK WITH  ");
    put(c, 1, 74, "     ");
    bool relabel = false;
    while (!relabel) {
      const ui::KeyPress key = ui::wait_key(c);
      put(c, 23, 65, repeated(double_line, 10));
      try {
        if (key.code == key_escape) {
          console::set_colours(c, fg, bg);
          return;
        }
        if (key.key == "?" || key.key == "/") {
          show_mode_label(ctx, " HELP WITH ");
          show_work_help(ctx);
          show_work_commands(ctx);
          show_mode_label(ctx, " WORK WITH ");
        } else if (key.code == key_f1) {
          show_mode_label(ctx, "    GET   ");
          clear_command_area(ctx);
          get_record_command(ctx, st, es);
          show_work_commands(ctx);
          relabel = true;
        } else if (key.code == key_f2) {
          show_mode_label(ctx, "    ADD   ");
          clear_command_area(ctx);
          add_record_command(ctx, st, es);
          show_work_commands(ctx);
          relabel = true;
        } else if (key.code == key_f3) {
          delete_record_command(ctx, st, es);
          relabel = true;
        } else {
          console::tone(c, 100, 1);
        }
      } catch (const console::Error& e) {
        ui::react_or_rethrow(ctx, e);
        // The disk reaction used the whole screen; the command is abandoned and the form drawn again.
        console::set_scroll_window(c, 1, 24);
        st.match_list_showing = false;
        draw_record_form(ctx);
        relabel = true;
      }
    }
  }
}

}  // namespace editor
