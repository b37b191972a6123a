#pragma once
// The checks of an import's rows, whichever format they come in: a reader gives the checker each
// row's values with their places, and the checker keeps what the form's save would store and lists
// what it refuses. Also what a reader refuses of its input as a whole, and the two readers.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/csv.h"
#include "commands/records_text.h"
#include "store/batch.h"

namespace commands {

// A value as the input gives it.
struct InputValue {
  std::string_view column;
  enum class Kind { text, null, other } kind = Kind::text;
  std::string_view text;
  bool cut = false;  // longer than the reader keeps
  TextPosition at;
};

// The index of a column's field, -1 for the number column; nothing for a name no column has.
std::optional<int> column_index(std::string_view name);

bool is_blank(std::string_view text);
std::string_view trimmed(std::string_view text);
// A text of the input as a message shows it: visibly, and cut after `longest` bytes.
std::string shown(std::string_view text, std::size_t longest);
// The same in quotes, cut after 60 bytes.
std::string quoted_text(std::string_view text);

// ---- encodings ----

inline constexpr const char* utf16_text = "line is not UTF-8 (the file looks like UTF-16; save it as UTF-8)";
std::string not_utf8_text(char byte);
// A UTF-16 byte-order mark, or a NUL in the first two bytes (UTF-16 of a text that starts with a
// Latin letter, without a mark).
bool looks_like_utf16(ByteStream& in);
void skip_byte_order_mark(ByteStream& in);

// Checks the rows one value at a time and keeps the records, no more of them than there are free
// numbers and, in an update, numbers in use: what it holds is bounded whatever the length of the
// input.
class RowChecker {
 public:
  RowChecker(ImportedRows& out, const std::function<bool(int)>& in_use, store::InUse numbers_in_use);

  void refuse(TextPosition at, std::string what);
  void empty_row() { ++out_.empty_rows; }
  void begin_row(TextPosition at);
  void value(const InputValue& v);
  // A row of blank values alone is a cleared row, skipped. A row whose number is refused does not
  // count against the free numbers: its refusal says all there is to say of it; nor does one that
  // replaces the record under its number.
  void end_row();
  // After every row: with more records than free numbers, each row without a number that none is
  // left for is a problem.
  void finish();

 private:
  void refuse_rows_left_over();
  int refuse_number(TextPosition at, std::string what);
  int number_of(const InputValue& v);
  std::string field_of(const InputValue& v, int width);

  ImportedRows& out_;
  const std::function<bool(int)>& in_use_;
  const store::InUse numbers_in_use_;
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

// ---- the readers ----

// A text that is UTF-16, or a header that cannot be read, ends the reading: no row can be checked.
void read_csv_rows(ByteStream& in, RowChecker& checker);
void read_json_rows(ByteStream& in, RowChecker& checker);

}  // namespace commands
