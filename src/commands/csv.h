#pragma once
// A small RFC 4180 reader and writer: fields separated by commas, records by CRLF (LF is accepted
// too), a field in double quotes may hold commas, line ends and doubled quotes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// A place in a text: the line from 1 and the column (in characters) from 1.
struct TextPosition {
  long line = 1;
  long column = 1;
  // Steps over one byte of UTF-8 text; a continuation byte does not start a new column.
  void advance(char c) {
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }
};

struct CsvField {
  std::string text;
  TextPosition at;  // where the field starts (its opening quote, if quoted)
};
using CsvRow = std::vector<CsvField>;

struct CsvSyntaxError {
  TextPosition at;
  std::string what;
};

// The rows of a text, up to the first syntax error. A byte-order mark at the start is skipped; an
// empty line holds no row.
struct CsvText {
  std::vector<CsvRow> rows;
  std::optional<CsvSyntaxError> error;
};
CsvText read_csv(std::string_view text);

// Appends one record, quoting the fields that need it, ended with CRLF.
void append_csv_row(std::string& out, const std::vector<std::string>& fields);

}  // namespace commands
