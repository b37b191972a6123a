// Code page 437: the glyph of every code as UTF-8, and back.
#include "console/text/cp437.h"

#include <array>
#include <string>
#include <unordered_map>

#include "console/text/utf8.h"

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

// Exactly the characters cp437_utf8 gives: each stands for one code, so that a text goes back to the
// bytes it came from. Code 0 is shown as a blank, which stands for the blank.
const std::unordered_map<char32_t, uint8_t>& codes_of_glyphs() {
  static const std::unordered_map<char32_t, uint8_t> codes = [] {
    std::unordered_map<char32_t, uint8_t> m;
    for (int code = 1; code < 256; ++code) {
      std::size_t pos = 0;
      if (auto cp = next_code_point(glyphs[static_cast<std::size_t>(code)], pos))
        m.emplace(*cp, static_cast<uint8_t>(code));
    }
    return m;
  }();
  return codes;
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
  // The symbols of the control codes are not typed as those codes.
  if (const std::optional<uint8_t> code = cp437_code(cp); code && *code >= 128) return code;
  return std::nullopt;
}

std::optional<uint8_t> cp437_code(char32_t cp) {
  const auto& codes = codes_of_glyphs();
  const auto found = codes.find(cp);
  if (found == codes.end()) return std::nullopt;
  return found->second;
}

}  // namespace console
