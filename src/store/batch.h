#pragma once
// Whole data base operations for the commands: every record read from the files' bytes at once, and
// many records added in one go with the guarantees and the bytes of adding them one by one.
#include <cstddef>
#include <string_view>
#include <vector>

#include "console/files/directory.h"
#include "store/store.h"

namespace store {

struct NumberedRecord {
  int number = 0;  // 2..9999; 0 in a batch to add: the lowest free number
  AircraftRecord record;
};

// The slot RECORD.IDX gives record n (0 for an entry past the end of the file).
int16_t record_index_entry(std::string_view record_index, int n);

// Every record that load_record finds, in number order, from the bytes of RECORD.IDX and AIRCRAFT.DAT;
// the fields at their full width.
std::vector<NumberedRecord> records_in_files(std::string_view record_index, std::string_view data);

// Adds the records in their order, as add_record would one after the other, under the directory
// lock. Records without a number get the lowest numbers that are free and not given to another
// record of the batch. Returns the positions of the records that cannot be added (number in use or
// given twice, or no free number left); then nothing is written. Raises 63, before any write, when a
// slot count or a letter-index count would overflow.
std::vector<std::size_t> add_records(const console::Directory& dir, std::vector<NumberedRecord>& records);

}  // namespace store
