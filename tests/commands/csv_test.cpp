// The CSV reader and writer on the cases RFC 4180 names, and their places in the text.
#include "commands/csv.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows texts(const commands::CsvText& csv) {
  Rows out;
  for (const auto& row : csv.rows) {
    out.emplace_back();
    for (const auto& f : row) out.back().push_back(f.text);
  }
  return out;
}

TEST(CsvReader, ReadsTheRfcCases) {
  struct Case {
    std::string input;
    Rows rows;
  };
  const Case cases[] = {
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},  // no final line end
      {"\xEF\xBB\xBF"
       "a,b\r\n",
       {{"a", "b"}}},
      {",,\r\n", {{"", "", ""}}},
      {"a,\r\n", {{"a", ""}}},
      {"\"a,b\",c\r\n", {{"a,b", "c"}}},
      {"\"say \"\"hi\"\"\"\r\n", {{"say \"hi\""}}},
      {"\"\"\r\n", {{""}}},
      {"\"two\r\nlines\",x\r\n\"lf\nonly\"\n", {{"two\r\nlines", "x"}, {"lf\nonly"}}},
      {"a\r\n\r\n\nb\r\n", {{"a"}, {"b"}}},  // empty lines hold no row
      {" a , b \r\n", {{" a ", " b "}}},
      {"a\rb\r\n", {{"a\rb"}}},  // a lone CR is no line end
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    const commands::CsvText csv = commands::read_csv(c.input);
    EXPECT_FALSE(csv.error.has_value());
    EXPECT_EQ(texts(csv), c.rows);
  }
}

TEST(CsvReader, StopsAtASyntaxErrorAndSaysWhere) {
  struct Case {
    std::string input;
    long line, column;
    std::size_t rows_before;
  };
  const Case cases[] = {
      {"a,b\r\nc,\"open\r\nmore", 2, 3, 1},  // no closing quote: where the field starts
      {"a,b\r\nab\"c\r\n", 2, 3, 1},         // a quote inside an unquoted field
      {"\"a\"b,c\r\n", 1, 4, 0},             // text after the closing quote
      {"\"x\r\ny\",\"é\"z\r\n", 2, 7, 0},    // columns count characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    const commands::CsvText csv = commands::read_csv(c.input);
    ASSERT_TRUE(csv.error.has_value());
    EXPECT_EQ(csv.error->at.line, c.line);
    EXPECT_EQ(csv.error->at.column, c.column);
    EXPECT_EQ(csv.rows.size(), c.rows_before);
  }
}

TEST(CsvReader, GivesEachFieldItsLineAndColumn) {
  const commands::CsvText csv = commands::read_csv("\xEF\xBB\xBFn,é,x\r\n\"a\nb\",c,\r\n");
  ASSERT_EQ(csv.rows.size(), 2u);
  EXPECT_EQ(csv.rows[0][2].at.column, 5);  // the mark is not counted, é is one character
  EXPECT_EQ(csv.rows[1][1].at.line, 3);
  EXPECT_EQ(csv.rows[1][1].at.column, 4);
  EXPECT_EQ(csv.rows[1][2].at.column, 6);
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBack) {
  std::string out;
  commands::append_csv_row(out, {"plain", "a,b", "say \"hi\"", "two\r\nlines", "lf\n", ""});
  EXPECT_EQ(out, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"lf\n\",\r\n");
  const commands::CsvText back = commands::read_csv(out);
  EXPECT_EQ(texts(back), (Rows{{"plain", "a,b", "say \"hi\"", "two\r\nlines", "lf\n", ""}}));
}

}  // namespace
