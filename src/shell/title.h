#pragma once
// The title screen (the logo, its tune and the blinds wipe) and the two information pages.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "ui/context.h"

namespace shell {

inline constexpr std::string_view title_tune = "T240 o2 L4 E L6 G L2 G L6 F L6 E L6 D L2 EFF#G";
inline constexpr int logo_width = 66;
inline constexpr int logo_top_row = 10;

// The seven 66-character lines of a logo picture, rows 10..16, in code page 437. Picture 1 runs the
// upper rule in front of the letters' strokes and the lower one behind them; picture 2 the reverse.
using LogoPicture = std::array<std::string, 7>;
const LogoPicture& logo_picture(int picture);

void show_title(ui::Context& ctx);

// The order in which the wipe blanks the 2000 cells: eight interleaved passes of 250 cells each,
// closing in from both ends of every run of eight cells.
const std::array<int16_t, 2000>& blinds_order();
// Blanks every cell with attribute in the blinds order, about half a second in all; the cursor stays.
void blinds_fill(console::Console& c, uint8_t attribute);

void show_information(ui::Context& ctx);

}  // namespace shell
