#pragma once
// A small RFC 4180 reader and writer: fields separated by commas, records by CRLF (LF is accepted
// too), a field in double quotes may hold commas, line ends and doubled quotes. The reader takes its
// text a piece at a time, so that what it holds does not grow with the input.
#include <cstddef>
#include <cstdint>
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

// The bytes of an input, a piece at a time.
class InputBytes {
 public:
  virtual ~InputBytes() = default;
  // Up to n bytes into buffer; 0 at the end. A failed read raises its numbered error.
  virtual std::size_t read(char* buffer, std::size_t n) = 0;
};

// The bytes of a text in memory, at most `piece` bytes a read (as a pipe may give them).
class TextBytes : public InputBytes {
 public:
  explicit TextBytes(std::string_view text, std::size_t piece = SIZE_MAX) : text_(text), piece_(piece) {}
  std::size_t read(char* buffer, std::size_t n) override;

 private:
  std::string_view text_;
  std::size_t piece_;
};

// An input read ahead by a few bytes, with the position of the next byte. Holds one piece of the
// input at a time, and what is put back.
class ByteStream {
 public:
  explicit ByteStream(InputBytes& in) : in_(in) {}
  bool at_end() { return pos_ >= buffer_.size() && !fill(1); }
  // Whether n more bytes are there.
  bool has(std::size_t n) { return pos_ + n <= buffer_.size() || fill(n); }
  // The byte `ahead` bytes on ('\0' past the end).
  char peek(std::size_t ahead = 0) {
    if (pos_ + ahead < buffer_.size() || fill(ahead + 1)) return buffer_[pos_ + ahead];
    return '\0';
  }
  char take() {
    const char c = peek();
    ++pos_;
    at_.advance(c);
    return c;
  }
  // Steps over bytes that take no place in the text (a byte-order mark).
  void skip(std::size_t n) { pos_ += n; }
  TextPosition position() const { return at_; }
  // Bytes taken already, to be read again from `at`.
  void put_back(std::string_view bytes, TextPosition at);

 private:
  bool fill(std::size_t ahead);

  InputBytes& in_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  TextPosition at_;
};

// The most bytes of a field the reader keeps: more than any column holds, and a bound on memory.
inline constexpr std::size_t max_field_bytes = 65536;

struct CsvField {
  std::string text;  // its first max_field_bytes bytes
  TextPosition at;   // where the field starts (its opening quote, if quoted)
  bool quoted = false;
  bool cut = false;  // longer than max_field_bytes
};

// The most fields of a record the reader keeps; past them it counts.
inline constexpr std::size_t max_row_fields = 64;

struct CsvRow {
  std::vector<CsvField> fields;  // the first max_row_fields
  std::size_t count = 0;         // every field of the record
};

struct CsvSyntaxError {
  TextPosition at;
  std::string what;
};

// The records of a text one by one. A UTF-8 byte-order mark at the start is skipped; an empty line
// holds no record.
class CsvReader {
 public:
  explicit CsvReader(ByteStream& in);
  // The next record; false at the end of the text. After a syntax error, told in `error` (the row
  // then holds the fields before it), the reader goes on at the next line.
  bool next(CsvRow& row, std::optional<CsvSyntaxError>& error);

 private:
  bool read_field(CsvField& field, std::optional<CsvSyntaxError>& error);
  bool read_quoted(CsvField& field, std::optional<CsvSyntaxError>& error);
  bool at_line_end() { return in_.peek() == '\n' || (in_.peek() == '\r' && in_.peek(1) == '\n'); }
  void take_line_end();
  void skip_line();

  ByteStream& in_;
  std::string raw_;  // the bytes of the quoted field being read, to read again after an error
};

// Appends one record, quoting the fields that need it, ended with CRLF.
void append_csv_row(std::string& out, const std::vector<std::string>& fields);

}  // namespace commands
