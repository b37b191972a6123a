/*
 * Builds, parses, stores and deletes the copy that guards a slot rewrite, and recognises a slot
 * left half rewritten. slot_bytes gives a record the fixed width that the copy's layout and
 * torn_between rely on. Only write_save_copy and remove_save_copy touch the disk; the rest works
 * on bytes in memory.
 */
#include "store/save_copy.h"

#include "console/files/dos_files.h"

namespace store::detail {

namespace {

// Writes reach the disk in whole sectors; a write cut off keeps those before its cut.
constexpr std::size_t sector_size = 512;

std::string copy_path(const console::Directory& dir) {
  return dir.file(save_copy_name);
}

}  // namespace

std::string slot_bytes(const AircraftRecord& record) {
  std::string out;
  out.reserve(record_length);
  for (int k = 0; k < field_count; ++k) {
    std::string f = record.fields[k].substr(0, static_cast<std::size_t>(field_widths[k]));
    f.resize(static_cast<std::size_t>(field_widths[k]), ' ');
    out += f;
  }
  return out;
}

// Both versions must be exactly record_length long: read_save_copy splits at fixed offsets, before
// at 2 and after at 238.
std::string save_copy_bytes(const SaveCopy& copy) {
  return console::int_to_bytes(copy.slot) + copy.before + copy.after;
}

std::optional<SaveCopy> read_save_copy(std::string_view bytes) {
  if (bytes.size() != static_cast<std::size_t>(save_copy_length)) return std::nullopt;
  SaveCopy copy;
  copy.slot = console::bytes_to_int(bytes.substr(0, 2));
  if (copy.slot < 2) return std::nullopt;  // slot 1 holds no record
  copy.before = std::string(bytes.substr(2, record_length));
  copy.after = std::string(bytes.substr(2 + record_length, record_length));
  return copy;
}

bool torn_between(std::string_view slot, const SaveCopy& copy) {
  // A slot equal to either version is whole, not torn.
  if (slot.size() != static_cast<std::size_t>(record_length) || slot == copy.after || slot == copy.before)
    return false;
  const std::size_t start = static_cast<std::size_t>(copy.slot - 1) * record_length;
  // Slot 3 starts at byte 472, so its first cut is 512 and k is 40; slot 2 ends at 472, before any
  // cut, and skips the loop.
  for (std::size_t cut = (start / sector_size + 1) * sector_size; cut < start + record_length;
       cut += sector_size) {
    const std::size_t k = cut - start;
    if (slot.substr(0, k) == std::string_view(copy.after).substr(0, k) &&
        slot.substr(k) == std::string_view(copy.before).substr(k))
      return true;
  }
  return false;
}

void write_save_copy(const console::Directory& dir, const SaveCopy& copy) {
  console::RecordFile f = console::open_record_file(copy_path(dir), save_copy_length);
  // One field spans the record, so field 1 takes all 474 bytes.
  console::set_field_list(f, {save_copy_length});
  console::set_field(f, 1, save_copy_bytes(copy));
  console::write_record(f, 1);
  console::close_file(f);
}

void remove_save_copy(const console::Directory& dir) {
  console::delete_files(copy_path(dir));
}

}  // namespace store::detail
