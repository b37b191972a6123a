// Code page 437: the glyph of every code as UTF-8, and back.
#include "console/cp437.h"

#include <array>
#include <string>

namespace console {

namespace {

// Code 0 shows as a blank; 1..31 and 127 show their display glyphs, not control functions.
constexpr std::array<std::string_view, 256> glyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫",  "☼",      "►", "◄", "↕", "‼",
    "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", " ",  "!", "\"", "#",      "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/", "0", "1", "2", "3", "4",  "5", "6",  "7",      "8", "9", ":", ";",
    "<", "=", ">", "?", "@", "A", "B", "C", "D", "E", "F", "G", "H",  "I", "J",  "K",      "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^",  "_",      "`", "a", "b", "c",
    "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",  "q", "r",  "s",      "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "⌂", "Ç", "ü", "é", "â", "ä",  "à", "å",  "ç",      "ê", "ë", "è", "ï",
    "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ",  "Ö", "Ü",  "¢",      "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«",  "»",      "░", "▒", "▓", "│",
    "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└",  "┴", "┬",  "├",      "─", "┼", "╞", "╟",
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘",  "╒", "╓",  "╫",      "╪", "┘", "┌", "█",
    "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ",  "Θ", "Ω",  "δ",      "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■",  "\u00a0",
};

char32_t decode_utf8(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1f) << 6) | (b(1) & 0x3f);
  if (s.size() == 3) return ((b(0) & 0x0f) << 12) | ((b(1) & 0x3f) << 6) | (b(2) & 0x3f);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3f) << 12) | ((b(2) & 0x3f) << 6) | (b(3) & 0x3f);
}

}  // namespace

std::string_view cp437_utf8(uint8_t code) {
  return glyphs[code];
}

std::optional<uint8_t> cp437_from_unicode(char32_t cp) {
  if (cp >= 32 && cp <= 126) return static_cast<uint8_t>(cp);
  // Look-alikes that keyboards and fonts use for the same letters.
  if (cp == U'\u03b2') return 225;  // beta for sharp s
  if (cp == U'\u03bc') return 230;  // Greek mu for micro sign
  if (cp == U'\u2126') return 234;  // ohm sign for omega
  for (int code = 128; code < 256; ++code)
    if (decode_utf8(glyphs[static_cast<std::size_t>(code)]) == cp) return static_cast<uint8_t>(code);
  return std::nullopt;
}

}  // namespace console
