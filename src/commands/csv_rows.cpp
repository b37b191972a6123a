// The rows of a CSV import: a header that names the columns, then a record a line, each value with
// its place in the text.
#include <algorithm>

#include "commands/row_checker.h"
#include "console/text/utf8.h"

namespace commands {

namespace {

// The place of byte `offset` of a field's text: a quote inside a quoted field is written twice.
TextPosition place_in_field(const CsvField& field, std::size_t offset) {
  TextPosition at = field.at;
  if (field.quoted) at.advance('"');
  for (std::size_t i = 0; i < offset; ++i) {
    at.advance(field.text[i]);
    if (field.quoted && field.text[i] == '"') at.advance('"');
  }
  return at;
}

// One problem for a record that is not UTF-8, at its first byte that is not.
bool refuse_if_not_utf8(const CsvRow& row, RowChecker& checker) {
  for (const CsvField& f : row.fields) {
    if (const std::optional<std::size_t> bad = console::first_not_utf8(f.text)) {
      checker.refuse(place_in_field(f, *bad), not_utf8_text(f.text[*bad]));
      return true;
    }
  }
  return false;
}

bool is_empty_row(const CsvRow& row) {
  return row.count == row.fields.size() &&
         std::all_of(row.fields.begin(), row.fields.end(),
                     [](const CsvField& f) { return !f.cut && is_blank(f.text); });
}

// Whether the rows can be read by the header: it names known columns, each once.
bool check_header(const CsvRow& header, RowChecker& checker) {
  if (refuse_if_not_utf8(header, checker)) return false;
  const std::string& first = header.fields.front().text;
  if (header.count == 1 && !column_index(first)) {
    for (std::string_view separator : {";", "\t"}) {
      if (first.find(separator) == std::string::npos) continue;
      checker.refuse(header.fields.front().at, "the header is one column with " + quoted_text(separator) +
                                                   " in it: the separator must be a comma");
      return false;
    }
  }
  bool sound = true;
  std::array<bool, field_columns.size() + 1> seen{};
  for (const CsvField& name : header.fields) {
    const std::optional<int> k = column_index(name.text);
    if (!k) {
      checker.refuse(name.at, quoted_text(name.text) + ": unknown column");
      sound = false;
    } else if (seen[static_cast<std::size_t>(*k + 1)]) {
      checker.refuse(name.at, name.text + ": the column is named twice");
      sound = false;
    } else {
      seen[static_cast<std::size_t>(*k + 1)] = true;
    }
  }
  return sound;
}

}  // namespace

void read_csv_rows(ByteStream& in, RowChecker& checker) {
  if (looks_like_utf16(in)) {
    checker.refuse({}, utf16_text);
    return;
  }
  CsvReader reader(in);
  CsvRow header;
  std::optional<CsvSyntaxError> error;
  if (!reader.next(header, error)) return;
  if (error) {
    checker.refuse(error->at, error->what);
    return;
  }
  if (!check_header(header, checker)) return;
  CsvRow row;
  while (reader.next(row, error)) {
    if (error) {
      checker.refuse(error->at, error->what);
      continue;
    }
    if (is_empty_row(row)) {
      checker.empty_row();
      continue;
    }
    if (refuse_if_not_utf8(row, checker)) continue;
    const long line = row.fields.front().at.line;
    if (row.count != header.count) {
      checker.refuse({line, 0},
                     std::to_string(row.count) + " fields, the header names " + std::to_string(header.count));
      continue;
    }
    checker.begin_row({line, 0});
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      const CsvField& f = row.fields[i];
      checker.value({header.fields[i].text, InputValue::Kind::text, f.text, f.cut, f.at});
    }
    checker.end_row();
  }
}

}  // namespace commands
