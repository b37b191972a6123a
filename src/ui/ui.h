#pragma once
// The screen toolkit: windows and frames, text placement, the menu selector with its clock,
// line input, and the string utilities (blank trimming, the name sort).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "ui/context.h"

namespace ui {

// ---- windows and frames ----
uint8_t text_attribute(int foreground, int background);
// The inside rectangle top..bottom x left..right; the border is drawn one cell outside it. An inside
// without a row or a column draws nothing.
// grow -1 animates; shadow 0 none, -1 black, else the shadow attribute; title_colour -1 = border colours.
void draw_window(console::Console& c, int top, int left, int bottom, int right, int style, int foreground,
                 int background, int grow, int shadow, int title_colour, std::string_view title, int page = 0,
                 int no_retrace_wait = 0);
void draw_frame(console::Console& c, int top, int left, int bottom, int right, int separators = 0);

// ---- text placement ----
void centre_text(console::Console& c, double row, std::string_view text);
struct KeyPress {
  std::string key;  // as poll_key gave it
  int code = 0;     // code of its first character, 0 for an extended key
};
KeyPress wait_key(console::Console& c);
bool pause_listing(console::Console& c);  // true when the key that ends the pause is Escape

// ---- menu selector and clock ----
inline constexpr std::string_view menu_banner = "VELAIR  -  Flight Simulator Utility Suite  -  Aircraft Directory";
int menu_select(console::Console& c, const std::vector<std::string>& entries, int count, int foreground,
                int background, std::string_view date);
void draw_clock(console::Console& c);

// ---- line input ----
std::string read_line(Context& ctx);
struct NumberCheck {
  bool valid = false;
  int16_t number = 0;
};
NumberCheck check_number(std::string_view text);
struct RecordNumberAnswer {
  std::string text;
  int16_t number = 0;
};
RecordNumberAnswer read_record_number(Context& ctx);
char wait_allowed_key(console::Console& c, std::string_view allowed);

// ---- string utilities ----
std::string trim_blanks(std::string_view text, int ends);  // bit 0 start, bit 1 end
int compare_names(std::string_view a, std::string_view b, int exact);  // <0, 0, >0
// Rearranges order[1..count] (order[0] is not used) by the names they index.
void sort_index_by_name(const std::vector<std::string>& names, std::vector<int16_t>& order, int count,
                        int exact);

}  // namespace ui
