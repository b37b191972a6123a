// Numbers as text, formatted items and the number at the start of a text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "console/console.h"

namespace console {
namespace {

// A number that is not negative gets a space where the minus sign would stand, so 5 gives " 5" and
// -7 gives "-7". The last two cases are the limits of int16_t.
TEST(NumberText, Integers) {
  struct Case {
    int16_t n;
    const char* text;
  };
  const Case cases[] = {{0, " 0"}, {5, " 5"}, {-7, "-7"}, {-12, "-12"}, {9999, " 9999"},
                        {32767, " 32767"}, {-32768, "-32768"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.n);
    EXPECT_EQ(number_text(k.n), k.text);
  }
}

TEST(NumberText, Reals) {
  struct Case {
    float n;
    const char* text;
  };
  // Up to seven significant digits are shown, with no zero before the point. 9999999 still prints
  // plainly while 1e7, with eight digits, turns to an exponent. On the small side 1e-7 fits in
  // seven decimals, but 1.5e-7 would need eight and becomes " 1.5E-07".
  const Case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {4000.0f, " 4000"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {0.1f, " .1"},  // single-precision noise is rounded away
      {1.5f, " 1.5"},
      {123.456f, " 123.456"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {1.23456789f, " 1.234568"},
      {9999999.0f, " 9999999"},
      {1e7f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {-1e10f, "-1E+10"},
      {0.001f, " .001"},
      {1e-7f, " .0000001"},  // seven digits after the point still fit
      {1.5e-7f, " 1.5E-07"},
      {1.234e-8f, " 1.234E-08"},
      {3e38f, " 3E+38"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(number_text(k.n), k.text);
  }
  EXPECT_EQ(number_text(std::numeric_limits<float>::infinity()), " INF");  // never garbage
}

TEST(FormatUsing, NumberTextAndLiteralFields) {
  struct Case {
    // Only a label for the trace, and not always the template used: the call that fills out has
    // its own. The calls run while the table is built, so an exception there ends the test before
    // any case is compared.
    const char* templ;
    std::string out;
    std::string expected;
  };
  const Case cases[] = {
      {"####", format_using("####", {5}), "   5"},
      {"####", format_using("####", {12345}), "%12345"},
      {"#####", format_using("#####", {17}), "   17"},
      {"#### neg", format_using("####", {-12}), " -12"},
      {"## too narrow for the sign", format_using("##", {-12}), "%-12"},
      {"#### rounds", format_using("####", {2.5}), "   3"},
      {"#### rounds down", format_using("####", {7.4}), "   7"},
      {"text cut", format_using("\\   \\", {"ABCDEFG"}), "ABCDE"},
      {"text padded", format_using("\\   \\", {"AB"}), "AB   "},
      {"two backslashes", format_using("\\\\", {"XYZ"}), "XY"},
      {"menu line", format_using("##  \\    \\", {3, "EDIT"}), " 3  EDIT  "},
      {"literals", format_using("No.####!", {7}), "No.   7!"},
      {"lone backslash", format_using("a\\b##", {4}), "a\\b 4"},
      {"template used again", format_using("###", {1, 22}), "  1 22"},
      {"no values", format_using("ab##cd", {}), "ab"},
      {"no fields", format_using("plain", {}), "plain"},
      // -2^240 has 73 digits: an overflowing field shows every one of them.
      {"huge value in full",
       format_using("####", {-1766847064778384329583297500742918515827483896875618958121606201292619776.0}),
       "%-1766847064778384329583297500742918515827483896875618958121606201292619776"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.templ);
    EXPECT_EQ(k.out, k.expected);
  }
}

// The digits of a number field, as printf's "%.0f" of the rounded value gives them, right-aligned in
// the field or after "%" when they overflow it: the reference the field's own digit writing must match
// for every value, also around 10^18, -0, halves and values that are not finite.
TEST(FormatUsing, NumberFieldsMatchPrintfDigits) {
  const auto reference = [](double v, std::size_t width) {
    // std::round takes halves away from zero: 2.5 becomes 3 and -0.5 becomes -1.
    const double r = std::round(v);
    // The largest double has 309 digits, so 400 bytes hold every finite value.
    char digits[400];
    // The minus sign of a value below zero is added by hand on the next line. Negative zero is not
    // below zero, so printf writes its sign: -0.4 rounds to -0 and gives "-0", in a field of five
    // "   -0".
    std::snprintf(digits, sizeof digits, "%.0f", r < 0 ? -r : r);
    const std::string text = (r < 0 ? "-" : "") + std::string(digits);
    return text.size() > width ? "%" + text : std::string(width - text.size(), ' ') + text;
  };
  // The two neighbours of 1e18 that a double can hold are listed, one on each side, along with
  // values beyond the range of 64-bit integers.
  const double values[] = {0,
                           -0.0,
                           -0.4,
                           0.4,
                           0.5,
                           -0.5,
                           1.5,
                           2.5,
                           9,
                           10,
                           9999,
                           99999,
                           100000,
                           -9999,
                           32767,
                           -32768,
                           4503599627370497.0,
                           9007199254740993.0,
                           123456789012345678.0,
                           999999999999999872.0,
                           1e18,
                           1000000000000000128.0,
                           -1e18,
                           9223372036854775807.0,
                           1.8446744073709552e19,
                           1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(format_using("#####", {v}), reference(v, 5));
    // In a field of one, every text longer than a single character takes the overflow path, so 10
    // gives "%10" here but "   10" above.
    EXPECT_EQ(format_using("#", {v}), reference(v, 1));
  }
}

TEST(FormatUsing, ValueOfTheWrongKindIsATypeMismatch) {
  // The unary plus turns each lambda into a plain function pointer; two lambdas have different
  // types and could not share one list.
  for (auto f : {+[] { return format_using("###", {"x"}); }, +[] { return format_using("\\ \\", {5}); }}) {
    try {
      f();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number, 13);
    }
  }
}

TEST(TextValue, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  };
  // Blanks, tabs and line feeds are skipped even inside the number, so "1 2" is 12 and "3 e 2" is
  // 300. Reading stops at the first character that cannot continue the number: "1.2.3" gives 1.2.
  // D works as an exponent letter like E, an exponent without digits is ignored, and text with no
  // number gives 0.
  const Case cases[] = {
      {"21:05:33", 21}, {"", 0},        {"1 2", 12},      {" -3.5xyz", -3.5}, {"\t4\n2", 42},
      {"+7", 7},        {"--5", 0},     {"1.2.3", 1.2},   {".5", 0.5},        {".", 0},
      {"abc", 0},       {"1E3", 1000},  {"12E+2", 1200},  {"2.5D-1", 0.25},   {"3 e 2", 300},
      {"1e", 1},        {"1E-", 1},     {"7-3", 7},       {"0042", 42},       {"- 8", -8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("\"") + k.text + "\"");
    EXPECT_DOUBLE_EQ(text_value(k.text), k.value);
  }
}

}  // namespace
}  // namespace console
