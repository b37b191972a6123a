// The work-with loop: get, add and delete records on the form, the help text and the record prompt.
#include "editor/editor.h"
#include "editor/text.h"
#include "ui/ui.h"

namespace editor {

// Draws over the command area and waits until a key is pressed. It leaves that area empty on
// return, so the caller has to put the commands back with show_work_commands.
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

// Undoes what a match list drew over the lower screen: blanks rows 17 to 22, then draws the border
// on row 16 and the frame of rows 18 to 23. The frame must come after the blanking, which would
// otherwise erase it. Does nothing when no list is showing.
void restore_after_match_list(ui::Context& ctx, EditorState& es) {
  auto& c = ctx.con;
  if (!es.match_list_showing) return;
  for (int row = 17; row <= 22; ++row) put(c, row, 1, repeated(' ', 80));
  es.match_list_showing = false;
  put(c, 16, 1, "\xC8" + repeated(double_line, 77) + "\xBC");
  ui::draw_frame(c, 18, 1, 23, 79, 0);
  put(c, 24, 1, repeated(' ', 80));
}

// Asks until the answer is empty or find_record has loaded one record into st.record. A caller may
// use es.record_number and st.record only after a non-empty answer; giving up leaves the number 0.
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
      restore_after_match_list(ctx, es);
      return answer;
    }
    // With a list showing, the prompt stands on row 25, and a further list clears only rows 18 to
    // 24 before it is drawn, so the old prompt and answer are wiped here.
    if (es.match_list_showing) put(c, es.prompt_row, 12, repeated(' ', 64));
    const LookupResult found = find_record(ctx, st, es, answer, 17, 8);
    es.record_number = found.record_number;
    // The matches cover row 20, so the prompt moves below them and the user can pick one by its
    // number.
    if (es.match_list_showing) es.prompt_row = 25;
    // Zero means a refused answer, no match or several matches. Three matches, for example, stay
    // listed while the prompt comes up again.
    if (es.record_number == 0) continue;
    // A number without a record gets here, as does a single name match that was gone when it was
    // read again after the pause.
    if (found.not_found || found.refused) {
      show_form_notice(ctx, " No such AIRCRAFT number ");
      continue;
    }
    restore_after_match_list(ctx, es);
    return answer;
  }
}

void get_record_command(ui::Context& ctx, store::Store& st, EditorState& es) {
  if (ask_for_record(ctx, st, es).empty()) return;
  show_record(ctx, es.record_number, st.record);
  edit_record(ctx, st, es, es.record_number, false);
}

// A free number starts a new record; a number already in use opens the existing record for editing
// instead. An empty answer or 0 leaves without a sound, an out-of-range number with a beep.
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
  if (!store::load_record(ui::aircraft_directory(ctx), st, number)) {
    es.record_number = static_cast<int16_t>(number);
    normal_colours(ctx);
    put(c, 1, 74, console::format_using("####", {number}));
    // The fields from the passengers on keep what the form shows; they start from the cells.
    for (std::size_t i = 0; i < store::field_index(store::Field::passengers); ++i)
      st.record.fields[i] = std::string(1, empty_field_mark);
    edit_record(ctx, st, es, number, true);
    clear_record_display(ctx);
    clear_command_area(ctx);
    return;
  }
  // The load above has already filled st.record, so the record is shown and edited as an existing
  // one.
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
      // Padding to the full width overwrites whatever the field area showed before: a
      // one-character text in a field of width 2 gets one blank.
      text.resize(f.width, ' ');
      put(c, f.row, f.column, text);
    }
    clear_command_area(ctx);
    put(c, 20, 22, "Delete this AIRCRAFT (Y/N) ? \xDB");
    const ui::KeyPress key = ui::wait_key(c);
    if (key.key == "N" || key.key == "n" || key.code == console::key_code::escape) break;
    if (key.key == "Y" || key.key == "y") {
      switch (store::delete_record(ui::aircraft_directory(ctx), st, es.record_number)) {
        case store::DeleteOutcome::import_unfinished:
          show_form_notice(ctx, " Run REPAIR first ");
          break;
        case store::DeleteOutcome::already_deleted:
          show_form_notice(ctx, " Was deleted meanwhile ");
          break;
        case store::DeleteOutcome::changed:
          show_form_notice(ctx, " Changed: not deleted ");
          break;
        case store::DeleteOutcome::deleted:
          break;
      }
      // The breaks inside the switch leave only the switch; this one ends the question, whether
      // the record was deleted or refused. Only an unrecognised key beeps and asks again.
      break;
    }
    console::beep(c);
  }
  clear_record_display(ctx);
  clear_command_area(ctx);
  show_work_commands(ctx);
}

// The outer loop resets the mode label and blanks the record number in the corner; the inner loop
// takes keys until a command or a handled error sets relabel.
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
      // Restores the border cells in which the help text shows its key hint.
      put(c, 23, 65, repeated(double_line, 10));
      try {
        if (key.code == console::key_code::escape) {
          console::set_colours(c, fg, bg);
          return;
        }
        if (key.key == "?" || key.key == "/") {
          show_mode_label(ctx, " HELP WITH ");
          show_work_help(ctx);
          show_work_commands(ctx);
          show_mode_label(ctx, " WORK WITH ");
        } else if (key.code == console::key_code::f1) {
          show_mode_label(ctx, "    GET   ");
          clear_command_area(ctx);
          get_record_command(ctx, st, es);
          show_work_commands(ctx);
          relabel = true;
        } else if (key.code == console::key_code::f2) {
          show_mode_label(ctx, "    ADD   ");
          clear_command_area(ctx);
          add_record_command(ctx, st, es);
          show_work_commands(ctx);
          relabel = true;
        } else if (key.code == console::key_code::f3) {
          // Unlike get and add, this command sets its own label and redraws the commands itself.
          delete_record_command(ctx, st, es);
          relabel = true;
        } else {
          console::tone(c, 100, 1);
        }
      } catch (const console::Error& e) {
        // An error that is rethrown here leaves the whole loop; the recovery below runs only when
        // this call returns.
        ui::react_or_rethrow(ctx, e);
        // The disk reaction used the whole screen; the command is abandoned and the form drawn again.
        console::set_scroll_window(c, 1, 24);
        // The redrawn form has no list on it. A flag left true would make the next list skip
        // clearing its top row.
        es.match_list_showing = false;
        draw_record_form(ctx);
        relabel = true;
      }
    }
  }
}

}  // namespace editor
