#include "commands/csv.h"

namespace commands {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Walks the text byte by byte and keeps the line and the column of the next byte.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool at_end() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool at_line_end() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
  TextPosition position() const { return at_; }
  void skip_bytes(std::size_t n) { pos_ += n; }
  char take() {
    const char c = text_[pos_++];
    at_.advance(c);
    return c;
  }
  void take_line_end() {
    if (peek() == '\r') take();
    take();
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  TextPosition at_;
};

// Reads one field at the cursor; false with `error` set on a syntax error.
bool read_field(Cursor& c, CsvField& field, std::optional<CsvSyntaxError>& error) {
  field.at = c.position();
  if (c.peek() != '"') {
    while (!c.at_end() && c.peek() != ',' && !c.at_line_end()) {
      if (c.peek() == '"') {
        error = CsvSyntaxError{c.position(), "a double quote in a field that does not start with one"};
        return false;
      }
      field.text += c.take();
    }
    return true;
  }
  c.take();
  for (;;) {
    if (c.at_end()) {
      error = CsvSyntaxError{field.at, "the quoted field has no closing double quote"};
      return false;
    }
    const char ch = c.take();
    if (ch != '"') {
      field.text += ch;
    } else if (c.peek() == '"') {
      field.text += c.take();
    } else {
      break;
    }
  }
  if (!c.at_end() && c.peek() != ',' && !c.at_line_end()) {
    error = CsvSyntaxError{c.position(), "text after the closing double quote of a field"};
    return false;
  }
  return true;
}

bool needs_quotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

CsvText read_csv(std::string_view text) {
  CsvText out;
  Cursor c(text);
  if (text.substr(0, byte_order_mark.size()) == byte_order_mark) c.skip_bytes(byte_order_mark.size());
  while (!c.at_end()) {
    if (c.at_line_end()) {
      c.take_line_end();
      continue;
    }
    CsvRow row;
    for (;;) {
      CsvField field;
      if (!read_field(c, field, out.error)) return out;
      row.push_back(std::move(field));
      if (c.peek() != ',' || c.at_end()) break;
      c.take();
    }
    if (!c.at_end()) c.take_line_end();
    out.rows.push_back(std::move(row));
  }
  return out;
}

void append_csv_row(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    if (!needs_quotes(f)) {
      out += f;
      continue;
    }
    out += '"';
    for (char ch : f) {
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  out += "\r\n";
}

}  // namespace commands
