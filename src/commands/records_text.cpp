// Records as text: the stored bytes of a field as UTF-8 and back, the export in both formats, and the
// import, read by the reader of its format into the row checker.
#include "commands/records_text.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands/row_checker.h"
#include "console/text/ascii.h"
#include "console/text/cp437.h"
#include "console/text/utf8.h"

namespace commands {

namespace {

std::string code_point_name(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

bool is_control(char32_t cp) {
  return cp < 32 || cp == 127 || (cp >= 0x80 && cp < 0xA0);
}

}  // namespace

std::optional<Format> format_named(std::string_view name) {
  if (name == "csv") return Format::csv;
  if (name == "json") return Format::json;
  return std::nullopt;
}

std::string exported_value(std::string_view stored) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  std::string out;
  out.reserve(stored.size());
  for (char c : stored) out += console::cp437_utf8(static_cast<uint8_t>(c));
  return out;
}

// The blanks are trimmed before the characters are made codes: the symbol an export writes for a
// control code is no blank, and its code is kept at either end.
StoredValue stored_value(std::string_view utf8, int width) {
  StoredValue v;
  utf8 = trimmed(utf8);
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // Code page 437 holds printable ASCII as itself.
    if (const auto b = static_cast<unsigned char>(utf8[pos]); b >= 0x20 && b < 0x7F) {
      v.bytes += console::ascii_upper(static_cast<char>(b));
      ++pos;
      continue;
    }
    const std::optional<char32_t> cp = console::next_code_point(utf8, pos);
    if (!cp) {
      v.refusal = "not valid UTF-8";
      return v;
    }
    if (is_control(*cp)) {
      v.refusal = "control character " + code_point_name(*cp);
      return v;
    }
    const std::optional<uint8_t> code = console::cp437_code(*cp);
    if (!code) {
      v.refusal = code_point_name(*cp) + " is not a character of code page 437";
      return v;
    }
    v.bytes += console::ascii_upper(static_cast<char>(*code));
  }
  if (static_cast<int>(v.bytes.size()) > width) {
    v.refusal = std::to_string(v.bytes.size()) + " characters, the field holds " + std::to_string(width);
    v.bytes.resize(static_cast<std::size_t>(width));
  }
  return v;
}

std::string export_text(const std::vector<store::NumberedRecord>& records, Format format) {
  std::string out;
  if (format == Format::csv) {
    std::vector<std::string> row{std::string(number_column)};
    for (std::string_view c : field_columns) row.emplace_back(c);
    append_csv_row(out, row);
    for (const store::NumberedRecord& r : records) {
      row[0] = std::to_string(r.number);
      for (std::size_t k = 0; k < field_columns.size(); ++k) row[k + 1] = exported_value(r.record.fields[k]);
      append_csv_row(out, row);
    }
    return out;
  }
  // One object a line, the keys in file order.
  out += "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    nlohmann::ordered_json o;
    o[std::string(number_column)] = records[i].number;
    for (std::size_t k = 0; k < field_columns.size(); ++k)
      o[std::string(field_columns[k])] = exported_value(records[i].record.fields[k]);
    out += i == 0 ? "\n" : ",\n";
    out += o.dump();
  }
  out += records.empty() ? "]\n" : "\n]\n";
  return out;
}

ImportedRows read_import(InputBytes& input, Format format, const std::function<bool(int)>& in_use,
                         store::InUse numbers_in_use) {
  ImportedRows out;
  RowChecker checker(out, in_use, numbers_in_use);
  ByteStream stream(input);
  if (format == Format::csv) {
    read_csv_rows(stream, checker);
  } else {
    read_json_rows(stream, checker);
  }
  checker.finish();
  return out;
}

ImportedRows read_import(std::string_view text, Format format, const std::function<bool(int)>& in_use,
                         store::InUse numbers_in_use) {
  TextBytes bytes(text);
  return read_import(bytes, format, in_use, numbers_in_use);
}

}  // namespace commands
