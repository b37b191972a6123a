#pragma once
// Code page 437 glyphs as UTF-8, all 256 codes (0..31 and 127 as their display glyphs).
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

std::string_view cp437_utf8(uint8_t code);
// The code page 437 byte of a Unicode code point, if it has one (for typed non-ASCII characters).
std::optional<uint8_t> cp437_from_unicode(char32_t cp);
// The inverse of cp437_utf8: the code whose glyph is exactly cp (1..255; the blank is 32), with no
// look-alikes.
std::optional<uint8_t> cp437_code(char32_t cp);

}  // namespace console
