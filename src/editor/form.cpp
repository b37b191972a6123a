// The record form: title row, record frame with labels and field areas, the command area below.
#include <algorithm>
#include <numeric>

#include "editor/editor.h"
#include "editor/text.h"
#include "ui/ui.h"

namespace editor {

// Paints the record form and then rewrites parts of it in place: the mode label, the record's
// values, the command area and short notices on the bottom border. draw_record_form lays down the
// frames and labels first; the other functions write over fixed cells and count on that picture
// standing. Values go where field_layouts puts them, and the compile-time checks tie those widths
// to the stored record, so a new field width must be entered in both tables.
static_assert(std::accumulate(store::field_widths.begin(), store::field_widths.end(), 0) ==
              store::record_length);

namespace {

constexpr bool layout_matches_record() {
  for (int i = 0; i < store::field_count; ++i) {
    if (field_layouts[i].width != store::field_widths[i]) return false;
  }
  return true;
}
static_assert(layout_matches_record(), "the form's field widths are the data file's");

// Rows and columns count from 1, and the label at index i belongs to record.fields[i].
struct Label {
  int row;
  int column;
  std::string_view text;
};

// Labels of fields 1..20. Label 16 ends in column 65 and its field starts right after it.
constexpr std::array<Label, store::field_count> labels{{
    {4, 3, "AIRCRAFT :"},
    {4, 45, "Engines:"},
    {4, 60, "Model # :"},
    {5, 3, "Pwr Plant Mfg:"},
    {5, 45, "Tot Hr:"},
    {5, 60, "SMOH:"},
    {6, 3, "Manufacturer :"},
    {6, 45, "Year Mfg.:"},
    {7, 3, "Avionics:"},
    {7, 45, "Fuel Capacity (US Gal) :"},
    {10, 3, "Cruise (kts) :"},
    {10, 45, "Endurance 75% :"},
    {11, 3, "Passengers #:"},
    {11, 45, "Useful Cargo :"},
    {12, 3, "Service Ceiling :"},
    {12, 45, "Stall TAS (No Flap) :"},
    {13, 3, "Rate of Climb (SL):"},
    {13, 45, "Ramp Weight:"},
    {14, 3, "User Notes :"},
    {15, 3, "Maintenance Notes :"},
}};

}  // namespace

void draw_record_form(ui::Context& ctx) {
  auto& c = ctx.con;
  normal_colours(ctx);
  console::clear_screen(c);
  put(c, 1, 2, repeated(' ', 78));
  put(c, 1, 2, "AIRCRAFT FILES  " + console::today(c) + "    ");
  put(c, 1, 41, " AIRCRAFT RECORDS       RECORD # ");
  ui::draw_frame(c, 2, 1, 16, 79, 0);
  ui::draw_frame(c, 18, 1, 23, 79, 0);
  for (int i = 0; i < store::field_count; ++i) {
    put(c, labels[i].row, labels[i].column, labels[i].text);
    // After the tenth label, the last one on row 7, a rule fills columns 2..78 of row 8, between
    // the frame's sides.
    if (i == 9) put(c, 8, 2, repeated(double_line, 77));
  }
  show_work_commands(ctx);
}

void show_work_commands(ui::Context& ctx) {
  auto& c = ctx.con;
  clear_command_area(ctx);
  put(c, 18, 5, "  FUNCTION KEY COMMANDS  ");
  put(c, 19, 28, "F1 = GET AIRCRAFT RECORD");
  put(c, 20, 28, "F2 = ADD AIRCRAFT RECORD");
  put(c, 21, 28, "F3 = DELETE RECORD     ");
  put(c, 22, 28, "ESC = EXIT");
  put(c, 23, 65, " ? = HELP ");
}

void clear_command_area(ui::Context& ctx) {
  auto& c = ctx.con;
  normal_colours(ctx);
  // Columns 2..78 only, so the frame's sides in columns 1 and 79 survive.
  for (int row = 19; row <= 22; ++row) put(c, row, 2, repeated(' ', 77));
  ui::centre_text(c, 23, repeated(double_line, 30));
}

void show_mode_label(ui::Context& ctx, std::string_view text) {
  normal_colours(ctx);
  put(ctx.con, 1, 30, text);
}

void show_record(ui::Context& ctx, int number, const store::AircraftRecord& record) {
  auto& c = ctx.con;
  normal_colours(ctx);
  put(c, 1, 74, console::format_using("####", {number}));
  for (int i = 0; i < store::field_count; ++i) {
    const FieldLayout& f = field_layouts[i];
    const std::string& text = record.fields[i];
    std::string shown;
    // The first character alone decides: a marked field shows as blanks, and an empty text ends up
    // the same through the padding below.
    if (!text.empty() && text[0] == empty_field_mark) {
      shown = repeated(' ', f.width);
    } else {
      // A loaded field is always its full width; a shorter or longer text must not spill past its area.
      shown = text.substr(0, f.width);
      shown.resize(f.width, ' ');
    }
    put(c, f.row, f.column, shown);
  }
}

void show_form_notice(ui::Context& ctx, std::string_view text) {
  // The 25 cells from column 29 of the bottom border: a notice is centred in them.
  constexpr int first = 29, room = 25;
  // " Run REPAIR first " has 18 characters, so it starts at column 29 + (25 - 18) / 2 = 32; a text
  // of 30 is cut to 25 and starts at 29.
  const int length = std::min(static_cast<int>(text.size()), room);
  auto& c = ctx.con;
  put(c, 23, first + (room - length) / 2, text.substr(0, static_cast<std::size_t>(length)));
  console::count_pause(c, 1000);
  put(c, 23, first, repeated(double_line, room));
}

// Wipes the screen cells only; the loaded record stays as it is.
void clear_record_display(ui::Context& ctx) {
  auto& c = ctx.con;
  put(c, 1, 74, "    ");
  for (const FieldLayout& f : field_layouts) put(c, f.row, f.column, repeated(' ', f.width));
}

}  // namespace editor
