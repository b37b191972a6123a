#pragma once
// Examination and repair of the data base in a host directory, as plain functions on the directory:
// no console, no terminal, nothing printed. check only reads; repair backs up before it writes.
#include <string>
#include <vector>

namespace store {

enum class ProblemKind {
  file_missing,           // AIRCRAFT.DAT, RECORD.IDX or one of A.IDX .. Z.IDX
  length_not_whole,       // not a whole number of slots or entries
  slot_count_low,         // RECORD.IDX entry 1 below 1, or below a slot an entry names
  slot_negative,          // a RECORD.IDX entry below 0
  slot_one,               // an entry naming slot 1, which is never used
  slot_past_end,          // an entry naming a slot beyond AIRCRAFT.DAT (wholly or in part)
  slot_never_written,     // an entry naming a slot that holds nothing
  slot_shared,            // two record numbers naming one slot
  letter_count_past_end,  // a letter index's entry 1 beyond its own file
  letter_count_low,       // a letter index's entry 1 below 1
  listed_without_record,  // a listed number that has no record
  listed_twice,           // a number listed twice in one letter index
  listed_under_other,     // a number whose name belongs in another letter index
  not_listed,             // a record that its letter index does not list: found by number, not by name
  slot_torn,              // a slot a save was rewriting when it was cut off: part old, part new
  import_unfinished,      // an import's journal left by an import that was cut off
};

// Where in its file a problem lies.
enum class Place { file, entry, slot };

struct Problem {
  ProblemKind kind;
  std::string file;  // the name in the directory, or the name a missing file should have
  Place place = Place::file;
  long number = 0;   // the entry or slot
  std::string what;  // a description for people
};

// Whether host_dir holds any file of a data base (AIRCRAFT.DAT, RECORD.IDX, a letter index). Raises
// the console's numbered error when the directory cannot be read.
bool holds_data_base_files(const std::string& host_dir);

// Every problem of the data base in host_dir, in file order (AIRCRAFT.DAT, RECORD.IDX, the letter
// indexes by name), each file in entry order. An import's journal left behind comes first, and the
// files are then judged as taking its batch back leaves them. Raises the console's numbered error
// when the directory cannot be read.
std::vector<Problem> check_data_base(const std::string& host_dir);

struct RepairResult {
  std::string backup;              // the backup folder (host path); empty when the data base was sound
  std::vector<Problem> mended;     // what check found before the repair
  std::vector<Problem> remaining;  // what check finds afterwards (empty unless the repair fell short)
};

// Makes check clean without losing a record: every file of the data base copied unchanged into a
// new backup folder first, then, under the directory lock, an import left unfinished taken back
// from its journal (so that its batch is there wholly or not at all: not at all) and the journal
// removed, then each changed file written beside the old one and renamed into place. A sound data
// base is left as it is, without a backup. A directory that holds no file of a data base raises 53.
// A backup that cannot be finished raises BackupFailed with nothing changed; a failure after it
// raises StoppedAfterBackup, the backup kept (store/backup.h).
RepairResult repair_data_base(const std::string& host_dir);

}  // namespace store
