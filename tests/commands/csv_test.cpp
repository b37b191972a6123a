// The CSV reader and writer on the cases RFC 4180 names, their places in the text, the reading on
// after a syntax error, and the bounds on what the reader holds.
#include "commands/csv.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct CsvText {
  std::vector<commands::CsvRow> rows;
  std::vector<commands::CsvSyntaxError> errors;
};

CsvText read_all(std::string_view text, std::size_t piece = 1 << 20) {
  commands::TextBytes bytes(text, piece);
  commands::ByteStream in(bytes);
  commands::CsvReader reader(in);
  CsvText out;
  commands::CsvRow row;
  std::optional<commands::CsvSyntaxError> error;
  while (reader.next(row, error)) {
    if (error) {
      out.errors.push_back(*error);
    } else {
      out.rows.push_back(row);
    }
  }
  return out;
}

Rows texts(const CsvText& csv) {
  Rows out;
  for (const auto& row : csv.rows) {
    out.emplace_back();
    for (const auto& f : row.fields) out.back().push_back(f.text);
  }
  return out;
}

TEST(CsvReader, ReadsTheRfcCasesWhateverThePiecesOfTheText) {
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
      {"a\r", {{"a\r"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::PrintToString(c.input) + " in pieces of " + std::to_string(piece));
      const CsvText csv = read_all(c.input, piece);
      EXPECT_TRUE(csv.errors.empty());
      EXPECT_EQ(texts(csv), c.rows);
    }
  }
}

TEST(CsvReader, SaysWhereASyntaxErrorIsAndReadsOnAtTheNextRecord) {
  struct Case {
    std::string input;
    long line, column;
    std::string what;  // the start of it
    Rows rows;         // every record read, before and after the error
  };
  const Case cases[] = {
      // An unclosed quote: told where the field starts; the lines after the quote's are read again.
      {"a,b\r\nc,\"open\r\nd,e\r\nf\r\n",
       2,
       3,
       "the quoted field has no closing",
       {{"a", "b"}, {"d", "e"}, {"f"}}},
      {"a,b\r\nc,\"open", 2, 3, "the quoted field has no closing", {{"a", "b"}}},
      {"a,b\r\nab\"c,d\r\ne,f\r\n", 2, 3, "a double quote in a field", {{"a", "b"}, {"e", "f"}}},
      {"\"a\"b,c\r\nd\r\n", 1, 4, "text after the closing double quote", {{"d"}}},
      {"\"x\r\ny\",\"é\"z\r\nw\r\n", 2, 7, "text after the closing", {{"w"}}},  // columns count characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    const CsvText csv = read_all(c.input, 3);
    ASSERT_EQ(csv.errors.size(), 1u);
    EXPECT_EQ(csv.errors[0].at.line, c.line);
    EXPECT_EQ(csv.errors[0].at.column, c.column);
    EXPECT_EQ(csv.errors[0].what.substr(0, c.what.size()), c.what);
    EXPECT_EQ(texts(csv), c.rows);
  }
}

TEST(CsvReader, GivesEachFieldItsLineAndColumn) {
  const CsvText csv = read_all("\xEF\xBB\xBFn,é,x\r\n\"a\nb\",c,\r\n");
  ASSERT_EQ(csv.rows.size(), 2u);
  EXPECT_EQ(csv.rows[0].fields[2].at.column, 5);  // the mark is not counted, é is one character
  EXPECT_EQ(csv.rows[1].fields[1].at.line, 3);
  EXPECT_EQ(csv.rows[1].fields[1].at.column, 4);
  EXPECT_EQ(csv.rows[1].fields[2].at.column, 6);
  // After an unclosed quote the lines read again keep their places.
  const CsvText again = read_all("a\r\n\"open\r\nb,c\r\n");
  ASSERT_EQ(again.rows.size(), 2u);
  EXPECT_EQ(again.rows[1].fields[1].at.line, 3);
  EXPECT_EQ(again.rows[1].fields[1].at.column, 3);
}

TEST(CsvReader, HoldsNoMoreThanAFieldAndARecordMayKeep) {
  const std::string long_field(commands::max_field_bytes + 10, 'x');
  const std::string many_fields(commands::max_row_fields + 100, ',');
  const CsvText csv =
      read_all(long_field + ",\"" + long_field + "\"\r\n" + many_fields + "\r\nlast\r\n", 4096);
  ASSERT_EQ(csv.rows.size(), 3u);
  for (const commands::CsvField& f : csv.rows[0].fields) {
    EXPECT_TRUE(f.cut);
    EXPECT_EQ(f.text.size(), commands::max_field_bytes);
  }
  EXPECT_EQ(csv.rows[1].fields.size(), commands::max_row_fields);
  EXPECT_EQ(csv.rows[1].count, commands::max_row_fields + 101);
  EXPECT_EQ(texts(csv)[2], std::vector<std::string>{"last"});

  // A quote left open runs on past a line end for no more than a field holds; the records after
  // its line are read again.
  std::string rows;
  while (rows.size() <= commands::max_field_bytes) rows += "row " + std::to_string(rows.size()) + ",x\r\n";
  const CsvText open = read_all("\"open\r\n" + rows, 4096);
  ASSERT_EQ(open.errors.size(), 1u);
  EXPECT_EQ(open.errors[0].what.substr(0, 30), "the quoted field runs on for m");
  EXPECT_EQ(texts(open).size(), static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')));
  EXPECT_EQ(open.rows.back().fields[0].at.line, static_cast<long>(open.rows.size()) + 1);
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBack) {
  std::string out;
  commands::append_csv_row(out, {"plain", "a,b", "say \"hi\"", "two\r\nlines", "lf\n", ""});
  EXPECT_EQ(out, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"lf\n\",\r\n");
  EXPECT_EQ(texts(read_all(out)), (Rows{{"plain", "a,b", "say \"hi\"", "two\r\nlines", "lf\n", ""}}));
}

}  // namespace
