#pragma once
// UTF-8 read a character at a time, strictly: an overlong form, a surrogate, a code point past
// U+10FFFF or a sequence cut short is no character.
#include <cstddef>
#include <optional>
#include <string_view>

namespace console {

// The code point of the UTF-8 sequence at text[pos], advancing pos; nothing, and pos unmoved, for a
// malformed one.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);
// The offset of the first byte of a text that is not UTF-8, if there is one.
std::optional<std::size_t> first_not_utf8(std::string_view text);

}  // namespace console
