// Record access: AIRCRAFT.DAT slots through RECORD.IDX, and the letter indexes.
//
// Invariants kept here:
// - a record number outside 2..9999 never becomes a file position;
// - a slot is written (and on the disk) before RECORD.IDX or a letter index names it, and the slot
//   count is raised before a record number points at the new slot, so an add cut short never leaves
//   a number pointing at an unwritten slot nor lets a later add hand out the same slot again;
// - every add and store holds the directory lock for all its reads and writes, so two copies of the
//   program on one directory never hand out one slot twice or lose a letter-index entry.
#include <limits>
#include <string_view>
#include <vector>

#include "console/files.h"
#include "store/data_files.h"
#include "store/store.h"

namespace store {

using detail::IndexFile;
using detail::OpenFile;

namespace {

std::vector<int> data_fields() {
  return {field_widths.begin(), field_widths.end()};
}

// Everything past the end of AIRCRAFT.DAT, and any hole a write beyond the end left, reads as NUL
// bytes only. A stored slot never does: every field is padded with blanks.
bool never_written(std::string_view slot) {
  return slot.find_first_not_of('\0') == std::string_view::npos;
}

void write_slot(ui::Context& ctx, Store& st) {
  OpenFile dat(detail::data_path(ctx), record_length, data_fields());
  console::read_record(dat.file(), st.slot);
  for (int k = 0; k < field_count; ++k) console::set_field(dat.file(), k + 1, st.record.fields[k]);
  console::write_record(dat.file(), st.slot);
  dat.close();
}

void list_in_letter_index(ui::Context& ctx, uint8_t c, int n) {
  IndexFile idx(letter_index_path(ctx, c));
  int last = idx.read_entry(1);
  // A missing, empty or damaged list (entry 1 below 1) starts again at entry 2, so the number is
  // listed where a lookup reads it; a list that cannot grow any further is refused before a write.
  if (last < 1) last = 1;
  if (last >= std::numeric_limits<int16_t>::max()) console::report_error(console::err::bad_record_number);
  const int k = last + 1;
  // The entry first, then the count that makes it visible.
  idx.write_entry(k, static_cast<int16_t>(n));
  idx.write_entry(1, static_cast<int16_t>(k));
  idx.close();
}

}  // namespace

std::string letter_index_path(const ui::Context& ctx, uint8_t c) {
  // Letters name their own index (a..z share A..Z, as on a DOS disk). Digits and the punctuation a
  // DOS name may hold keep their character. Everything else - NUL (an empty name), blanks, control
  // characters, path separators, wild cards, "." and bytes from 128 on - shares "_.IDX", so that no
  // first character can reach outside the aircraft directory or name a pattern.
  static constexpr std::string_view dos_punctuation = "!#$%&'()-@^_`{}~";
  char name = '_';
  if (c >= 'a' && c <= 'z') {
    name = static_cast<char>(c - 'a' + 'A');
  } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             (c != 0 && dos_punctuation.find(static_cast<char>(c)) != std::string_view::npos)) {
    name = static_cast<char>(c);
  }
  return ctx.params.aircraft_path + name + ".IDX";
}

bool load_record(ui::Context& ctx, Store& st, int n) {
  if (!detail::is_record_number(n)) return false;
  IndexFile idx(detail::record_index_path(ctx));
  const int16_t slot = idx.read_entry(n);
  idx.close();
  if (slot <= 0) return false;

  OpenFile dat(detail::data_path(ctx), record_length, data_fields());
  console::read_record(dat.file(), slot);
  if (never_written(dat.file().buffer)) {
    dat.close();
    return false;
  }
  AircraftRecord loaded;
  for (int k = 0; k < field_count; ++k) loaded.fields[k] = console::field_text(dat.file(), k + 1);
  dat.close();
  st.record = std::move(loaded);
  st.slot = slot;
  return true;
}

void store_record(ui::Context& ctx, Store& st) {
  console::DirectoryLock lock(ctx.params.aircraft_path);
  write_slot(ctx, st);
}

void add_record(ui::Context& ctx, Store& st, int n) {
  if (!detail::is_record_number(n)) console::report_error(console::err::bad_record_number);
  console::DirectoryLock lock(ctx.params.aircraft_path);

  IndexFile count_file(detail::record_index_path(ctx));
  const int16_t highest = count_file.read_entry(1);
  count_file.close();
  // A negative count, or one that cannot be raised, belongs to a damaged file: handing out a slot
  // from it would overwrite records.
  if (highest < 0 || highest == std::numeric_limits<int16_t>::max())
    console::report_error(console::err::bad_record_number);
  const int16_t slot = static_cast<int16_t>(highest + 1);
  st.slot = slot;
  write_slot(ctx, st);

  // Two closes, each flushed: the raised count is on the disk before entry n names the slot.
  IndexFile raise(detail::record_index_path(ctx));
  raise.write_entry(1, slot);
  raise.close();
  IndexFile publish(detail::record_index_path(ctx));
  publish.write_entry(n, slot);
  publish.close();

  const std::string& name = st.record.fields[0];
  list_in_letter_index(ctx, name.empty() ? 0 : static_cast<uint8_t>(name[0]), n);
}

void add_to_letter_index(ui::Context& ctx, uint8_t c, int n) {
  console::DirectoryLock lock(ctx.params.aircraft_path);
  list_in_letter_index(ctx, c, n);
}

}  // namespace store
