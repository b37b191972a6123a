/*
 * Draws the title sequence and the information pages. The logo is assembled from letter patterns
 * into two pictures that differ only in which rule row the letters cross; show_title shows one
 * after the other, then wipes the screen in a scattered cell order. Pictures and order are built
 * on first use and kept for the rest of the run.
 */
#include "shell/title.h"

#include "ui/ui.h"

namespace shell {

namespace {

constexpr uint8_t full_block = 219, light_shade = 176, double_rule = 205;

// The letter rows of the logo, '#' for a full block and '+' for its shadow. Every run of blocks is
// followed by exactly one shadow cell; the letters are 51 columns wide.
constexpr std::array<std::string_view, 5> letter_rows{
    "##+   ##+ #######+ ##+      #######+ ####+ ######+ ",
    "##+   ##+ ##+      ##+      ##+  ##+  ##+  ##+  ##+",
    " ##+ ##+  ######+  ##+      #######+  ##+  ######+ ",
    "  ##+##+  ##+      ##+      ##+  ##+  ##+  ##+ ##+ ",
    "   ###+   #######+ #######+ ##+  ##+ ####+ ##+  ##+",
};
// letter_line copies a row without checking the line's end, so a longer row could write past it.
static_assert(letter_rows[0].size() == 51 && letter_rows[1].size() == 51 && letter_rows[2].size() == 51 &&
              letter_rows[3].size() == 51 && letter_rows[4].size() == 51);

// Offsets count from 0 within a logo line: letters fill 6 to 56 and the rule 2 to 61, so
// logo_width must be at least 62.
constexpr int letter_indent = 6, rule_indent = 2, rule_length = 60;

std::string letter_line(std::string_view pattern) {
  std::string line(logo_width, ' ');
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char p = pattern[i];
    // Everything except the two marks becomes a space, which rule_line reads as a gap where the
    // rule shows.
    line[letter_indent + i] = static_cast<char>(p == '#' ? full_block : p == '+' ? light_shade : ' ');
  }
  return line;
}

// A rule row; crossed, it takes the block and shadow cells of the letter line next to it.
std::string rule_line(const std::string* crossing) {
  std::string line(logo_width, ' ');
  for (int i = rule_indent; i < rule_indent + rule_length; ++i) {
    // Without a crossing line each position counts as empty, which gives an unbroken rule.
    const char over = crossing ? (*crossing)[i] : ' ';
    line[i] = over != ' ' ? over : static_cast<char>(double_rule);
  }
  return line;
}

// Rows 1 and 5 are rules and the others letters. Picture 1 has its lower rule crossed by row 4,
// picture 2 its upper rule by row 2.
LogoPicture make_picture(int picture) {
  LogoPicture lines;
  lines[0] = letter_line(letter_rows[0]);
  lines[2] = letter_line(letter_rows[1]);
  lines[3] = letter_line(letter_rows[2]);
  lines[4] = letter_line(letter_rows[3]);
  lines[6] = letter_line(letter_rows[4]);
  // The rules come last because they copy cells from letter rows that must already be filled.
  lines[1] = rule_line(picture == 2 ? &lines[2] : nullptr);
  lines[5] = rule_line(picture == 1 ? &lines[4] : nullptr);
  return lines;
}

constexpr int blinds_passes = 8, blinds_cells_per_pass = 250;
// Each offset from 0 to 7 must appear exactly once: 8 passes of 250 cells then cover all 2000
// cells with no repeats, the last being 7 + 8 * 249 = 1999. A duplicate would leave some cells
// unwiped.
constexpr std::array<int, blinds_passes> blinds_starts{0, 7, 1, 6, 2, 5, 3, 4};
// The wipe takes about half a second, paced in small batches so that it is seen on any terminal.
constexpr int blinds_batch = 50;
constexpr double blinds_seconds = 0.5;

constexpr std::array<std::string_view, 6> information_page_1{
    "With the addition of the AIRCRAFT DIRECTORY MODULE, we can  ",
    "keep important logs and specifications on over 9,000 diff-  ",
    "erent aircraft and SEARCH on a wealth of file data on each  ",
    "plane in your directory. Information such as manufacturer,  ",
    "fuel capacity, SMOH, total time, ceiling, flight character- ",
    "istics and much, much more. Begin your directory today.     ",
};
constexpr std::array<std::string_view, 6> information_page_2{
    "Before you can use the AIRCRAFT DIRECTORY MODULE, we must  ",
    "prepare the index files for the data base. Choose number 5 ",
    "INSTALL and select the path that you'll set up when you    ",
    "EDIT the parameters using VELAIR . If you used the INSTALL  ",
    "program provided, then this step is unnecessary.           ",
    "Refer to docs - INDEX FILES for a more thorough discussion.",
};

void show_page(ui::Context& ctx, const std::array<std::string_view, 6>& lines) {
  auto& c = ctx.con;
  const int fg = ctx.params.foreground, bg = ctx.params.background;
  ui::draw_window(c, 8, 8, 15, 72, 2, fg, bg, -1, -1, fg, " Why AVORA ");
  // Six lines fill rows 9 to 14, just inside a window that spans rows 8 to 15; a seventh would
  // overwrite the bottom border.
  for (std::size_t i = 0; i < lines.size(); ++i) ui::centre_text(c, 9 + static_cast<double>(i), lines[i]);
  ui::centre_text(c, 18, "Press any key");
  ui::wait_key(c);
  console::clear_screen(c);
}

}  // namespace

