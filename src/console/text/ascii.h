#pragma once
// ASCII letters in upper case, every other byte as it is: DOS names are matched so, and the form,
// the searches and an import store a..z so. Accented letters and code page 437 keep their codes.
#include <string>
#include <string_view>

namespace console {

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

}  // namespace console
