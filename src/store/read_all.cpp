// Every record of a data base from the bytes of its files, as load_record reads them one at a time.
#include <algorithm>

#include "console/files.h"
#include "store/batch.h"
#include "store/data_files.h"

namespace store {

int16_t record_index_entry(std::string_view record_index, int n) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  if (n < 1 || at + 2 > record_index.size()) return 0;
  return console::bytes_to_int(record_index.substr(at, 2));
}

std::vector<NumberedRecord> records_in_files(std::string_view record_index, std::string_view data) {
  std::vector<NumberedRecord> out;
  std::string slot;
  for (int n = first_record_number; n <= last_record_number; ++n) {
    const int16_t s = record_index_entry(record_index, n);
    if (s <= 0) continue;
    // A slot past the end, or the part of one, reads as NUL bytes; one that is NUL throughout was
    // never written and holds no record.
    const std::size_t start = static_cast<std::size_t>(s - 1) * record_length;
    slot.assign(record_length, '\0');
    if (start < data.size()) {
      const std::string_view stored = data.substr(start, record_length);
      std::copy(stored.begin(), stored.end(), slot.begin());
    }
    if (slot.find_first_not_of('\0') == std::string::npos) continue;
    NumberedRecord r;
    r.number = n;
    std::size_t at = 0;
    for (int k = 0; k < field_count; ++k) {
      r.record.fields[k] = slot.substr(at, field_widths[k]);
      at += field_widths[k];
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace store
