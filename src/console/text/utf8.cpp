// UTF-8 decoding, strict, a character at a time.
#include "console/text/utf8.h"

namespace console {

// The lead byte sets the length and the first bits; pos moves only after every check has passed.
// The caller keeps pos below text.size(), as the first byte is read unchecked.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  int length = 1;
  char32_t cp = b0;
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else if (b0 >= 0xE0) {
    // 0xF5 to 0xFF fail the test above and land here, to be refused.
    length = b0 <= 0xEF ? 3 : 0;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xC2) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0x80) {
    // A stray continuation byte, or 0xC0 and 0xC1, which could only begin overlong forms.
    length = 0;
  }
  if (length == 0 || pos + length > text.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // E2 82 AC gives 0x2, 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
  pos += static_cast<std::size_t>(length);
  return cp;
}

std::optional<std::size_t> first_not_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t at = pos;
    // The offset is that of the sequence's lead byte, even when a later byte is the wrong one.
    if (!next_code_point(text, pos)) return at;
  }
  return std::nullopt;
}

}  // namespace console
