// Many records added at once, as one unit. The files end with the bytes that add_record gives for
// the same records one after the other, and the same order of writes holds for the batch as a whole:
// - the import journal (AIRCRAFT.IMP) is written and flushed before anything else;
// - every new slot is written and flushed before RECORD.IDX names any of them;
// - the raised slot count is flushed before the first entry points at a new slot;
// - then each letter index gets its new entries and, after them, the count that makes them visible;
// - the journal is removed, with its directory flushed, once all of that is on the disk.
// A batch that fails part-way while the program runs is taken back from the journal at once; one
// cut off by a power cut or a kill leaves the journal, from which repair takes it back.
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "store/batch.h"
#include "store/data_base_image.h"
#include "store/data_files.h"
#include "store/import_journal.h"

namespace store {

using detail::IndexFile;
using detail::OpenFile;

namespace {

constexpr int record_index_entries = last_record_number;

// The numbers RECORD.IDX gives a slot, and its slot count (entry 1).
struct UsedNumbers {
  int16_t highest_slot = 0;
  std::array<bool, last_record_number + 1> used{};
};

UsedNumbers read_used_numbers(const console::Directory& dir) {
  // One read of the whole table; entries past the end of a short file read as 0.
  const int length = record_index_entries * 2;
  OpenFile table(detail::record_index_path(dir), length, {length});
  console::read_record(table.file(), 1);
  const std::string bytes = table.file().buffer;
  table.close();
  UsedNumbers u;
  u.highest_slot = record_index_entry(bytes, 1);
  for (int n = first_record_number; n <= last_record_number; ++n)
    u.used[n] = record_index_entry(bytes, n) != 0;
  return u;
}

// Numbers for the batch: given ones checked, the missing ones chosen. Positions that cannot have
// their number go to `refused`.
std::vector<int> choose_numbers(const std::vector<NumberedRecord>& records, const UsedNumbers& u,
                                std::vector<std::size_t>& refused) {
  std::array<bool, last_record_number + 1> taken = u.used;
  std::vector<int> numbers(records.size(), 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const int n = records[i].number;
    if (n == 0) continue;
    if (!is_record_number(n) || taken[n]) {
      refused.push_back(i);
    } else {
      taken[n] = true;
      numbers[i] = n;
    }
  }
  int next = first_record_number;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].number != 0) continue;
    while (next <= last_record_number && taken[next]) ++next;
    if (next > last_record_number) {
      refused.push_back(i);
    } else {
      taken[next] = true;
      numbers[i] = next;
    }
  }
  std::sort(refused.begin(), refused.end());
  return numbers;
}

uint8_t first_character(const AircraftRecord& r) {
  const std::string& name = r.fields[0];
  return name.empty() ? 0 : static_cast<uint8_t>(name[0]);
}

// A letter index and the numbers the batch lists in it, in the order of adding.
struct LetterList {
  std::string name;  // "A.IDX", as letter_index_name gives it
  int last = 1;      // entry 1 before the batch, a damaged or missing count taken as 1
  std::vector<int16_t> numbers;
  std::optional<std::string> before;  // the whole file, for the journal
};

// A file's bytes; nothing when it is missing.
std::optional<std::string> file_bytes(std::string_view dos_path) {
  return console::read_host_file(console::map_path(dos_path));
}

detail::FileBefore file_before(std::string_view dos_path) {
  const std::optional<int64_t> size = console::host_file_size(console::map_path(dos_path));
  return {size.has_value(), static_cast<uint32_t>(size.value_or(0))};
}

std::vector<LetterList> letter_lists(const console::Directory& dir,
                                     const std::vector<NumberedRecord>& records,
                                     const std::vector<int>& numbers) {
  std::vector<LetterList> lists;
  std::map<std::string, std::size_t> where;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string name = letter_index_name(first_character(records[i].record));
    auto [it, added] = where.try_emplace(name, lists.size());
    if (added) {
      LetterList l;
      l.name = name;
      // A missing index is created by the first write, as add_record creates it; it is not made
      // here so that a refused batch leaves no new file.
      l.before = file_bytes(dir.file(name));
      if (l.before) l.last = std::max<int>(detail::entry_of(*l.before, 1), 1);
      lists.push_back(std::move(l));
    }
    lists[it->second].numbers.push_back(static_cast<int16_t>(numbers[i]));
  }
  return lists;
}

