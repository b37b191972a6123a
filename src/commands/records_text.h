#pragma once
// Records as text: the columns of export and import, the conversion of a stored field to UTF-8 and
// of a given value to the bytes the form's save would store, and the two formats (CSV and JSON).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/csv.h"
#include "store/batch.h"
#include "store/store.h"

namespace commands {

enum class Format { csv, json };
std::optional<Format> format_named(std::string_view name);

inline constexpr std::string_view number_column = "number";
inline constexpr std::array<std::string_view, store::field_count> field_columns{
    "aircraft",  "engines",       "model",       "power_plant",  "total_hours",
    "smoh",      "manufacturer",  "year",        "avionics",     "fuel_capacity",
    "cruise",    "endurance",     "passengers",  "useful_cargo", "service_ceiling",
    "stall_tas", "rate_of_climb", "ramp_weight", "user_notes",   "maintenance_notes"};

// A stored field as exported: its trailing blanks removed, code page 437 as UTF-8.
std::string exported_value(std::string_view stored);

// The bytes the form's save stores for a text typed into a field of `width` (a..z upper case, blanks
// trimmed at both ends), or why the text cannot be stored. Every character an export writes for a
// code stands for that code, the symbols of codes 1..31 and 127 too.
struct StoredValue {
  std::string bytes;
  std::string refusal;  // empty when the value can be stored
};
StoredValue stored_value(std::string_view utf8, int width);

// The whole export in a format.
std::string export_text(const std::vector<store::NumberedRecord>& records, Format format);

// One reason an import is refused, at its place in the input (column 0: the line as a whole).
struct Refusal {
  TextPosition at;
  std::string what;
};

// The most problems an import lists; past them it counts.
inline constexpr std::size_t listed_refusals = 100;

// The records of an import text, checked: every value stored as the form would store it, numbers
// 2..9999 given at most once and not in use unless the records in use are replaced (0 where none is
// given), no more records to add than free numbers (each row without a number that none is left for
// is refused). Each record knows the fields its row gives. The records are complete only when there
// is no refusal; `lines` holds the line of each. The first listed_refusals problems
// are kept, in the order of the text, and the rest counted; a shortage of numbers is always among
// them. A row whose fields are all empty (a cleared spreadsheet row) is skipped and counted.
struct ImportedRows {
  std::vector<store::NumberedRecord> records;
  std::vector<long> lines;
  std::vector<Refusal> refusals;
  long unlisted_refusals = 0;
  long empty_rows = 0;
  long problems() const { return static_cast<long>(refusals.size()) + unlisted_refusals; }
};
// Reads the input a piece at a time: what it holds is bounded whatever the input. A failed read
// raises its numbered error.
ImportedRows read_import(InputBytes& input, Format format, const std::function<bool(int)>& in_use,
                         store::InUse numbers_in_use = store::InUse::refuse);
ImportedRows read_import(std::string_view text, Format format, const std::function<bool(int)>& in_use,
                         store::InUse numbers_in_use = store::InUse::refuse);

}  // namespace commands
