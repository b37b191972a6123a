// text_value, number_text and format_using on any text, value and template.
//
// Input: a mode byte, then what the mode reads.
//   0  text_value of the rest: never NaN, and blanks, tabs and line feeds anywhere change nothing.
//   1  a 16-bit integer: text_value reads its number_text back exactly.
//   2  a single-precision real: text_value reads its number_text back to 7 significant digits.
//   3  a template (length byte, bytes) and up to four values, each a type byte and a double or a
//      text: format_using either gives a text or raises 13 for a value of the wrong type; a
//      template with no field comes back unchanged.
//   4  a number field of 1..32 "#" and a double: a value that fits fills the field right-aligned,
//      one that does not is "%" and the value in full; either way the digits are the value rounded.
//   5  a text field of 2..33 characters and a text: the text cut or filled with blanks to the width.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "fuzz_support.h"

namespace {

using console::UsingValue;

constexpr int type_mismatch = 13;

void check_text_value(std::string_view text) {
  const double v = console::text_value(text);
  fuzz::require(!std::isnan(v), "text_value is never NaN");
  std::string packed;
  for (char ch : text)
    if (ch != ' ' && ch != '\t' && ch != '\n') packed += ch;
  const double w = console::text_value(packed);
  fuzz::require(v == w || (std::isnan(v) && std::isnan(w)), "blanks do not change text_value");
}

UsingValue take_value(fuzz::Input& in) {
  if (in.byte() & 1) return UsingValue(std::string(in.bytes(in.byte() & 63)));
  return UsingValue(in.value<double>());
}

std::string format_with(std::string_view templ, const std::vector<UsingValue>& v) {
  switch (v.size()) {
    case 0:
      return console::format_using(templ, {});
    case 1:
      return console::format_using(templ, {v[0]});
    case 2:
      return console::format_using(templ, {v[0], v[1]});
    case 3:
      return console::format_using(templ, {v[0], v[1], v[2]});
    default:
      return console::format_using(templ, {v[0], v[1], v[2], v[3]});
  }
}

void check_any_template(fuzz::Input& in) {
  const std::string templ(in.bytes(in.byte() & 63));
  std::vector<UsingValue> values;
  for (int n = in.byte() % 5; n > 0; --n) values.push_back(take_value(in));
  std::string out;
  try {
    out = format_with(templ, values);
  } catch (const console::Error& e) {
    fuzz::require(e.number == type_mismatch, "a value of the wrong type raises 13");
    return;
  }
  if (templ.find_first_of("#\\") == std::string::npos)
    fuzz::require(out == templ, "a template without fields is copied");
}

void check_number_field(fuzz::Input& in) {
  const std::size_t width = (in.byte() & 31) + 1;
  const double v = in.value<double>();
  const std::string out = console::format_using(std::string(width, '#'), {v});
  if (!std::isfinite(v)) return;
  const double rounded = std::round(v);
  if (out.size() == width && out[0] != '%') {
    const std::size_t first = out.find_first_not_of(' ');
    fuzz::require(first != std::string::npos, "a number field holds digits");
    fuzz::require(console::text_value(out) == rounded, "the field shows the value rounded");
  } else {
    fuzz::require(out[0] == '%' && out.size() > width, "an overflow is marked and grows the field");
    fuzz::require(console::text_value(out.substr(1)) == rounded, "an overflow shows the value in full");
  }
}

void check_text_field(fuzz::Input& in) {
  const std::size_t blanks = in.byte() & 31;
  const std::string text(in.rest());
  const std::string out = console::format_using("\\" + std::string(blanks, ' ') + "\\", {text});
  std::string expected = text.substr(0, blanks + 2);
  expected.resize(blanks + 2, ' ');
  fuzz::require(out == expected, "a text field is the text cut or filled to its width");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  switch (in.byte() % 6) {
    case 0:
      check_text_value(in.rest());
      break;
    case 1: {
      const auto n = in.value<int16_t>();
      fuzz::require(console::text_value(console::number_text(n)) == n, "an integer reads back exactly");
      break;
    }
    case 2: {
      const auto x = in.value<float>();
      if (!std::isfinite(x)) break;
      const double back = console::text_value(console::number_text(x));
      fuzz::require(std::fabs(back - x) <= 5.000001e-7 * std::fabs(static_cast<double>(x)),
                    "a real reads back to 7 significant digits");
      break;
    }
    case 3:
      check_any_template(in);
      break;
    case 4:
      check_number_field(in);
      break;
    default:
      check_text_field(in);
      break;
  }
  return 0;
}
