// Numbers as text: the printed form of integers and reals, formatted items, and the number at the
// start of a text.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"

namespace console {

namespace {

constexpr int real_digits = 7;  // significant digits of a single-precision real

// Every digit of the value: a field that overflows shows the number in full, and the largest double
// has 309 digits.
std::string whole_number_text(double v) {
  // Below 10^18 the digits of the integral value are those of its 64-bit integer; -0 (shown "-0")
  // and values that are not finite keep the general form.
  if (v >= 0 && !std::signbit(v) && v < 1e18) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(v)).ptr;
    return std::string(digits, end);
  }
  const int n = std::snprintf(nullptr, 0, "%.0f", v);
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, "%.0f", v);
  return out;
}

}  // namespace

std::string number_text(int16_t n) {
  int v = n;
  return (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v);
}

std::string number_text(float n) {
  double v = n;
  std::string out = std::signbit(v) && v != 0 ? "-" : " ";
  v = std::fabs(v);
  if (std::isnan(v)) return out + "NaN";
  if (std::isinf(v)) return out + "INF";
  if (v == 0) return out + "0";

  // d.dddddde+XX: the 7 significant digits and the power of ten of the first one.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*e", real_digits - 1, v);
  std::string digits(1, buf[0]);
  digits.append(buf + 2, real_digits - 1);
  int exp = std::atoi(buf + 2 + real_digits - 1 + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int nd = static_cast<int>(digits.size());

  bool fixed;
  if (exp >= real_digits)
    fixed = false;
  else if (exp >= 0)
    fixed = true;
  else
    fixed = (-exp - 1) + nd <= real_digits;  // the zeros after the point count as digits

  if (fixed) {
    if (exp >= 0) {
      std::string whole = digits.substr(0, std::min<std::size_t>(digits.size(), exp + 1));
      whole.append(static_cast<std::size_t>(exp + 1) - whole.size(), '0');
      out += whole;
      if (nd > exp + 1) out += "." + digits.substr(static_cast<std::size_t>(exp + 1));
    } else {
      out += "." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (nd > 1) out += "." + digits.substr(1);
  char e[16];
  std::snprintf(e, sizeof e, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  return out + e;
}

std::string format_using(std::string_view templ, std::initializer_list<UsingValue> values) {
  const UsingValue* const vals = values.begin();
  std::string out;
  std::size_t next = 0, pos = 0;
  bool had_field = false;
  for (;;) {
    if (pos == templ.size()) {
      // More values than fields: the template is used again from its start.
      if (had_field && next < values.size()) {
        pos = 0;
        continue;
      }
      break;
    }
    char ch = templ[pos];
    if (ch == '#') {
      std::size_t end = pos;
      while (end < templ.size() && templ[end] == '#') ++end;
      if (next == values.size()) break;
      const UsingValue& v = vals[next++];
      if (v.is_text) report_error(13);  // type mismatch
      double r = std::round(v.number);
      std::string text = r < 0 ? "-" + whole_number_text(-r) : whole_number_text(r);
      std::size_t width = end - pos;
      if (text.size() > width)
        out += '%';
      else
        out.append(width - text.size(), ' ');
      out += text;
      pos = end;
      had_field = true;
      continue;
    }
    if (ch == '\\') {
      std::size_t end = pos + 1;
      while (end < templ.size() && templ[end] == ' ') ++end;
      if (end < templ.size() && templ[end] == '\\') {
        if (next == values.size()) break;
        const UsingValue& v = vals[next++];
        if (!v.is_text) report_error(13);
        std::size_t width = end - pos + 1;
        std::string text = v.text.substr(0, width);
        text.append(width - text.size(), ' ');
        out += text;
        pos = end + 1;
        had_field = true;
        continue;
      }
    }
    out += ch;
    ++pos;
  }
  return out;
}

double text_value(std::string_view text) {
  std::string mantissa, exponent;
  bool sign_allowed = true, point_seen = false, in_exponent = false, exp_sign_allowed = false;
  bool mantissa_digits = false;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\n') continue;
    if (!in_exponent) {
      if ((ch == '+' || ch == '-') && sign_allowed) {
        mantissa += ch;
      } else if (ch >= '0' && ch <= '9') {
        mantissa += ch;
        mantissa_digits = true;
      } else if (ch == '.' && !point_seen) {
        mantissa += ch;
        point_seen = true;
      } else if ((ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd') && mantissa_digits) {
        in_exponent = true;
        exp_sign_allowed = true;
      } else {
        break;
      }
      sign_allowed = false;
    } else {
      if ((ch == '+' || ch == '-') && exp_sign_allowed) {
        exponent += ch;
      } else if (ch >= '0' && ch <= '9') {
        exponent += ch;
      } else {
        break;
      }
      exp_sign_allowed = false;
    }
  }
  if (!mantissa_digits) return 0;
  std::string number = mantissa;
  if (!exponent.empty() && exponent.back() >= '0' && exponent.back() <= '9') number += "e" + exponent;
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace console
