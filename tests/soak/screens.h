#pragma once
// What the soak reads off the terminal: which screen the program shows, and the record form's fields.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace soak {

enum class Screen {
  unknown,  // not (yet) recognised: the title, a screen being drawn, an unforeseen picture
  busy,     // a timed notice or work in progress that goes away by itself
  fatal,
  disk_error,
  main_menu,
  report_choice,
  information,
  install_path,
  install_confirm,
  install_overwrite,
  work_wait,
  work_help,
  record_prompt,
  add_prompt,
  delete_question,
  field_edit,
  edit_window,
  search_wait,
  manufacturer_prompt,
  engines_prompt,
  listing_paused,
  statistics,
};

const char* screen_name(Screen s);
Screen classify(const e2e::Terminal& t);

struct FieldArea {
  int row, col, width;
};
// The twenty field areas of the record form, field 1 first.
inline constexpr std::array<FieldArea, 20> form_fields{
    {{4, 14, 20}, {4, 54, 2},   {4, 70, 5},  {5, 18, 15}, {5, 53, 5},   {5, 66, 5},  {6, 18, 15},
     {6, 56, 4},  {7, 13, 25},  {7, 70, 5},  {10, 17, 6}, {10, 61, 6},  {11, 17, 3}, {11, 60, 4},
     {12, 21, 5}, {12, 66, 10}, {13, 23, 3}, {13, 58, 6}, {14, 16, 50}, {15, 23, 42}}};

// Cells as bytes; nullopt when one holds anything but printable ASCII (the soak never types more).
std::optional<std::string> ascii_cells(const e2e::Terminal& t, int row, int col, int n);
// The twenty field areas back to back, as a stored record shows on the form.
std::optional<std::string> form_slot(const e2e::Terminal& t);
// What a save takes from the form: each area and the cell after it, a..z made capitals, control
// characters and blanks trimmed from both ends, padded to the field's width.
std::optional<std::string> form_values(const e2e::Terminal& t);
// The field whose area the cursor is in or next to (1..20), 0 when the cursor is on no field row.
int field_at_cursor(const e2e::Terminal& t);
// The field being edited: the highlighted one (nearest the cursor, as a field left by Ctrl+C stays
// highlighted), else the one at the cursor.
int edited_field(const e2e::Terminal& t);
// Rows 2..16 of the form, cell by cell, with the area of one field left out.
std::vector<std::string> form_without_field(const e2e::Terminal& t, int field);
// The record number at the top right of the form, 0 when blank or unreadable.
int shown_record_number(const e2e::Terminal& t);
// The number written after the "=" of a statistics line, -1 when there is none.
int statistics_number(const e2e::Terminal& t, int row);

}  // namespace soak
