#pragma once
// The aircraft data store: AIRCRAFT.DAT (236-byte slots), RECORD.IDX (record number -> slot) and the
// letter indexes A.IDX .. Z.IDX, in the aircraft directory it is given (console::Directory). The files
// one user action uses, and what it read of them, are kept for that action only (ActionFiles).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/files/directory.h"
#include "console/files/dos_files.h"
#include "store/file_names.h"

namespace store {

inline constexpr int record_length = 236;
inline constexpr int field_count = 20;
inline constexpr std::array<int, field_count> field_widths{20, 2, 5, 15, 5, 5,  15, 4, 25, 5,
                                                           6,  6, 3, 4,  5, 10, 3,  6, 50, 42};

// The fields in record order: field_widths[field_index(f)] is the width of f.
enum class Field {
  aircraft,
  engines,
  model,
  power_plant,
  total_hours,
  smoh,
  manufacturer,
  year,
  avionics,
  fuel_capacity,
  cruise,
  endurance,
  passengers,
  useful_cargo,
  service_ceiling,
  stall_tas,
  rate_of_climb,
  ramp_weight,
  user_notes,
  maintenance_notes
};
constexpr std::size_t field_index(Field f) {
  return static_cast<std::size_t>(f);
}
static_assert(field_index(Field::maintenance_notes) + 1 == field_count);

// The current record: fields 1..20 at index 0..19.
struct AircraftRecord {
  std::array<std::string, field_count> fields;
  std::string& operator[](Field f) { return fields[field_index(f)]; }
  const std::string& operator[](Field f) const { return fields[field_index(f)]; }
};

// What the store keeps between operations.
struct Store {
  AircraftRecord record;  // the current record
  int16_t slot = 0;       // its slot in AIRCRAFT.DAT
  AircraftRecord loaded;  // the record as last loaded (full width): a save knows it again by it
};

// The data files of one user action - a lookup with its match list, one report up to its statistics
// window, one delete, one save or add: RECORD.IDX, AIRCRAFT.DAT and one letter index at a time, each
// opened at its first use. close() ends the action; an error that unwinds it closes what is open
// through the files themselves, so no file stays open between two user actions.
// A file is read in few calls, as a network share wants: a file's first read since it was opened or
// forgotten reads just the entry or slot asked for (an action that reads one record), every later
// one the piece of the file around it - an index whole, AIRCRAFT.DAT in pieces of piece_size - kept
// until the action ends or forget() drops it. So what the action shows is as fresh as its last
// forget(), which the walks call wherever they wait (a pause, the listing's pace), and nothing read
// is kept from one action to the next. A write goes to the file at once (and drops the pieces it
// falls in); writes reach the disk at flush(), which closes the written files (their next use opens
// them again). The actions that write take the directory lock before their first read, so what they
// hold is what the files hold.
class ActionFiles {
 public:
  static constexpr int64_t piece_size = 256 * 1024;

  explicit ActionFiles(console::Directory dir) : dir_(std::move(dir)) {}
  ActionFiles(const ActionFiles&) = delete;
  ActionFiles& operator=(const ActionFiles&) = delete;

  const console::Directory& directory() const { return dir_; }
  // Closes every file and drops what was read; a later use opens them again.
  void close();
  void flush();
  // Drops what was read; the files stay open.
  void forget();

  int16_t record_index_entry(long n);
  void write_record_index_entry(long n, int16_t value);
  // Slot s into `record` (fields at full width); false, and `record` untouched, for a slot that was
  // never written.
  bool read_slot(int16_t s, AircraftRecord& record);
  void write_slot(int16_t s, const AircraftRecord& record);

  // The letter index of the first character c (letter_index_path).
  int16_t letter_entry(uint8_t c, long n);
  void write_letter_entry(uint8_t c, long n, int16_t value);
  // The last entry worth reading: entry 1, but no further than the file reaches. Entries past its end
  // would read as 0, no record number, so a damaged count costs no more than the real entries. Reads
  // the index whole: a walk over its entries follows.
  int letter_last_entry(uint8_t c);

