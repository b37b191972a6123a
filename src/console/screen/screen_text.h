#pragma once
// The screen as lines of text, for what a terminal shows outside its cells on every system: the rows
// left readable on the normal screen after a fatal stop, and the notice of a terminal smaller than
// 80 x 25.
#include <string>
#include <vector>

#include "console/console.h"

namespace console {

// The rows from the first to the last that hold anything, each without its trailing blanks and ended
// by CR LF, in UTF-8 (the glyphs of code page 437; NUL and 255 are blanks, as the space is). Empty
// for a blank screen.
std::string screen_text(const Screen& screen);

// What a terminal (or console window) of `rows` x `cols` shows until it is enlarged to 80 x 25: its
// words wrapped to lines of at most `cols` characters (a longer word cut to the width), from the top.
std::vector<std::string> small_terminal_notice(int rows, int cols);

}  // namespace console
