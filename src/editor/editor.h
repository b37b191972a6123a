#pragma once
// The record editor: the record form, the work-with command loop (get, add, delete, help), the field
// editor and the edit loop with its save and cancel. While a record is edited the screen cells of the
// field areas are the edit buffer: fields start from what their cells show and are read back from them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "store/store.h"
#include "ui/context.h"

namespace editor {

// Where a field of the record form lies: the cells column .. column + width - 1 of the row.
struct FieldLayout {
  int16_t column;
  int16_t row;
  int16_t width;
};

// Fields 1..20 at index 0..19, in record order, which is also the order the edit loop visits them.
// The widths are those of the data file. The cell right of every field area is blank on the form:
// the edit loop reads one cell past each field.
inline constexpr std::array<FieldLayout, store::field_count> field_layouts{{
    {14, 4, 20}, {54, 4, 2},   {70, 4, 5},  {18, 5, 15}, {53, 5, 5},   {66, 5, 5},   {18, 6, 15},
    {56, 6, 4},  {13, 7, 25},  {70, 7, 5},  {17, 10, 6}, {61, 10, 6},  {17, 11, 3},  {60, 11, 4},
    {21, 12, 5}, {66, 12, 10}, {23, 13, 3}, {58, 13, 6}, {16, 14, 50}, {23, 15, 42},
}};
constexpr const FieldLayout& field_layout(int field) {
  return field_layouts[field - 1];
}

// A field text of this single byte stands for an empty field; the form shows it as blanks.
inline constexpr char empty_field_mark = '\xFF';

// What edit_field gives back.
struct FieldEditResult {
  std::string text;                   // the field buffer cut to the text length
  bool ended_by_special_key = false;  // false for Enter, Ctrl+C and a full one- or two-character field
  int key_code = 0;  // 27 for Esc, else the scan code; meaningful when ended by a special key
};

// What the record editor keeps while the work-with loop runs.
struct EditorState {
  int16_t record_number = 0;        // the current record, 0 = none chosen
  int lock_state_shown = 0;         // the lock indicator last shown by the field editor, 0..3
  int prompt_row = 20;              // row of the record prompt; 25 while a match list is showing
  bool match_list_showing = false;  // a lookup's match list is on the screen
};

// ---- the form ----
void draw_record_form(ui::Context& ctx);
void show_work_commands(ui::Context& ctx);
void clear_command_area(ui::Context& ctx);
void show_mode_label(ui::Context& ctx, std::string_view text);
void show_record(ui::Context& ctx, int number, const store::AircraftRecord& record);
void clear_record_display(ui::Context& ctx);
// A short notice (at most 25 characters) on the bottom border of the command area, for a brief pause;
// the border is whole again afterwards.
void show_form_notice(ui::Context& ctx, std::string_view text);

// ---- the work-with commands ----
// Runs until Esc at the command prompt; the caller redraws its own screen afterwards.
void work_with_records(ui::Context& ctx, store::Store& st, EditorState& es);
void get_record_command(ui::Context& ctx, store::Store& st, EditorState& es);
void add_record_command(ui::Context& ctx, store::Store& st, EditorState& es);
void delete_record_command(ui::Context& ctx, store::Store& st, EditorState& es);
void show_work_help(ui::Context& ctx);
// The answer of the record prompt; empty when the user gave up, else the current record is loaded.
std::string ask_for_record(ui::Context& ctx, store::Store& st, EditorState& es);
void restore_after_match_list(ui::Context& ctx, EditorState& es);

// ---- the lookup ----
struct LookupResult {
  int16_t record_number = 0;
  bool refused = false;
  bool not_found = false;
};
// Finds the record an answer of the record prompt names: by number through RECORD.IDX, or by the
// start of the name through the letter index of its first letter, the matches listed in the rows
// list_top .. list_top + list_rows when there is more than one. One action: its files are closed
// when it returns.
LookupResult find_record(ui::Context& ctx, store::Store& st, EditorState& es, std::string_view answer,
                         int list_top, int list_rows);

// ---- the field editor ----
FieldEditResult edit_field(ui::Context& ctx, EditorState& es, int row, int column, int width,
                           std::string_view initial_text);
// Writes text at the cursor leaving out every "|".
void print_bar_text(console::Console& c, std::string_view text);

// ---- the edit loop ----
enum class EditChoice { saved, edit_again, cancelled };

void edit_record(ui::Context& ctx, store::Store& st, EditorState& es, int number, bool is_new);
void show_edit_commands(ui::Context& ctx);
void read_form_fields(ui::Context& ctx, store::Store& st);
EditChoice finish_edit_choice(ui::Context& ctx, store::Store& st, EditorState& es, int number, bool is_new);
// True once the record is in the files (the form is blank then); false when the save was refused and
// the record is still on the form.
bool save_record(ui::Context& ctx, store::Store& st, EditorState& es, int number, bool is_new);

}  // namespace editor