const LogoPicture& logo_picture(int picture) {
  // Both pictures are built on the first call, and the returned reference stays valid afterwards.
  // A number other than 2 selects the first picture.
  static const LogoPicture first = make_picture(1), second = make_picture(2);
  return picture == 2 ? second : first;
}

void show_title(ui::Context& ctx) {
  auto& c = ctx.con;
  const int fg = ctx.params.foreground, bg = ctx.params.background;
  console::set_colours(c, fg, bg);
  console::clear_screen(c);
  const uint8_t attribute = ui::text_attribute(fg, bg);
  const auto draw = [&](const LogoPicture& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      ui::centre_text(c, logo_top_row + static_cast<double>(i), lines[i]);
  };
  draw(logo_picture(1));
  console::wait_seconds(c, 1);
  console::play_tune(c, title_tune);
  // Drawn over the first picture without clearing; both have lines of the same width in the same
  // rows, so every old cell is replaced.
  draw(logo_picture(2));
  console::wait_seconds(c, 1);
  blinds_fill(c, attribute);
}

const std::array<int16_t, 2000>& blinds_order() {
  static const auto order = [] {
    std::array<int16_t, 2000> cells{};
    std::size_t k = 0;
    for (int start : blinds_starts)
      for (int i = 0; i < blinds_cells_per_pass; ++i) cells[k++] = static_cast<int16_t>(start + 8 * i);
    return cells;
  }();
  return order;
}

void blinds_fill(console::Console& c, uint8_t attribute) {
  const auto& order = blinds_order();
  // The 2000 cells make 40 batches of 50, so each pause is 0.5 / 40 = 0.0125 seconds expressed in
  // ticks. Starting the product with a double keeps the fraction.
  constexpr double pause_ticks =
      blinds_seconds * console::ticks_per_second * blinds_batch / (blinds_passes * blinds_cells_per_pass);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int cell = order[k];
    // Cells count from 0 across the rows while the screen counts from 1: with 80 columns, cell 85
    // is row 2, column 6.
    console::write_cells(c, " ", cell / console::screen_cols + 1, cell % console::screen_cols + 1, attribute);
    // Testing k + 1 puts the pause after a full batch, not before the first cell.
    if ((k + 1) % blinds_batch == 0) console::idle_ticks(c, pause_ticks);
  }
}

void show_information(ui::Context& ctx) {
  show_page(ctx, information_page_1);
  show_page(ctx, information_page_2);
}

}  // namespace shell
