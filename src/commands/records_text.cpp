#include "commands/records_text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "console/cp437.h"

namespace commands {

namespace {

// The code point of the UTF-8 sequence at text[pos], advancing pos; nothing for a malformed one.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  int length = 1;
  char32_t cp = b0;
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else if (b0 >= 0xE0) {
    length = b0 <= 0xEF ? 3 : 0;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xC2) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0x80) {
    length = 0;
  }
  if (length == 0 || pos + length > text.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
  pos += static_cast<std::size_t>(length);
  return cp;
}

// Exactly the characters an export writes for the printable codes: a value goes back to the bytes it
// came from, and no look-alike is put in the place of a character.
const std::unordered_map<char32_t, uint8_t>& cp437_codes() {
  static const std::unordered_map<char32_t, uint8_t> codes = [] {
    std::unordered_map<char32_t, uint8_t> m;
    for (int code = 32; code < 256; ++code) {
      if (code == 127) continue;
      const std::string_view glyph = console::cp437_utf8(static_cast<uint8_t>(code));
      std::size_t pos = 0;
      if (auto cp = next_code_point(glyph, pos)) m.emplace(*cp, static_cast<uint8_t>(code));
    }
    return m;
  }();
  return codes;
}

std::string code_point_name(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

bool is_control(char32_t cp) {
  return cp < 32 || cp == 127 || (cp >= 0x80 && cp < 0xA0);
}

bool is_trimmed(unsigned char b) {
  return b <= 32;
}

// ---- checking the rows of either format ----

// A value as the input gives it.
struct InputValue {
  std::string column;
  enum class Kind { text, integer, null, other } kind = Kind::text;
  std::string text;
  long long integer = 0;
  TextPosition at;
};
struct InputRow {
  TextPosition at;
  std::vector<InputValue> values;
};

std::optional<int> column_index(std::string_view name) {
  if (name == number_column) return -1;
  for (std::size_t k = 0; k < field_columns.size(); ++k)
    if (field_columns[k] == name) return static_cast<int>(k);
  return std::nullopt;
}

class RowChecker {
 public:
  RowChecker(ImportedRows& out, const std::function<bool(int)>& in_use) : out_(out), in_use_(in_use) {}

  void refuse(TextPosition at, std::string what) { out_.refusals.push_back({at, std::move(what)}); }

  void check(const InputRow& row) {
    store::NumberedRecord r;
    std::vector<bool> seen(field_columns.size() + 1, false);
    for (const InputValue& v : row.values) {
      const std::optional<int> k = column_index(v.column);
      if (!k) {
        refuse(v.at, "\"" + v.column + "\": unknown column");
        continue;
      }
      if (seen[static_cast<std::size_t>(*k + 1)]) {
        refuse(v.at, v.column + ": the column is given twice");
        continue;
      }
      seen[static_cast<std::size_t>(*k + 1)] = true;
      if (*k < 0) {
        r.number = number_of(v);
      } else {
        r.record.fields[static_cast<std::size_t>(*k)] =
            field_of(v, store::field_widths[static_cast<std::size_t>(*k)]);
      }
    }
    if (r.number == 0) ++without_number_;
    out_.records.push_back(std::move(r));
    out_.lines.push_back(row.at.line);
  }

  // After every row: the rows without a number need as many free numbers.
  void finish() {
    int free_numbers = 0;
    for (int n = store::first_record_number; n <= store::last_record_number; ++n)
      if (!in_use_(n) && given_.count(n) == 0) ++free_numbers;
    if (without_number_ <= free_numbers) return;
    int left = free_numbers;
    for (std::size_t i = 0; i < out_.records.size(); ++i) {
      if (out_.records[i].number != 0 || left-- > 0) continue;
      refuse({out_.lines[i], 0}, "number: no free record number is left for this record");
    }
  }

 private:
  int number_of(const InputValue& v) {
    long long n = 0;
    if (v.kind == InputValue::Kind::null) return 0;
    if (v.kind == InputValue::Kind::integer) {
      n = v.integer;
    } else if (v.kind == InputValue::Kind::text) {
      std::string_view t = v.text;
      while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
      while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
      if (t.empty()) return 0;
      if (t.size() > 5 || t.find_first_not_of("0123456789") != std::string_view::npos) {
        refuse(v.at, "number: not a record number");
        return 0;
      }
      n = std::stoll(std::string(t));
    } else {
      refuse(v.at, "number: not a record number");
      return 0;
    }
    if (n < store::first_record_number || n > store::last_record_number) {
      refuse(v.at, "number: " + std::to_string(n) + " is not a record number (2..9999)");
      return 0;
    }
    const int number = static_cast<int>(n);
    if (auto [it, added] = given_.try_emplace(number, v.at.line); !added) {
      refuse(v.at, "number: " + std::to_string(number) + " is given twice (first on line " +
                       std::to_string(it->second) + ")");
      return 0;
    }
    if (in_use_(number)) {
      refuse(v.at, "number: record " + std::to_string(number) + " is in use in the data base");
      return 0;
    }
    return number;
  }

  std::string field_of(const InputValue& v, int width) {
    if (v.kind == InputValue::Kind::null) return {};
    if (v.kind != InputValue::Kind::text) {
      refuse(v.at, v.column + ": the value must be a string");
      return {};
    }
    StoredValue s = stored_value(v.text, width);
    if (!s.refusal.empty()) refuse(v.at, v.column + ": " + s.refusal);
    return std::move(s.bytes);
  }

  ImportedRows& out_;
  const std::function<bool(int)>& in_use_;
  std::map<int, long> given_;  // number -> line
  int without_number_ = 0;
};

// ---- CSV ----

void read_csv_rows(std::string_view text, RowChecker& checker) {
  const CsvText csv = read_csv(text);
  if (!csv.rows.empty()) {
    const CsvRow& header = csv.rows.front();
    bool header_sound = true;
    std::vector<bool> seen(field_columns.size() + 1, false);
    for (const CsvField& name : header) {
      const std::optional<int> k = column_index(name.text);
      if (!k) {
        checker.refuse(name.at, "\"" + name.text + "\": unknown column");
        header_sound = false;
      } else if (seen[static_cast<std::size_t>(*k + 1)]) {
        checker.refuse(name.at, name.text + ": the column is named twice");
        header_sound = false;
      } else {
        seen[static_cast<std::size_t>(*k + 1)] = true;
      }
    }
    if (header_sound) {
      for (std::size_t r = 1; r < csv.rows.size(); ++r) {
        const CsvRow& fields = csv.rows[r];
        if (fields.size() != header.size()) {
          checker.refuse(
              {fields.front().at.line, 0},
              std::to_string(fields.size()) + " fields, the header names " + std::to_string(header.size()));
          continue;
        }
        InputRow row{fields.front().at, {}};
        for (std::size_t i = 0; i < fields.size(); ++i)
          row.values.push_back({header[i].text, InputValue::Kind::text, fields[i].text, 0, fields[i].at});
        checker.check(row);
      }
    }
  }
  if (csv.error) checker.refuse(csv.error->at, csv.error->what);
}

// ---- JSON ----

// An input iterator over the text that tells how far the parser has read, so that the events of
// the parser can be given their lines and columns.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* p = nullptr;
  const char* base = nullptr;
  std::size_t* read = nullptr;
  reference operator*() const { return *p; }
  CountingIterator& operator++() {
    ++p;
    *read = static_cast<std::size_t>(p - base);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p == o.p; }
};

// Lines and columns of offsets that only grow.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}
  TextPosition at(std::size_t offset) {
    for (; pos_ < offset && pos_ < text_.size(); ++pos_) at_.advance(text_[pos_]);
    return at_;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  TextPosition at_;
};

using Json = nlohmann::json;

// The parser's events made into rows: an array of objects whose values are strings, the number an
// integer; anything else is refused where it stands.
class JsonRows : public nlohmann::json_sax<Json> {
 public:
  JsonRows(std::string_view text, RowChecker& checker) : text_(text), lines_(text), checker_(checker) {}
  std::size_t read = 0;  // bytes the parser has taken

