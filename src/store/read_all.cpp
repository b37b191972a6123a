// Every record of a data base from the bytes of its files, as load_record reads them one at a time.
#include "store/batch.h"
#include "store/data_base_image.h"

namespace store {

int16_t record_index_entry(std::string_view record_index, int n) {
  return detail::entry_of(record_index, n);
}

std::vector<NumberedRecord> records_in_files(std::string_view record_index, std::string_view data) {
  std::vector<NumberedRecord> out;
  for (int n = first_record_number; n <= last_record_number; ++n) {
    const int16_t s = detail::entry_of(record_index, n);
    if (s <= 0) continue;
    // A slot that is NUL throughout was never written and holds no record.
    const std::string slot = detail::slot_text(data, s);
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