 private:
  // The bytes of a file from piece_size x its number on, as far as they were read.
  struct Piece {
    std::string bytes;
    bool ends = false;  // the file ends where they do
  };
  // A file of the action and what the action read of it.
  struct Held {
    std::optional<console::RecordFile> file;
    std::map<int64_t, Piece> pieces;  // by number
    std::optional<int64_t> end;       // where the file ends, once a read has met it
    bool read_once = false;           // read since it was opened or forgotten
  };
  Held& record_index();
  Held& data();
  Held& letter(uint8_t c);
  // Record n of `length` bytes (NUL past the end of the file), valid until the next read.
  std::string_view read(Held& h, long n, int length);
  // Piece k, read as far as its first `reach` bytes at least, or to the end of the file.
  const std::string& piece(Held& h, int64_t k, int64_t reach);
  void write(Held& h, long n);

  const console::Directory dir_;
  Held record_index_, data_, letter_;
  int letter_key_ = -1;      // the first character letter_ was last asked for
  std::string letter_path_;  // the index letter_ is and holds pieces of
  std::string scratch_;      // a record read across two pieces or past what was read
};

bool load_record(const console::Directory& dir, Store& st, int n);  // true = found
bool load_record(ActionFiles& files, Store& st, int n);
// Record n as load_record finds it, into `record` alone (untouched when there is none): for a walk
// that only looks at the records.
bool read_record(ActionFiles& files, int n, AircraftRecord& record);
void store_record(const console::Directory& dir, Store& st);
void store_record(ActionFiles& files, Store& st);
void add_record(const console::Directory& dir, Store& st, int n);
void add_record(ActionFiles& files, Store& st, int n);
void add_to_letter_index(const console::Directory& dir, uint8_t c, int n);
void add_to_letter_index(ActionFiles& files, uint8_t c, int n);
// Takes n out of the letter index of c, the last listed number taking its place; false (and nothing
// written) when c's index does not list n.
bool remove_from_letter_index(ActionFiles& files, uint8_t c, int n);
// Whether the letter index of c lists n.
bool letter_index_lists(ActionFiles& files, uint8_t c, int n);

// What the save of an edited record found when it looked at the files again, and what it did.
enum class SaveOutcome {
  added,              // a new record, under the number asked for
  in_place,           // over the slot the record was loaded from
  followed,           // over the slot RECORD.IDX gives the number now (repair gave it a copy of its own)
  added_again,        // the record was deleted meanwhile: added again under its number, in a new slot
  added_as_other,     // its number holds another record now: added under the lowest free number
  import_unfinished,  // refused, nothing written: an import's journal is left
  no_free_number,     // refused, nothing written: the number is taken and none is free
};
struct SaveResult {
  SaveOutcome outcome;
  int number;  // the number the record is saved under; the one asked for when refused
};
// Saves the current record as record `number` (a new one when is_new), under the directory lock and
// from what the files hold then, not from what they held when the record was loaded: it never writes
// into a slot that RECORD.IDX no longer gives the number, and it never overwrites another record.
// A rename to a character of another letter index moves the number to that index.
SaveResult save_edited_record(ActionFiles& files, Store& st, int number, bool is_new);
// What the delete of a record shown on the form found when it looked at the files again.
enum class DeleteOutcome {
  deleted,            // RECORD.IDX entry cleared, the number out of the letter index of its name now
  already_deleted,    // nothing written: the number holds no record any more
  changed,            // nothing written: the number holds another record now
  import_unfinished,  // refused, nothing written: an import's journal is left
};
// Deletes record `number`, the record of st.loaded, under the directory lock and from what the files
// hold then: a record that another copy put under the number meanwhile is never deleted, and the
// number leaves the letter index of the name the files hold, whichever copy gave it that name.
// RECORD.IDX entry first, then the letter index; the slot keeps its bytes and is never handed out
// again.
DeleteOutcome delete_record(ActionFiles& files, const Store& st, int number);
DeleteOutcome delete_record(const console::Directory& dir, const Store& st, int number);
// The name of the letter index for a first character ("A.IDX"; a safe name for characters that
// cannot stand in a file name), and its path in the directory.
std::string letter_index_name(uint8_t c);
std::string letter_index_path(const console::Directory& dir, uint8_t c);

}  // namespace store