  bool null() override { return scalar(InputValue::Kind::null, {}, 0); }
  bool boolean(bool) override { return scalar(InputValue::Kind::other, {}, 0); }
  bool number_integer(number_integer_t n) override { return scalar(InputValue::Kind::integer, {}, n); }
  bool number_unsigned(number_unsigned_t n) override {
    constexpr number_unsigned_t beyond_any_number = 1000000;
    return n >= beyond_any_number ? scalar(InputValue::Kind::other, {}, 0)
                                  : scalar(InputValue::Kind::integer, {}, static_cast<long long>(n));
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar(InputValue::Kind::other, {}, 0);
  }
  bool string(string_t& s) override { return scalar(InputValue::Kind::text, s, 0); }
  bool binary(binary_t&) override { return scalar(InputValue::Kind::other, {}, 0); }

  // The parser reports an array or object as soon as it has read the opening bracket.
  bool start_object(std::size_t) override {
    const TextPosition at = opening();
    if (skip_ > 0 || depth_ == 2) return read_over(at);
    if (depth_ == 0) return not_an_array(at);
    depth_ = 2;
    row_ = InputRow{at, {}};
    return true;
  }
  bool end_object() override {
    last_end_ = read;
    if (skip_ > 0) {
      --skip_;
    } else {
      depth_ = 1;
      checker_.check(row_);
    }
    return true;
  }
  bool start_array(std::size_t) override {
    const TextPosition at = opening();
    if (skip_ > 0 || depth_ > 0) return read_over(at);
    depth_ = 1;
    return true;
  }
  bool end_array() override {
    last_end_ = read;
    if (skip_ > 0) --skip_;
    return true;
  }
  bool key(string_t& k) override {
    start_after(" \t\r\n,");
    key_ = k;
    return true;
  }
  // The position is the end of the token that broke the syntax; the place given is its start.
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) override {
    const std::string what = e.what();
    const std::size_t reason = what.find("syntax error");
    const std::size_t start = position > token.size() ? position - token.size() : 0;
    checker_.refuse(lines_.at(std::max(start, last_end_)),
                    "JSON " + (reason == std::string::npos ? what : what.substr(reason)));
    return false;
  }

