// The checks of an import's rows and what the readers refuse of an input as a whole.
#include "commands/row_checker.h"

#include <algorithm>

#include "commands/messages.h"

namespace commands {

namespace {

// Orders by line, then by column, so a refusal of a whole line (column 0) comes before those of
// single values in it.
bool comes_before(const Refusal& a, const Refusal& b) {
  return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
}

}  // namespace

std::optional<int> column_index(std::string_view name) {
  if (name == number_column) return -1;
  for (std::size_t k = 0; k < field_columns.size(); ++k)
    if (field_columns[k] == name) return static_cast<int>(k);
  return std::nullopt;
}

// An empty text is blank too, since the search then finds nothing; a tab is not a blank here.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string shown(std::string_view text, std::size_t longest) {
  if (text.size() <= longest) return visible(text);
  // The cut backs off UTF-8 continuation bytes so that no character is split: with a limit of 60
  // and a two-byte character at offsets 59 and 60, it moves to 59 and the character is left out
  // whole.
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return visible(text.substr(0, cut)) + "...";
}

std::string quoted_text(std::string_view text) {
  constexpr std::size_t longest = 60;
  return "\"" + shown(text, longest) + "\"";
}

// ---- encodings ----

std::string not_utf8_text(char byte) {
  return "line is not UTF-8 (byte " + visible(std::string(1, byte)) + "; save the file as UTF-8)";
}

bool looks_like_utf16(ByteStream& in) {
  if (!in.has(2)) return false;
  const auto b0 = static_cast<unsigned char>(in.peek()), b1 = static_cast<unsigned char>(in.peek(1));
  return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || b0 == 0 || b1 == 0;
}

void skip_byte_order_mark(ByteStream& in) {
  if (in.has(3) && in.peek() == '\xEF' && in.peek(1) == '\xBB' && in.peek(2) == '\xBF') in.skip(3);
}

// ---- the checker ----

RowChecker::RowChecker(ImportedRows& out, const std::function<bool(int)>& in_use, store::InUse numbers_in_use)
    : out_(out), in_use_(in_use), numbers_in_use_(numbers_in_use) {
  // The free numbers are counted once, before the first row; end_row and finish measure rows_
  // against this count.
  for (int n = store::first_record_number; n <= store::last_record_number; ++n)
    if (!in_use_(n)) ++free_numbers_;
}

void RowChecker::refuse(TextPosition at, std::string what) {
  if (out_.refusals.size() < listed_refusals) {
    out_.refusals.push_back({at, std::move(what)});
  } else {
    ++out_.unlisted_refusals;
  }
}

void RowChecker::begin_row(TextPosition at) {
  row_at_ = at;
  record_ = {};
  seen_.fill(false);
  blank_ = true;
  number_refused_ = false;
  // Counts unlisted refusals as well, so end_row can tell that this row had a problem even when
  // the list is already full.
  problems_before_ = out_.problems();
}

void RowChecker::value(const InputValue& v) {
  const std::optional<int> k = column_index(v.column);
  if (!k) {
    refuse(v.at, quoted_text(v.column) + ": unknown column");
    return;
  }
  // The number column's -1 becomes slot 0 and field k becomes slot k + 1.
  const auto slot = static_cast<std::size_t>(*k + 1);
  if (seen_[slot]) {
    refuse(v.at, std::string(v.column) + ": the column is given twice");
    return;
  }
  seen_[slot] = true;
  // A null or a text of blanks leaves the row blank; a number alone is enough to make it a row.
  if (v.kind == InputValue::Kind::other || (v.kind == InputValue::Kind::text && !is_blank(v.text)))
    blank_ = false;
  if (*k < 0) {
    record_.number = number_of(v);
  } else {
    const auto field = static_cast<std::size_t>(*k);
    record_.record.fields[field] = field_of(v, store::field_widths[field]);
  }
}

void RowChecker::end_row() {
  // A row that had a refusal is not counted as empty, even if it held nothing else, such as blanks
  // under an unknown column.
  if (blank_ && out_.problems() == problems_before_) {
    empty_row();
    return;
  }
  if (number_refused_) return;
  for (std::size_t k = 0; k < field_columns.size(); ++k) record_.given[k] = seen_[k + 1];
  // A number in use here is one the update replaces; each is given once, so they are bounded too.
  if (record_.number == 0 || !in_use_(record_.number)) {
    // Counting goes on after the free numbers run out, because finish needs the full total, but
    // the record is no longer kept: with 3 free numbers the fourth such row is counted and
    // dropped.
    ++rows_;
    if (record_.number == 0) {
      // Only the first free numbers + listed_refusals of them can be named as left over.
      if (without_number_.size() < static_cast<std::size_t>(free_numbers_) + listed_refusals)
        without_number_.push_back(row_at_);
      ++rows_without_number_;
    }
    if (rows_ > free_numbers_) return;
  }
  out_.records.push_back(std::move(record_));
  out_.lines.push_back(row_at_.line);
}

