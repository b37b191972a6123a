#include "commands/records_text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "commands/messages.h"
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

// The offset of the first byte of a text that is not UTF-8, if there is one.
std::optional<std::size_t> first_not_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t at = pos;
    if (!next_code_point(text, pos)) return at;
  }
  return std::nullopt;
}

// Exactly the characters an export writes for the codes: a value goes back to the bytes it came
// from, and no look-alike is put in the place of a character. Code 0 is written as a blank, which
// stands for the blank.
const std::unordered_map<char32_t, uint8_t>& cp437_codes() {
  static const std::unordered_map<char32_t, uint8_t> codes = [] {
    std::unordered_map<char32_t, uint8_t> m;
    for (int code = 1; code < 256; ++code) {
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

bool is_blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A text of the input as a message shows it: visibly, and cut after `longest` bytes.
std::string shown(std::string_view text, std::size_t longest) {
  if (text.size() <= longest) return visible(text);
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return visible(text.substr(0, cut)) + "...";
}

std::string quoted_text(std::string_view text) {
  constexpr std::size_t longest = 60;
  return "\"" + shown(text, longest) + "\"";
}

// ---- encodings ----

constexpr const char* utf16_text = "line is not UTF-8 (the file looks like UTF-16; save it as UTF-8)";

std::string not_utf8_text(char byte) {
  return "line is not UTF-8 (byte " + visible(std::string(1, byte)) + "; save the file as UTF-8)";
}

// A UTF-16 byte-order mark, or a NUL in the first two bytes (UTF-16 of a text that starts with a
// Latin letter, without a mark).
bool looks_like_utf16(ByteStream& in) {
  if (!in.has(2)) return false;
  const auto b0 = static_cast<unsigned char>(in.peek()), b1 = static_cast<unsigned char>(in.peek(1));
  return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || b0 == 0 || b1 == 0;
}

void skip_byte_order_mark(ByteStream& in) {
  if (in.has(3) && in.peek() == '\xEF' && in.peek(1) == '\xBB' && in.peek(2) == '\xBF') in.skip(3);
}

// ---- checking the rows of either format ----

// A value as the input gives it.
struct InputValue {
  std::string_view column;
  enum class Kind { text, null, other } kind = Kind::text;
  std::string_view text;
  bool cut = false;  // longer than the reader keeps
  TextPosition at;
};

std::optional<int> column_index(std::string_view name) {
  if (name == number_column) return -1;
  for (std::size_t k = 0; k < field_columns.size(); ++k)
    if (field_columns[k] == name) return static_cast<int>(k);
  return std::nullopt;
}

// Checks the rows one value at a time and keeps the records, no more of them than there are free
// numbers: what it holds is bounded whatever the length of the input.
class RowChecker {
 public:
  RowChecker(ImportedRows& out, const std::function<bool(int)>& in_use) : out_(out), in_use_(in_use) {
    for (int n = store::first_record_number; n <= store::last_record_number; ++n)
      if (!in_use_(n)) ++free_numbers_;
  }

  void refuse(TextPosition at, std::string what) {
    if (out_.refusals.size() < listed_refusals) {
      out_.refusals.push_back({at, std::move(what)});
    } else {
      ++out_.unlisted_refusals;
    }
  }

  void empty_row() { ++out_.empty_rows; }

  void begin_row(TextPosition at) {
    row_at_ = at;
    record_ = {};
    seen_.fill(false);
    blank_ = true;
    number_refused_ = false;
    problems_before_ = out_.problems();
  }

  void value(const InputValue& v) {
    const std::optional<int> k = column_index(v.column);
    if (!k) {
      refuse(v.at, quoted_text(v.column) + ": unknown column");
      return;
    }
    const auto slot = static_cast<std::size_t>(*k + 1);
    if (seen_[slot]) {
      refuse(v.at, std::string(v.column) + ": the column is given twice");
      return;
    }
    seen_[slot] = true;
    if (v.kind == InputValue::Kind::other || (v.kind == InputValue::Kind::text && !is_blank(v.text)))
      blank_ = false;
    if (*k < 0) {
      record_.number = number_of(v);
    } else {
      const auto field = static_cast<std::size_t>(*k);
      record_.record.fields[field] = field_of(v, store::field_widths[field]);
    }
  }

  // A row of blank values alone is a cleared row, skipped. A row whose number is refused does not
  // count against the free numbers: its refusal says all there is to say of it.
  void end_row() {
    if (blank_ && out_.problems() == problems_before_) {
      empty_row();
      return;
    }
    if (number_refused_) return;
    ++rows_;
    if (record_.number == 0) {
      // Only the first free numbers + listed_refusals of them can be named as left over.
      if (without_number_.size() < static_cast<std::size_t>(free_numbers_) + listed_refusals)
        without_number_.push_back(row_at_);
      ++rows_without_number_;
    }
    if (rows_ <= free_numbers_) {
      out_.records.push_back(std::move(record_));
      out_.lines.push_back(row_at_.line);
    }
  }

  // After every row: with more records than free numbers, each row without a number that none is
  // left for is a problem.
  void finish() {
    if (rows_ > free_numbers_) refuse_rows_left_over();
    std::stable_sort(out_.refusals.begin(), out_.refusals.end(), comes_before);
  }

 private:
  static bool comes_before(const Refusal& a, const Refusal& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  }

  // Every given number is free and given once, so it is the rows without a number that go short:
  // they take the numbers left in the order of the text, and the last rows_ - free_numbers_ of them
  // get none. They join the listed problems in the order of the text; the shortage is always told,
  // the first of them taking the last place of a full list that it comes after.
  void refuse_rows_left_over() {
    const long left_over = rows_ - free_numbers_;
    const auto first = static_cast<std::size_t>(rows_without_number_ - left_over);
    const std::string what = "number: no free record number is left for this record (" +
                             std::to_string(rows_) + " records to add, " + std::to_string(free_numbers_) +
                             (free_numbers_ == 1 ? " number" : " numbers") + " free)";
    std::vector<Refusal>& listed = out_.refusals;
    if (listed.size() == listed_refusals && !comes_before({without_number_[first], what}, listed.back())) {
      listed.pop_back();
      ++out_.unlisted_refusals;
    }
    const std::size_t end = std::min(without_number_.size(), first + listed_refusals);
    for (std::size_t i = first; i < end; ++i) listed.push_back({without_number_[i], what});
    out_.unlisted_refusals += left_over - static_cast<long>(end - first);
    std::stable_sort(listed.begin(), listed.end(), comes_before);
    if (listed.size() > listed_refusals) {
      out_.unlisted_refusals += static_cast<long>(listed.size() - listed_refusals);
      listed.resize(listed_refusals);
    }
  }

  int refuse_number(TextPosition at, std::string what) {
    number_refused_ = true;
    refuse(at, "number: " + std::move(what));
    return 0;
  }

  // Leading zeros are read alike whatever their count.
  int number_of(const InputValue& v) {
    if (v.kind == InputValue::Kind::null) return 0;
    std::string_view t = trimmed(v.text);
    if (v.kind == InputValue::Kind::other || v.cut ||
        t.find_first_not_of("0123456789") != std::string_view::npos)
      return refuse_number(v.at, "not a record number");
    if (t.empty()) return 0;
    while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
    constexpr std::size_t longest_shown = 20;
    if (t.size() > 4)
      return refuse_number(v.at, shown(t, longest_shown) + " is not a record number (2..9999)");
    const int number = std::stoi(std::string(t));
    if (number < store::first_record_number)
      return refuse_number(v.at, std::to_string(number) + " is not a record number (2..9999)");
    if (auto [it, added] = given_.try_emplace(number, v.at.line); !added)
      return refuse_number(v.at, std::to_string(number) + " is given twice (first on line " +
                                     std::to_string(it->second) + ")");
    if (in_use_(number))
      return refuse_number(v.at, "record " + std::to_string(number) + " is in use in the data base");
    return number;
  }

  std::string field_of(const InputValue& v, int width) {
    const std::string column(v.column);
    if (v.kind == InputValue::Kind::null) return {};
    if (v.kind == InputValue::Kind::other) {
      refuse(v.at, column + ": the value must be a string, a number, true, false or null");
      return {};
    }
    if (v.cut) {
      refuse(v.at, column + ": more than " + std::to_string(max_field_bytes) + " bytes, the field holds " +
                       std::to_string(width));
      return {};
    }
    StoredValue s = stored_value(v.text, width);
    if (!s.refusal.empty()) refuse(v.at, column + ": " + s.refusal);
    return std::move(s.bytes);
  }

  ImportedRows& out_;
  const std::function<bool(int)>& in_use_;
  long free_numbers_ = 0;
  long rows_ = 0;  // rows that need a free number
  long rows_without_number_ = 0;
  std::vector<TextPosition> without_number_;  // where those rows start, the first of them
  std::map<int, long> given_;                 // number -> line
  // The row being read.
  TextPosition row_at_;
  store::NumberedRecord record_;
  std::array<bool, field_columns.size() + 1> seen_{};
  bool blank_ = true;
  bool number_refused_ = false;
  long problems_before_ = 0;
};

// ---- CSV ----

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
    if (const std::optional<std::size_t> bad = first_not_utf8(f.text)) {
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

// A text that is UTF-16, or a header that cannot be read, ends the reading: no row can be checked.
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

// ---- JSON ----

// The bytes of a JSON text as the parser takes them, with the places where its tokens start and the
// text of the last number or literal, which the parser's events do not give. A token longer than
// a field may hold ends the text, so that the parser never holds more.
class JsonScanner {
  static bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

 public:
  explicit JsonScanner(ByteStream& in) : in_(in) {}
  bool at_end() { return too_long_ || in_.at_end(); }
  char peek() { return in_.peek(); }
  void take() {
    const TextPosition at = in_.position();
    const char c = in_.take();
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
      ++token_bytes_;
    } else if (c == '"') {
      in_string_ = true;
      in_word_ = false;
      string_at_ = token_at_ = at;
      token_bytes_ = 1;
    } else if (is_json_blank(c)) {
      in_word_ = false;
      token_bytes_ = 0;
      // The parser keeps the bytes it reads between two tokens: a run of blanks is given as one.
      while (!in_.at_end() && is_json_blank(in_.peek())) in_.take();
    } else if (std::string_view("[]{},:").find(c) != std::string_view::npos) {
      in_word_ = false;
      token_bytes_ = 0;
      token_at_ = at;
      if (c == '[' || c == '{') bracket_at_ = at;
    } else {
      if (!in_word_) {
        in_word_ = true;
        word_.clear();
        word_at_ = token_at_ = at;
        token_bytes_ = 0;
      }
      word_ += c;
      ++token_bytes_;
    }
    too_long_ = token_bytes_ > max_field_bytes;
  }

  bool too_long() const { return too_long_; }
  TextPosition string_at() const { return string_at_; }
  TextPosition word_at() const { return word_at_; }
  TextPosition bracket_at() const { return bracket_at_; }
  TextPosition token_at() const { return token_at_; }
  const std::string& word() const { return word_; }

 private:
  ByteStream& in_;
  bool in_string_ = false, escaped_ = false, in_word_ = false, too_long_ = false;
  std::size_t token_bytes_ = 0;
  std::string word_;
  TextPosition string_at_, word_at_, bracket_at_, token_at_;
};

// The parser's input: an input iterator over the scanner (without one, the end).
struct JsonInput {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;
  JsonScanner* scanner = nullptr;
  char operator*() const { return scanner->peek(); }
  JsonInput& operator++() {
    scanner->take();
    return *this;
  }
  JsonInput operator++(int) {
    JsonInput old = *this;
    ++*this;
    return old;
  }
  bool at_end() const { return scanner == nullptr || scanner->at_end(); }
  bool operator==(const JsonInput& o) const { return at_end() == o.at_end(); }
};

using Json = nlohmann::json;

// The parser's events made into rows: an array of objects whose values are strings, numbers, true,
// false or null (a number or a literal as the text it is written as); anything else is refused
// where it stands.
class JsonRows : public nlohmann::json_sax<Json> {
 public:
  JsonRows(JsonScanner& scanner, RowChecker& checker) : scanner_(scanner), checker_(checker) {}

  bool null() override { return scalar(InputValue::Kind::null, {}, scanner_.word_at()); }
  bool boolean(bool) override { return word(); }
  bool number_integer(number_integer_t) override { return word(); }
  bool number_unsigned(number_unsigned_t) override { return word(); }
  bool number_float(number_float_t, const string_t&) override { return word(); }
  bool string(string_t& s) override { return scalar(InputValue::Kind::text, s, scanner_.string_at()); }
  bool binary(binary_t&) override { return scalar(InputValue::Kind::other, {}, scanner_.token_at()); }

  // The parser reports an array or object as soon as it has read the opening bracket.
  bool start_object(std::size_t) override {
    const TextPosition at = scanner_.bracket_at();
    if (skip_ > 0 || depth_ == 2) return read_over(at);
    if (depth_ == 0) return not_an_array(at);
    depth_ = 2;
    checker_.begin_row(at);
    return true;
  }
  bool end_object() override {
    if (skip_ > 0) {
      --skip_;
    } else {
      depth_ = 1;
      checker_.end_row();
    }
    return true;
  }
  bool start_array(std::size_t) override {
    const TextPosition at = scanner_.bracket_at();
    if (skip_ > 0 || depth_ > 0) return read_over(at);
    depth_ = 1;
    return true;
  }
  bool end_array() override {
    if (skip_ > 0) --skip_;
    return true;
  }
  bool key(string_t& k) override {
    if (skip_ == 0) key_ = k;
    return true;
  }
  // Said at the start of the token that broke the syntax, in the parser's words but for a text that
  // is not UTF-8 or a token too long to be read.
  bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) override {
    const TextPosition at = scanner_.token_at();
    if (scanner_.too_long()) {
      checker_.refuse(at, "a value of more than " + std::to_string(max_field_bytes) + " bytes");
      return false;
    }
    const std::string what = e.what();
    if (what.find("ill-formed UTF-8") != std::string::npos) {
      if (const std::optional<std::size_t> bad = first_not_utf8(token)) {
        TextPosition byte_at = at;
        for (std::size_t i = 0; i < *bad; ++i) byte_at.advance(token[i]);
        checker_.refuse(byte_at, not_utf8_text(token[*bad]));
        return false;
      }
    }
    const std::size_t reason = what.find("syntax error");
    constexpr std::size_t longest_shown = 200;
    checker_.refuse(at,
                    "JSON " + shown(reason == std::string::npos ? what : what.substr(reason), longest_shown));
    return false;
  }

 private:
  bool word() { return scalar(InputValue::Kind::text, scanner_.word(), scanner_.word_at()); }

  // An array or object that stands where a record or a value belongs is refused and read over up
  // to its end.
  bool read_over(TextPosition at) {
    // The parser keeps a mark for every open array or object.
    constexpr int deepest = 64;
    if (skip_ == deepest) {
      checker_.refuse(at, "arrays or objects nested more than " + std::to_string(deepest) + " deep");
      return false;
    }
    if (skip_ == 0) {
      if (depth_ == 2) {
        checker_.value({key_, InputValue::Kind::other, {}, false, at});
      } else {
        checker_.refuse(at, "a record must be a JSON object");
      }
    }
    ++skip_;
    return true;
  }

  bool not_an_array(TextPosition at) {
    checker_.refuse(at, "the input must be a JSON array of objects");
    return false;
  }

  bool scalar(InputValue::Kind kind, std::string_view text, TextPosition at) {
    if (skip_ > 0) return true;
    if (depth_ == 2) {
      checker_.value({key_, kind, text, false, at});
      return true;
    }
    if (depth_ == 1) {
      checker_.refuse(at, "a record must be a JSON object");
      return true;
    }
    return not_an_array(at);
  }

  JsonScanner& scanner_;
  RowChecker& checker_;
  int depth_ = 0;  // 0 outside, 1 in the array of records, 2 in a record
  int skip_ = 0;   // depth inside a refused array or object
  std::string key_;
};

void read_json_rows(ByteStream& in, RowChecker& checker) {
  if (looks_like_utf16(in)) {
    checker.refuse({}, utf16_text);
    return;
  }
  skip_byte_order_mark(in);
  JsonScanner scanner(in);
  JsonRows rows(scanner, checker);
  Json::sax_parse(JsonInput{&scanner}, JsonInput{}, &rows);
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
  const auto& codes = cp437_codes();
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // Code page 437 holds printable ASCII as itself.
    if (const auto b = static_cast<unsigned char>(utf8[pos]); b >= 0x20 && b < 0x7F) {
      v.bytes += static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
      ++pos;
      continue;
    }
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

ImportedRows read_import(InputBytes& input, Format format, const std::function<bool(int)>& in_use) {
  ImportedRows out;
  RowChecker checker(out, in_use);
  ByteStream stream(input);
  if (format == Format::csv) {
    read_csv_rows(stream, checker);
  } else {
    read_json_rows(stream, checker);
  }
  checker.finish();
  return out;
}

ImportedRows read_import(std::string_view text, Format format, const std::function<bool(int)>& in_use) {
  TextBytes bytes(text);
  return read_import(bytes, format, in_use);
}

}  // namespace commands