// The batch's writes, in the order the top of this file gives.
void write_batch(const console::Directory& dir, const std::vector<NumberedRecord>& records,
                 const std::vector<int>& numbers, const std::vector<LetterList>& lists,
                 int16_t highest_slot) {
  const auto count = static_cast<int>(records.size());
  const int first_slot = highest_slot + 1;
  {
    OpenFile dat(detail::data_path(dir), record_length, {field_widths.begin(), field_widths.end()});
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < field_count; ++k)
        console::set_field(dat.file(), k + 1, records[i].record.fields[k]);
      console::write_record(dat.file(), first_slot + i);
    }
    dat.close();
  }
  {
    IndexFile raise(detail::record_index_path(dir));
    raise.write_entry(1, static_cast<int16_t>(highest_slot + count));
    raise.close();
    IndexFile publish(detail::record_index_path(dir));
    for (int i = 0; i < count; ++i) publish.write_entry(numbers[i], static_cast<int16_t>(first_slot + i));
    publish.close();
  }
  for (const LetterList& l : lists) {
    IndexFile idx(dir.file(l.name));
    int k = l.last;
    for (int16_t n : l.numbers) idx.write_entry(++k, n);
    idx.write_entry(1, static_cast<int16_t>(k));
    idx.close();
  }
}

}  // namespace

std::vector<std::size_t> add_records(const console::Directory& dir, std::vector<NumberedRecord>& records) {
  console::DirectoryLock lock(dir.path());
  if (import_unfinished(dir)) throw UnfinishedImport();
  detail::ImportJournal journal;
  // Taken before the numbers are read: reading RECORD.IDX creates a missing one.
  journal.record_index = file_before(detail::record_index_path(dir));
  const UsedNumbers used = read_used_numbers(dir);
  std::vector<std::size_t> refused;
  const std::vector<int> numbers = choose_numbers(records, used, refused);
  if (!refused.empty() || records.empty()) return refused;

  // Counts that cannot be raised far enough belong to damaged files; nothing is written then.
  constexpr int most = std::numeric_limits<int16_t>::max();
  const auto count = static_cast<int>(records.size());
  if (used.highest_slot < 0 || used.highest_slot > most - count)
    console::report_error(console::err::bad_record_number);
  const std::vector<LetterList> lists = letter_lists(dir, records, numbers);
  for (const LetterList& l : lists)
    if (l.last > most - static_cast<int>(l.numbers.size()))
      console::report_error(console::err::bad_record_number);

  journal.slot_count = used.highest_slot;
  journal.first_slot = static_cast<int16_t>(used.highest_slot + 1);
  for (int n : numbers) journal.numbers.push_back(static_cast<int16_t>(n));
  journal.data = file_before(detail::data_path(dir));
  const std::size_t first_start = static_cast<std::size_t>(journal.first_slot - 1) * record_length;
  // Slots past the slot count that an add cut short left behind are overwritten: their old bytes
  // go into the journal too.
  if (journal.data.length > first_start)
    journal.data_tail = file_bytes(detail::data_path(dir))->substr(first_start);
  for (const LetterList& l : lists)
    journal.letters.push_back({l.name, l.before.has_value(), l.before.value_or("")});

  detail::write_import_journal(dir, journal);
  try {
    write_batch(dir, records, numbers, lists, used.highest_slot);
    detail::remove_import_journal(dir);
  } catch (const console::Error&) {
    try {
      detail::take_back_import(dir, journal);
      detail::remove_import_journal(dir);
    } catch (const console::Error&) {
      // The journal stays, and with it the refusal to write until repair has taken the batch back.
    }
    throw;
  }
  for (int i = 0; i < count; ++i) records[i].number = numbers[i];
  return refused;
}

}  // namespace store