 private:
  TextPosition opening() {
    last_end_ = read;
    return lines_.at(read > 0 ? read - 1 : 0);
  }

  // Where the token after the last event starts, past the separators given.
  TextPosition start_after(std::string_view separators) {
    std::size_t p = last_end_;
    while (p < text_.size() && separators.find(text_[p]) != std::string_view::npos) ++p;
    last_end_ = read;
    return lines_.at(p);
  }

  // An array or object that stands where a record or a value belongs is refused and read over up
  // to its end.
  bool read_over(TextPosition at) {
    if (skip_ == 0)
      checker_.refuse(at,
                      depth_ == 2 ? key_ + ": the value must be a string" : "a record must be a JSON object");
    ++skip_;
    return true;
  }

  bool not_an_array(TextPosition at) {
    checker_.refuse(at, "the input must be a JSON array of objects");
    return false;
  }

  bool scalar(InputValue::Kind kind, std::string text, long long n) {
    if (skip_ > 0) {
      last_end_ = read;
      return true;
    }
    const TextPosition at = start_after(" \t\r\n:,");
    if (depth_ == 2) {
      row_.values.push_back({key_, kind, std::move(text), n, at});
      return true;
    }
    if (depth_ == 1) {
      checker_.refuse(at, "a record must be a JSON object");
      return true;
    }
    return not_an_array(at);
  }

  std::string_view text_;
  LineCounter lines_;
  RowChecker& checker_;
  std::size_t last_end_ = 0;
  int depth_ = 0;  // 0 outside, 1 in the array of records, 2 in a record
  int skip_ = 0;   // depth inside a refused array or object
  InputRow row_;
  std::string key_;
};

void read_json_rows(std::string_view text, RowChecker& checker) {
  static constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
  JsonRows rows(text, checker);
  CountingIterator first{text.data(), text.data(), &rows.read};
  CountingIterator last{text.data() + text.size(), text.data(), &rows.read};
  Json::sax_parse(first, last, &rows);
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

StoredValue stored_value(std::string_view utf8, int width) {
  StoredValue v;
  const auto& codes = cp437_codes();
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> cp = next_code_point(utf8, pos);
    if (!cp) {
      v.refusal = "not valid UTF-8";
      return v;
    }
    if (is_control(*cp)) {
      v.refusal = "control character " + code_point_name(*cp);
      return v;
    }
    const auto code = codes.find(*cp);
    if (code == codes.end()) {
      v.refusal = code_point_name(*cp) + " is not a character of code page 437";
      return v;
    }
    uint8_t b = code->second;
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    v.bytes += static_cast<char>(b);
  }
  std::size_t start = 0, end = v.bytes.size();
  while (start < end && is_trimmed(static_cast<unsigned char>(v.bytes[start]))) ++start;
  while (end > start && is_trimmed(static_cast<unsigned char>(v.bytes[end - 1]))) --end;
  v.bytes = v.bytes.substr(start, end - start);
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

ImportedRows read_import(std::string_view text, Format format, const std::function<bool(int)>& in_use) {
  ImportedRows out;
  RowChecker checker(out, in_use);
  if (format == Format::csv) {
    read_csv_rows(text, checker);
  } else {
    read_json_rows(text, checker);
  }
  checker.finish();
  std::stable_sort(out.refusals.begin(), out.refusals.end(), [](const Refusal& a, const Refusal& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  });
  return out;
}

}  // namespace commands
