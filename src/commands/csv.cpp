/*
 * Turns a stream of bytes into CSV records, and lists of fields into CSV text. CsvReader::next
 * gathers one record through read_field and read_quoted, which take their bytes from ByteStream;
 * that refills its buffer from an InputBytes and keeps the position that errors are reported at.
 * After a syntax error the helpers have already moved the stream on, so the caller just calls next
 * again until it returns false.
 */
#include "commands/csv.h"

#include <algorithm>
#include <cstring>

namespace commands {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t piece_bytes = 65536;

// A byte past the limit is dropped, but the caller has taken it from the stream, so reading stays
// in step. A field of exactly 65536 bytes is not cut; one byte more marks it.
void append_kept(CsvField& field, char c) {
  if (field.text.size() < max_field_bytes) {
    field.text += c;
  } else {
    field.cut = true;
  }
}

bool needs_quotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

std::size_t TextBytes::read(char* buffer, std::size_t n) {
  n = std::min({n, piece_, text_.size()});
  std::memcpy(buffer, text_.data(), n);
  text_.remove_prefix(n);
  return n;
}

bool ByteStream::fill(std::size_t ahead) {
  while (buffer_.size() - pos_ < ahead && !ended_) {
    // The bytes already read go first, so that the buffer does not grow with the input; pos_ has
    // to go back to 0 with them.
    buffer_.erase(0, pos_);
    pos_ = 0;
    const std::size_t held = buffer_.size();
    buffer_.resize(held + piece_bytes);
    const std::size_t n = in_.read(buffer_.data() + held, piece_bytes);
    buffer_.resize(held + n);
    // A short read is not the end, only an empty one is; until then the loop reads on for the
    // bytes asked for.
    ended_ = n == 0;
  }
  return buffer_.size() - pos_ >= ahead;
}

void ByteStream::put_back(std::string_view bytes, TextPosition at) {
  buffer_.replace(0, pos_, bytes);
  pos_ = 0;
  at_ = at;
}

CsvReader::CsvReader(ByteStream& in) : in_(in) {
  // In a shorter text peek gives '\0', which does not match. Skipping leaves the position alone,
  // so the first field still starts at column 1.
  if (in_.peek() == byte_order_mark[0] && in_.peek(1) == byte_order_mark[1] &&
      in_.peek(2) == byte_order_mark[2])
    in_.skip(byte_order_mark.size());
}

void CsvReader::take_line_end() {
  if (in_.peek() == '\r') in_.take();
  in_.take();
}

void CsvReader::skip_line() {
  while (!in_.at_end() && in_.take() != '\n') {
  }
}

bool CsvReader::next(CsvRow& row, std::optional<CsvSyntaxError>& error) {
  row.fields.clear();
  row.count = 0;
  error.reset();
  while (!in_.at_end() && at_line_end()) take_line_end();
  if (in_.at_end()) return false;
  for (;;) {
    CsvField field;
    if (!read_field(field, error)) return true;
    if (row.fields.size() < max_row_fields) row.fields.push_back(std::move(field));
    ++row.count;
    if (in_.peek() != ',' || in_.at_end()) break;
    // Taking the comma promises another field, even at the end of the text: "a,b," counts three
    // fields, the last one empty.
    in_.take();
  }
  if (!in_.at_end()) take_line_end();
  return true;
}

// Reads one field; false with `error` set, and the reader moved to the next line, on a syntax error.
bool CsvReader::read_field(CsvField& field, std::optional<CsvSyntaxError>& error) {
  field.at = in_.position();
  if (in_.peek() == '"') return read_quoted(field, error);
  while (!in_.at_end() && in_.peek() != ',' && !at_line_end()) {
    if (in_.peek() == '"') {
      error = CsvSyntaxError{in_.position(), "a double quote in a field that does not start with one"};
      skip_line();
      return false;
    }
    append_kept(field, in_.take());
  }
  return true;
}

// A quoted field that never closes would take the rest of the text: it is refused at its start and
// the text after its first line end is read again as records. Only those bytes are kept, and no more
// than a field may hold.
bool CsvReader::read_quoted(CsvField& field, std::optional<CsvSyntaxError>& error) {
  field.quoted = true;
  raw_.clear();
  bool past_line_end = false;
  const auto read_again_after_first_line = [&](std::string what) {
    error = CsvSyntaxError{field.at, std::move(what)};
    if (past_line_end) in_.put_back(raw_, {field.at.line + 1, 1});
    return false;
  };
  in_.take();
  for (;;) {
    if (in_.at_end()) return read_again_after_first_line("the quoted field has no closing double quote");
    const char ch = in_.take();
    if (past_line_end) {
      if (raw_.size() == max_field_bytes)
        return read_again_after_first_line("the quoted field runs on for more than " +
                                           std::to_string(max_field_bytes) +
                                           " bytes past a line end (is its closing double quote missing?)");
      raw_ += ch;
    }
    // Set only after the byte was kept, so raw_ starts behind the first line end: a quote, a, LF,
    // b and then the end of the text leave "b" in raw_, to be read again as a record.
    past_line_end = past_line_end || ch == '\n';
    if (ch != '"') {
      append_kept(field, ch);
    } else if (in_.peek() == '"') {
      // The second quote of a pair is taken here, or the next round would see it as the closing
      // one.
      const char quote = in_.take();
      if (past_line_end) raw_ += quote;
      append_kept(field, quote);
    } else {
      break;
    }
  }
  if (!in_.at_end() && in_.peek() != ',' && !at_line_end()) {
    error = CsvSyntaxError{in_.position(), "text after the closing double quote of a field"};
    skip_line();
    return false;
  }
  return true;
}

// A field is quoted only when it must be, and its own quotes are doubled: a"b is written as
// "a""b", which read_quoted turns back into a"b.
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