void RowChecker::finish() {
  if (rows_ > free_numbers_) refuse_rows_left_over();
  std::stable_sort(out_.refusals.begin(), out_.refusals.end(), comes_before);
}

// Every given number is free and given once, so it is the rows without a number that go short:
// they take the numbers left in the order of the text, and the last rows_ - free_numbers_ of them
// get none. They join the listed problems in the order of the text; the shortage is always told,
// the first of them taking the last place of a full list that it comes after.
void RowChecker::refuse_rows_left_over() {
  const long left_over = rows_ - free_numbers_;
  // With 5 free numbers, 2 rows that give one and 6 that give none, rows_ is 8 and 3 are left
  // over; first is 6 - 3 = 3, so the first three rows without a number are served. It never
  // exceeds free_numbers_, which is why end_row can stop storing places where it does.
  const auto first = static_cast<std::size_t>(rows_without_number_ - left_over);
  const std::string what = "number: no free record number is left for this record (" + std::to_string(rows_) +
                           " records to add, " + std::to_string(free_numbers_) +
                           (free_numbers_ == 1 ? " number" : " numbers") + " free)";
  std::vector<Refusal>& listed = out_.refusals;
  if (listed.size() == listed_refusals && !comes_before({without_number_[first], what}, listed.back())) {
    // The entry removed moves to the unlisted count, so the total of problems stays the same.
    listed.pop_back();
    ++out_.unlisted_refusals;
  }
  const std::size_t end = std::min(without_number_.size(), first + listed_refusals);
  for (std::size_t i = first; i < end; ++i) listed.push_back({without_number_[i], what});
  // Of 250 rows left over, 100 are added to the list and the other 150 are only counted.
  out_.unlisted_refusals += left_over - static_cast<long>(end - first);
  std::stable_sort(listed.begin(), listed.end(), comes_before);
  if (listed.size() > listed_refusals) {
    out_.unlisted_refusals += static_cast<long>(listed.size() - listed_refusals);
    listed.resize(listed_refusals);
  }
}

int RowChecker::refuse_number(TextPosition at, std::string what) {
  // The 0 returned also means that no number was given, so this flag is what makes end_row drop
  // the row.
  number_refused_ = true;
  refuse(at, "number: " + std::move(what));
  return 0;
}

// Leading zeros are read alike whatever their count.
int RowChecker::number_of(const InputValue& v) {
  if (v.kind == InputValue::Kind::null) return 0;
  std::string_view t = trimmed(v.text);
  if (v.kind == InputValue::Kind::other || v.cut ||
      t.find_first_not_of("0123456789") != std::string_view::npos)
    return refuse_number(v.at, "not a record number");
  // A blank number cell passes the digit check above and counts as no number given.
  if (t.empty()) return 0;
  while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
  // One digit always stays, so "000" becomes "0" and is refused as out of range, not taken as
  // missing.
  constexpr std::size_t longest_shown = 20;
  static const std::string range = " is not a record number (" + std::to_string(store::first_record_number) +
                                   ".." + std::to_string(store::last_record_number) + ")";
  // More than four digits are refused before the conversion, which keeps std::stoi within the
  // range of an int however long the text is.
  if (t.size() > 4) return refuse_number(v.at, shown(t, longest_shown) + range);
  const int number = std::stoi(std::string(t));
  if (number < store::first_record_number) return refuse_number(v.at, std::to_string(number) + range);
  // try_emplace keeps the first entry, so a third use still names the first line. The number is
  // entered before the check for use, so repeating one that is in use is refused as given twice.
  if (auto [it, added] = given_.try_emplace(number, v.at.line); !added)
    return refuse_number(
        v.at, std::to_string(number) + " is given twice (first on line " + std::to_string(it->second) + ")");
  if (numbers_in_use_ == store::InUse::refuse && in_use_(number))
    return refuse_number(v.at, "record " + std::to_string(number) + " is in use in the data base");
  return number;
}

std::string RowChecker::field_of(const InputValue& v, int width) {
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
  // The bytes are returned even after a refusal, perhaps cut to the width; the refusal already
  // marks the import's records as incomplete.
  return std::move(s.bytes);
}

}  // namespace commands
