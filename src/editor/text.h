#pragma once
// Small writing helpers shared by the editor's screens.
#include <string>
#include <string_view>

#include "console/console.h"
#include "ui/context.h"

namespace editor {

// The configured colour pair of the parameters.
inline void normal_colours(ui::Context& ctx) {
  console::set_colours(ctx.con, ctx.params.foreground, ctx.params.background);
}

// Writes text at (row, column) in the current colours.
inline void put(console::Console& c, int row, int column, std::string_view text) {
  console::move_cursor(c, row, column);
  console::write_text(c, text);
}

inline std::string repeated(char ch, int n) {
  return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ch);
}

inline constexpr char double_line = '\xCD';  // the double horizontal line, 205

}  // namespace editor
