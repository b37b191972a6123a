#pragma once
// The journal of an import: AIRCRAFT.IMP in the aircraft directory, on the disk before the import
// writes anything to the data base and removed once its whole batch is in place. A journal that is
// left behind belongs to an import that was cut off: until repair has taken it back, nothing may
// write to the data base. AIRCRAFT.IMP is not part of the data base: the original module never reads it.
//
// It holds what taking the batch back needs: the slot count and the lengths of RECORD.IDX and
// AIRCRAFT.DAT before the batch, the numbers it adds and their slots, the old bytes of AIRCRAFT.DAT
// that the new slots cover, the old bytes of every slot it rewrites in place (a record it replaces),
// and each letter index it changes, whole, as it was. Its length
// and a checksum close it, so a journal torn by a power cut is told from a whole one; a torn journal
// was never flushed, and nothing is written to the data base before it is.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/directory.h"

namespace store {


// True while an import's journal is left in the aircraft directory.
bool import_unfinished(const console::Directory& dir);

// Raised by add_records, before it writes anything, while an import's journal is left.
class UnfinishedImport : public std::runtime_error {
 public:
  UnfinishedImport() : std::runtime_error("an import's journal is left") {}
};

}  // namespace store

namespace store::detail {

struct DataBaseImage;

// A file as it was before the batch: whether it existed, and its length.
struct FileBefore {
  bool existed = false;
  uint32_t length = 0;
};

struct ImportJournal {
  int16_t slot_count = 0;        // RECORD.IDX entry 1 before the batch
  int16_t first_slot = 0;        // the slot of numbers[0]; numbers[i] has slot first_slot + i
  std::vector<int16_t> numbers;  // each free (entry 0) before the batch
  FileBefore record_index, data;
  std::string data_tail;  // AIRCRAFT.DAT from the first slot's start to its old end (usually nothing)
  // The records the batch rewrites in place, each in its slot (below the first slot, inside the old
  // AIRCRAFT.DAT), with the slot's old bytes.
  struct Replaced {
    int16_t number = 0;
    int16_t slot = 0;
    std::string before;  // record_length bytes
  };
  std::vector<Replaced> replaced;
  struct Letter {
    std::string name;  // "A.IDX", as letter_index_path names it
    bool existed = false;
    std::string bytes;  // the whole file as it was
  };
  std::vector<Letter> letters;
};

// A journal without replaced records is written in the first version of the format, which every
// earlier version of the program reads; one with them in the second.
std::string import_journal_bytes(const ImportJournal& journal);
// The journal a file holds, in either version; nothing for a torn or foreign one.
std::optional<ImportJournal> read_import_journal(std::string_view bytes);

// The files with the batch taken back, from what they hold now (nothing: missing). Only what the
// batch writes is changed: an entry of RECORD.IDX is cleared only while it names the batch's slot.
std::optional<std::string> taken_back_record_index(const ImportJournal& journal,
                                                   std::optional<std::string> now);
std::optional<std::string> taken_back_data(const ImportJournal& journal, std::optional<std::string> now);
// The same in a picture of the data base: the files as taking the batch back leaves them.
void take_back(DataBaseImage& image, const ImportJournal& journal);

// Written and flushed before the batch writes anything; a journal cut off while it is written is
// removed again before the error goes on.
void write_import_journal(const console::Directory& dir, const ImportJournal& journal);
// Takes the batch back on the disk, in the reverse order of its writes: the letter indexes, then
// RECORD.IDX, then AIRCRAFT.DAT (the replaced slots' old bytes, the old bytes from the first slot
// on, the old length), each rewritten in place and flushed. The journal stays; it goes
// with remove_import_journal once this has returned.
void take_back_import(const console::Directory& dir, const ImportJournal& journal);
// Removes the journal with its directory flushed: a batch once complete is never taken back.
void remove_import_journal(const console::Directory& dir);

}  // namespace store::detail
