// The edit loop: the twenty fields in turn, then the end-of-edit window with save, edit again, cancel.
#include <algorithm>
#include <string>

#include "console/text/ascii.h"
#include "editor/editor.h"
#include "editor/text.h"
#include "ui/ui.h"

namespace editor {

namespace {

// The text the field's cells show, and the blank cell after them.
std::string field_cells(console::Console& c, const FieldLayout& f) {
  std::string text;
  // The bound is inclusive, so width + 1 cells are read: a field at column 10 with width 5 gives
  // columns 10 to 15, six characters.
  for (int col = f.column; col <= f.column + f.width; ++col) {
    text += static_cast<char>(console::read_cell(c, f.row, col));
  }
  return text;
}

void show_help_lines(ui::Context& ctx) {
  auto& c = ctx.con;
  console::move_cursor(c, 20, 8);
  print_bar_text(c, std::string("\x18") + "-|Prior line.|  " + "\x19" +
                        "-|Next line.|  PgUp-| Aircraft |  PgDn-| Maintenance |");
  const std::string left(1, '\x1B'), right(1, '\x1A');
  put(c, 21, 12,
      "Cursor control keys" + std::string(":   ") + left + "  " + right + "  CTRL" + left + "  CTRL" + right +
          "  Home  End  Del");
  ui::centre_text(c, 23, " ESCape to EXIT ");
}

}  // namespace

void show_edit_commands(ui::Context& ctx) {
  auto& c = ctx.con;
  show_mode_label(ctx, "    EDIT    ");
  put(c, 23, 65, repeated(double_line, 10));
  clear_command_area(ctx);
  put(c, 18, 5, " EDITING  KEY COMMANDS ");
}

void read_form_fields(ui::Context& ctx, store::Store& st) {
  for (int i = 0; i < store::field_count; ++i) {
    // The screen is the working copy of the form: whatever the cells show becomes the record, so
    // this must run while the fields are still displayed.
    st.record.fields[i] = ui::trim_blanks(console::ascii_upper(field_cells(ctx.con, field_layouts[i])), 3);
  }
}

void edit_record(ui::Context& ctx, store::Store& st, EditorState& es, int number, bool is_new) {
  auto& c = ctx.con;
  show_edit_commands(ctx);
  for (int i = 0; i < store::field_count; ++i) {
    // A field holding just the mark is blanked on the screen, or the mark would be read back as
    // typed text. The record itself changes later, when the form is read.
    if (st.record.fields[i] == std::string(1, empty_field_mark)) {
      const FieldLayout& f = field_layouts[i];
      put(c, f.row, f.column, repeated(' ', f.width));
    }
  }

  // Each pass is one round of editing. Edit again starts over at field 1 but keeps the typed text,
  // because the fields are taken from the screen and not from the record.
  for (;;) {
    clear_command_area(ctx);
    show_edit_commands(ctx);
    es.lock_state_shown = 0;
    show_help_lines(ctx);
    normal_colours(ctx);
    console::tone(c, 80, 0.03);

    int field = 1;
    bool choose = false;
    while (!choose) {
      const FieldLayout& f = field_layout(field);
      const FieldEditResult r = edit_field(ctx, es, f.row, f.column, f.width, field_cells(c, f));
      // The key code counts only when a special key ended the field; -1 stands for every other
      // ending and falls through to the step forward.
      const int code = r.ended_by_special_key ? r.key_code : -1;
      if (code == console::scan::up) {
        field = std::max(field - 1, 1);
      } else if (code == console::scan::down) {
        // Down stops at the last field and does not open the end-of-edit window; Up stops at field
        // 1 in the same way.
        field = std::min(field + 1, store::field_count);
      } else if (code == console::scan::page_up) {
        field = 1;
      } else if (code == console::scan::page_down) {
        field = store::field_count;
      } else if (code == console::key_code::escape) {
        // Leaves without reading the form, so text typed since the last reading never reaches
        // st.record.
        return;
      } else if (field < store::field_count) {
        ++field;
      } else {
        // Just an ordinary ending of the last field gets here, which leads to the end-of-edit
        // window.
        choose = true;
      }
    }

    const EditChoice choice = finish_edit_choice(ctx, st, es, number, is_new);
    if (choice != EditChoice::edit_again) return;
  }
}

EditChoice finish_edit_choice(ui::Context& ctx, store::Store& st, EditorState& es, int number, bool is_new) {
  auto& c = ctx.con;
  // The record takes the form's text before the choice is made, so it holds the edits even after a
  // cancel; nothing is stored until F1.
  read_form_fields(ctx, st);
  clear_command_area(ctx);
  put(c, 18, 5, " FUNCTION KEY COMMANDS ");
  for (;;) {
    put(c, 20, 26, "F1 = SAVE THIS FILE");
    put(c, 21, 26, "F2 = CONTINUE EDITING");
    put(c, 22, 26, "ESC = CANCEL AND EXIT ");
    const ui::KeyPress key = ui::wait_key(c);
    if (key.code == console::key_code::f1) {
      // A refused save keeps the window: the record stays on the form, to be saved later or given up.
      if (save_record(ctx, st, es, number, is_new)) return EditChoice::saved;
      continue;
    }
    if (key.code == console::key_code::f2) {
      show_edit_commands(ctx);
      return EditChoice::edit_again;
    }
    if (key.code == console::key_code::escape) return EditChoice::cancelled;
    // Any other key sounds a tone and the window asks again.
    console::tone(c, 100, 1);
  }
}

// Returns false when the store refuses the record, leaving the record number and the display as
// they were so that the caller can offer the choice again. Every other outcome counts as saved,
// with a notice where the record was added anew or under another number.
bool save_record(ui::Context& ctx, store::Store& st, EditorState& es, int number, bool is_new) {
  // One save is one action: its files are closed before the form moves on.
  store::ActionFiles files(ui::aircraft_directory(ctx));
  const store::SaveResult saved = store::save_edited_record(files, st, number, is_new);
  files.close();
  switch (saved.outcome) {
    case store::SaveOutcome::import_unfinished:
      show_form_notice(ctx, " Run REPAIR first ");
      return false;
    case store::SaveOutcome::no_free_number:
      show_form_notice(ctx, " No free record number ");
      return false;
    case store::SaveOutcome::added_again:
      show_form_notice(ctx, " Was deleted: saved anew ");
      break;
    case store::SaveOutcome::added_as_other:
      show_form_notice(ctx, " Saved as record " + std::to_string(saved.number) + " ");
      break;
    case store::SaveOutcome::added:
    case store::SaveOutcome::in_place:
    case store::SaveOutcome::followed:
      break;
  }
  // Taken from the result and not from the number passed in, since the store may have saved the
  // record under a different one.
  es.record_number = static_cast<int16_t>(saved.number);
  clear_record_display(ctx);
  return true;
}

}  // namespace editor
