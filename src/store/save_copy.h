#pragma once
// The copy a save keeps while it rewrites a slot in place. A slot of AIRCRAFT.DAT may cross a sector
// boundary, and a power cut during its rewrite may leave the new bytes before the boundary and the
// old ones after it: neither record. So the save first writes the slot number with the old and the
// new bytes to AIRCRAFT.SAV, flushed, then rewrites the slot, flushed, then removes the copy. Check
// finds a slot torn between the copy's two versions, and repair finishes the save from the copy. A
// copy that a power cut left behind after its save was done is harmless: its slot holds its new bytes.
// AIRCRAFT.SAV is not part of the data base: the original module never reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/files/directory.h"
#include "store/store.h"

namespace store::detail {

inline constexpr int save_copy_length = 2 + 2 * record_length;

struct SaveCopy {
  int16_t slot = 0;
  std::string before, after;  // 236 bytes each
};

// The bytes of a slot as write_slot leaves them: every field padded with blanks or cut to its width.
std::string slot_bytes(const AircraftRecord& record);

std::string save_copy_bytes(const SaveCopy& copy);
// The copy a file holds; nothing for anything but a whole copy of a slot that can hold a record.
std::optional<SaveCopy> read_save_copy(std::string_view bytes);
// True when `slot` (the bytes of copy.slot) holds the copy's new bytes up to a sector boundary of
// AIRCRAFT.DAT and its old bytes from there on: a rewrite cut off part-way.
bool torn_between(std::string_view slot, const SaveCopy& copy);

// Written and flushed before the slot is rewritten; removed once the slot is on the disk.
void write_save_copy(const console::Directory& dir, const SaveCopy& copy);
void remove_save_copy(const console::Directory& dir);

}  // namespace store::detail
