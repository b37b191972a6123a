#pragma once
// Whole data base operations for the commands: every record read from the files' bytes at once, and
// many records added, or put in place of the records under their numbers, in one go, with the
// guarantees and the bytes of adding and saving them one by one.
#include <bitset>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/directory.h"
#include "store/store.h"

namespace store {

using FieldSet = std::bitset<field_count>;

struct NumberedRecord {
  int number = 0;  // 2..9999; 0 in a batch to add: the lowest free number
  AircraftRecord record;
  // The fields the input gives. A record put in place of a stored one keeps the stored value of
  // every other field; an added record has them empty.
  FieldSet given = FieldSet().set();
};

// The slot RECORD.IDX gives record n (0 for an entry past the end of the file).
int16_t record_index_entry(std::string_view record_index, int n);

// Every record that load_record finds, in number order, from the bytes of RECORD.IDX and AIRCRAFT.DAT;
// the fields at their full width.
std::vector<NumberedRecord> records_in_files(std::string_view record_index, std::string_view data);

// What a batch does with a record whose number holds one already: refuses it (an import adds only),
// or puts the record in its place (an update).
enum class InUse { refuse, replace };

// What a batch did, or would do, with each of its records.
enum class Change { added, replaced, unchanged };
struct RecordChange {
  Change change = Change::added;
  int number = 0;
  FieldSet changed;  // of a replaced record: the fields whose bytes change
  std::string name;  // the record's name as the batch leaves it, at its full width
};

// Why a record of the batch cannot have its number; then nothing is written.
enum class Refused {
  in_use,          // the number holds a record (InUse::refuse)
  given_twice,     // an earlier record of the batch has it
  not_a_number,    // outside 2..9999
  none_free,       // no number is free for a record without one
  not_replaceable  // RECORD.IDX names no slot of the record's own for it: repair first
};
struct RefusedRecord {
  std::size_t position;
  Refused why;
};

struct BatchResult {
  std::vector<RefusedRecord> refused;  // in the order of the records; when any, nothing is written
  std::vector<RecordChange> changes;   // one for each record, in their order, when none is refused
  long count(Change c) const;
};

// Adds the records in their order, as add_record would one after the other, under the directory
// lock; with InUse::replace a record whose number holds one is put in its place, in its slot, as the
// form's save rewrites a record (a rename moving the number from one letter index to the other),
// and one equal to the stored record is left alone. Records without a number get the lowest numbers
// that are free and not given to another record of the batch. Raises 63, before any write, when a
// slot count or a letter-index count would overflow, and UnfinishedImport while an import's journal
// is left. The batch is one unit: its journal (import_journal.h) is on the disk before its first
// write and goes after its last; a failure while it runs takes it back before the error goes on.
BatchResult add_records(const console::Directory& dir, std::vector<NumberedRecord>& records,
                        InUse in_use = InUse::refuse);

// What add_records would do now, from the same reads, raising the same errors, writing nothing and
// making no file (the lock file neither: it is taken only when it is there).
BatchResult plan_records(const console::Directory& dir, const std::vector<NumberedRecord>& records,
                         InUse in_use = InUse::refuse);

// Runs `read` under the directory lock of a reader when the lock file is there. When it is not, no
// writer has begun (a writer makes it before anything else), so `read` runs without the lock, and
// runs again under it when the file was made meanwhile: a read that must leave no file behind sees
// no batch half-written and makes none.
void read_leaving_no_file(const console::Directory& dir, const std::function<void()>& read);

}  // namespace store
