// Many records added at once. The files end with the bytes that add_record gives for the same
// records one after the other, and the same order of writes holds for the batch as a whole:
// - every new slot is written and flushed before RECORD.IDX names any of them;
// - the raised slot count is flushed before the first entry points at a new slot;
// - then each letter index gets its new entries and, after them, the count that makes them visible.
// An add cut short therefore leaves at worst what a cut-short add_record leaves: records found by
// number but not yet by name.
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string>

#include "console/files.h"
#include "store/batch.h"
#include "store/data_files.h"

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

UsedNumbers read_used_numbers(ui::Context& ctx) {
  // One read of the whole table; entries past the end of a short file read as 0.
  const int length = record_index_entries * 2;
  OpenFile table(detail::record_index_path(ctx), length, {length});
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
    if (!detail::is_record_number(n) || taken[n]) {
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
  std::string path;
  int last = 1;  // entry 1 before the batch, a damaged or missing count taken as 1
  std::vector<int16_t> numbers;
};

std::vector<LetterList> letter_lists(ui::Context& ctx, const std::vector<NumberedRecord>& records,
                                     const std::vector<int>& numbers) {
  std::vector<LetterList> lists;
  std::map<std::string, std::size_t> where;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string path = letter_index_path(ctx, first_character(records[i].record));
    auto [it, added] = where.try_emplace(path, lists.size());
    if (added) {
      LetterList l;
      l.path = path;
      // A missing index is created by the first write, as add_record creates it; it is not made
      // here so that a refused batch leaves no new file.
      if (console::file_exists(path)) {
        IndexFile idx(path);
        l.last = std::max<int>(idx.read_entry(1), 1);
        idx.close();
      }
      lists.push_back(std::move(l));
    }
    lists[it->second].numbers.push_back(static_cast<int16_t>(numbers[i]));
  }
  return lists;
}

}  // namespace

std::vector<std::size_t> add_records(ui::Context& ctx, std::vector<NumberedRecord>& records) {
  console::DirectoryLock lock(ctx.params.aircraft_path);
  const UsedNumbers used = read_used_numbers(ctx);
  std::vector<std::size_t> refused;
  const std::vector<int> numbers = choose_numbers(records, used, refused);
  if (!refused.empty() || records.empty()) return refused;

  // Counts that cannot be raised far enough belong to damaged files; nothing is written then.
  constexpr int most = std::numeric_limits<int16_t>::max();
  const auto count = static_cast<int>(records.size());
  if (used.highest_slot < 0 || used.highest_slot > most - count)
    console::report_error(console::err::bad_record_number);
  const std::vector<LetterList> lists = letter_lists(ctx, records, numbers);
  for (const LetterList& l : lists)
    if (l.last > most - static_cast<int>(l.numbers.size()))
      console::report_error(console::err::bad_record_number);

  const int first_slot = used.highest_slot + 1;
  {
    OpenFile dat(detail::data_path(ctx), record_length, {field_widths.begin(), field_widths.end()});
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < field_count; ++k)
        console::set_field(dat.file(), k + 1, records[i].record.fields[k]);
      console::write_record(dat.file(), first_slot + i);
    }
    dat.close();
  }
  {
    IndexFile raise(detail::record_index_path(ctx));
    raise.write_entry(1, static_cast<int16_t>(used.highest_slot + count));
    raise.close();
    IndexFile publish(detail::record_index_path(ctx));
    for (int i = 0; i < count; ++i) publish.write_entry(numbers[i], static_cast<int16_t>(first_slot + i));
    publish.close();
  }
  for (const LetterList& l : lists) {
    IndexFile idx(l.path);
    int k = l.last;
    for (int16_t n : l.numbers) idx.write_entry(++k, n);
    idx.write_entry(1, static_cast<int16_t>(k));
    idx.close();
  }
  for (int i = 0; i < count; ++i) records[i].number = numbers[i];
  return refused;
}

}  // namespace store
