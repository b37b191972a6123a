// The import reader on any text, CSV or JSON, and what it accepts carried through the store.
//
// Input: one byte whose lowest bit chooses the format (0 CSV, 1 JSON) and whose other bits the size
// of the pieces the text is read in (1..128 bytes), then the text.
//
// Checked: the reader ends on every text (no crash, no hang), every refusal names a line, and the
// text read in pieces gives what it gives read at once (no problem, place or record depends on where
// a read ends). A text it accepts gives values the form could have stored (no longer than the field,
// no a..z, no NUL, no blank at either end). Those records are then added for real to an empty data base in a
// scratch directory; the data base read back holds exactly them, and its export in the same format,
// read again, gives the same numbers and values. The same rows again as an update, under the numbers
// they were given, change nothing: each record is left alone and no file is written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/records_text.h"
#include "console/files/directory.h"
#include "fuzz_support.h"
#include "store/batch.h"
#include "store/store.h"

namespace {

std::string entry(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

void write_empty_data_base(const fuzz::ScratchDirectory& dir) {
  dir.clear();
  dir.write("RECORD.IDX", entry(1) + std::string(9998 * 2, '\0'));
  for (char c = 'A'; c <= 'Z'; ++c) dir.write(std::string(1, c) + ".IDX", entry(1));
  dir.write("AIRCRAFT.DAT", "");
}

bool none_in_use(int) {
  return false;
}

bool same_refusals(const commands::ImportedRows& a, const commands::ImportedRows& b) {
  if (a.refusals.size() != b.refusals.size() || a.unlisted_refusals != b.unlisted_refusals) return false;
  for (std::size_t i = 0; i < a.refusals.size(); ++i) {
    const commands::Refusal &x = a.refusals[i], &y = b.refusals[i];
    if (x.what != y.what || x.at.line != y.at.line || x.at.column != y.at.column) return false;
  }
  return true;
}

// Codes 1..31 and 127 come from the symbols an export writes for them, and are no blanks.
bool form_could_store(const std::string& value, int width) {
  if (static_cast<int>(value.size()) > width) return false;
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || b == 0) return false;
  }
  return value.empty() || (value.front() != ' ' && value.back() != ' ');
}

std::string padded(std::string s, int width) {
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory dir;
  fuzz::Input in(data, size);
  const uint8_t choice = in.byte();
  const commands::Format format = (choice & 1) != 0 ? commands::Format::json : commands::Format::csv;
  const std::string_view text = in.rest();

  commands::ImportedRows rows = commands::read_import(text, format, none_in_use);
  for (const commands::Refusal& r : rows.refusals) fuzz::require(r.at.line >= 1, "a refusal names its line");
  commands::TextBytes pieces(text, 1 + (choice >> 1));
  const commands::ImportedRows in_pieces = commands::read_import(pieces, format, none_in_use);
  fuzz::require(same_refusals(in_pieces, rows), "the same problems at the same places, read in pieces");
  fuzz::require(in_pieces.empty_rows == rows.empty_rows && in_pieces.lines == rows.lines,
                "the same rows, read in pieces");
  for (std::size_t i = 0; i < rows.records.size(); ++i)
    fuzz::require(in_pieces.records[i].number == rows.records[i].number &&
                      in_pieces.records[i].record.fields == rows.records[i].record.fields,
                  "the same records, read in pieces");
  if (!rows.refusals.empty()) return 0;
  fuzz::require(rows.records.size() == rows.lines.size(), "every record has its line");
  for (const store::NumberedRecord& r : rows.records)
    for (int k = 0; k < store::field_count; ++k)
      fuzz::require(form_could_store(r.record.fields[k], store::field_widths[k]),
                    "a value the form could store");

  write_empty_data_base(dir);
  std::vector<store::NumberedRecord> added = rows.records;
  fuzz::require(store::add_records(console::Directory(dir.path() + "/"), added).refused.empty(),
                "an empty data base takes every accepted record");

  std::vector<store::NumberedRecord> stored =
      store::records_in_files(dir.read("RECORD.IDX"), dir.read("AIRCRAFT.DAT"));
  fuzz::require(stored.size() == added.size(), "the data base holds every record added");
  std::sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  for (std::size_t i = 0; i < added.size(); ++i) {
    fuzz::require(stored[i].number == added[i].number, "each record under its number");
    for (int k = 0; k < store::field_count; ++k)
      fuzz::require(stored[i].record.fields[k] == padded(added[i].record.fields[k], store::field_widths[k]),
                    "each value stored as given");
  }

  std::vector<store::NumberedRecord> update = added;
  const std::string data_before = dir.read("AIRCRAFT.DAT");
  const store::BatchResult unchanged =
      store::add_records(console::Directory(dir.path() + "/"), update, store::InUse::replace);
  fuzz::require(unchanged.refused.empty() &&
                    unchanged.count(store::Change::unchanged) == static_cast<long>(added.size()),
                "the same rows again as an update leave every record alone");
  fuzz::require(dir.read("AIRCRAFT.DAT") == data_before, "an update that changes nothing writes nothing");

  const commands::ImportedRows again =
      commands::read_import(commands::export_text(stored, format), format, none_in_use);
  fuzz::require(again.refusals.empty(), "an export reads back");
  fuzz::require(again.records.size() == added.size(), "an export holds every record");
  for (std::size_t i = 0; i < added.size(); ++i) {
    fuzz::require(again.records[i].number == added[i].number, "an export keeps the numbers");
    fuzz::require(again.records[i].record.fields == added[i].record.fields, "an export keeps the values");
  }
  return 0;
}
