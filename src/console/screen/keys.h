#pragma once
// The keys as the program reads them. A key arrives as the PC keyboard buffer holds it (a character
// code, or 0 and a scan code for an extended key) and is read as a key text: its character, or NUL
// and the scan code; F1..F9 read as the texts assigned to them.
#include <cstdint>

namespace console {

// PC scan codes of the keys the system distinguishes.
namespace scan {
inline constexpr uint8_t f1 = 59, f9 = 67, f10 = 68, home = 71, up = 72, page_up = 73, left = 75, right = 77,
                         end = 79, down = 80, page_down = 81, ins = 82, del = 83, ctrl_left = 115,
                         ctrl_right = 116, ctrl_end = 117, escape = 1, enter = 28, backspace = 14;
}

// The character codes of the keys the screens tell apart by their character, and of F1..F9, which
// read as the single characters function_key(1) .. function_key(9) (assigned at the start).
namespace key_code {
inline constexpr uint8_t ctrl_c = 3, backspace = 8, enter = 13, escape = 27;
inline constexpr int function_key_count = 9;
constexpr uint8_t function_key(int n) {
  return static_cast<uint8_t>(200 + n);
}
inline constexpr uint8_t f1 = function_key(1), f2 = function_key(2), f3 = function_key(3);
}  // namespace key_code

}  // namespace console
