// Many records added, or put in place of the records under their numbers, at once, as one unit. The
// files end with the bytes that add_record and the form's save give for the same records one after
// the other, and the same order of writes holds for the batch as a whole:
// - the import journal (AIRCRAFT.IMP) is written and flushed before anything else;
// - every new slot, and every replaced record in its own slot, is written and flushed before
//   RECORD.IDX names any new slot;
// - the raised slot count is flushed before the first entry points at a new slot;
// - then each letter index gets its new entries and, after them, the count that makes them visible;
// - the journal is removed, with its directory flushed, once all of that is on the disk.
// A batch that fails part-way while the program runs is taken back from the journal at once; one
// cut off by a power cut or a kill leaves the journal, from which repair takes it back.
//
// A replaced record is rewritten in its slot, as the form's save does, with the slot's old bytes in
// the journal: the files stay in the original module's format, and updating the same records again
// and again uses up no slots.
#include <algorithm>
#include <array>
#include <functional>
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
#include "store/save_copy.h"

namespace store {

using detail::IndexFile;
using detail::OpenFile;

long BatchResult::count(Change c) const {
  return static_cast<long>(
      std::count_if(changes.begin(), changes.end(), [c](const RecordChange& r) { return r.change == c; }));
}

namespace {

constexpr int most = std::numeric_limits<int16_t>::max();

// A file's bytes; nothing when it is missing.
std::optional<std::string> file_bytes(std::string_view dos_path) {
  return console::read_host_file(console::map_path(dos_path));
}

detail::FileBefore before_of(const std::optional<std::string>& bytes) {
  return {bytes.has_value(), static_cast<uint32_t>(bytes ? bytes->size() : 0)};
}

// A letter index as the batch finds it and as it leaves it, with the record-at-a-time changes of
// add_record and of the form's save worked on its bytes.
class LetterList {
 public:
  LetterList(std::string name, std::optional<std::string> before)
      : name_(std::move(name)), before_(std::move(before)), after_(before_.value_or("")) {}

  const std::string& name() const { return name_; }
  const std::optional<std::string>& before() const { return before_; }
  // A missing index that nothing was listed in stays missing.
  bool changed() const { return before_ ? after_ != *before_ : !after_.empty(); }

  // As add_record lists a number: after the last entry, a missing, empty or damaged count taken as
  // 1; a list that cannot grow is error 63, raised before the batch writes anything.
  void add(int16_t n) {
    const int last = std::max<int>(entry(1), 1);
    if (last >= most) console::report_error(console::err::bad_record_number);
    set(last + 1, n);
    set(1, static_cast<int16_t>(last + 1));
  }
  // As the save of a rename takes a number out: the last listed number takes its place.
  void remove(int16_t n) {
    const std::vector<int16_t> listed = numbers();
    const auto at = std::find(listed.begin(), listed.end(), n);
    if (at == listed.end()) return;
    const int j = static_cast<int>(at - listed.begin()) + 2;
    const int last = static_cast<int>(listed.size()) + 1;
    if (j < last) set(j, listed.back());
    set(1, static_cast<int16_t>(last - 1));
  }
  bool lists(int16_t n) const {
    const std::vector<int16_t> listed = numbers();
    return std::find(listed.begin(), listed.end(), n) != listed.end();
  }

  // Writes the entries that change, then the count.
  void write(const console::Directory& dir) const {
    IndexFile idx(dir.file(name_));
    const std::string old = before_.value_or("");
    const long entries = static_cast<long>(after_.size() / 2);
    for (long k = 2; k <= entries; ++k)
      if (detail::entry_of(after_, k) != detail::entry_of(old, k) ||
          static_cast<std::size_t>(k * 2) > old.size())
        idx.write_entry(k, detail::entry_of(after_, k));
    idx.write_entry(1, detail::entry_of(after_, 1));
    idx.close();
  }

 private:
  int16_t entry(long k) const { return detail::entry_of(after_, k); }
  void set(long k, int16_t v) {
    const std::size_t at = static_cast<std::size_t>(k - 1) * 2;
    if (after_.size() < at + 2) after_.resize(at + 2, '\0');
    after_.replace(at, 2, console::int_to_bytes(v));
  }
  // The numbers listed, entries 2..count as the lookup reads them: no further than the file reaches
  // nor than there are record numbers, trailing entries that read 0 left out.
  std::vector<int16_t> numbers() const {
    const long in_file = static_cast<long>((after_.size() + 1) / 2);
    const long last = std::min<long>(std::min<long>(entry(1), in_file), last_record_number);
    std::vector<int16_t> out;
    for (long k = 2; k <= last; ++k) out.push_back(entry(k));
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
  }

  std::string name_;
  std::optional<std::string> before_;
  std::string after_;
};

// The files the batch reads, as it finds them.
struct Files {
  std::optional<std::string> record_index, data;
};

Files read_files(const console::Directory& dir) {
  return {file_bytes(detail::record_index_path(dir)), file_bytes(detail::data_path(dir))};
}

// What RECORD.IDX says: the slot count, each number's slot, and how many numbers name each slot.
struct Slots {
  int16_t highest = 0;
  std::array<int16_t, last_record_number + 1> of{};
  std::vector<int16_t> naming = std::vector<int16_t>(most + 1);
};

Slots read_slots(const std::string& record_index) {
  Slots s;
  s.highest = detail::entry_of(record_index, 1);
  for (int n = first_record_number; n <= last_record_number; ++n) {
    s.of[n] = detail::entry_of(record_index, n);
    if (s.of[n] > 0) ++s.naming[s.of[n]];
  }
  return s;
}

// A record whose slot can be rewritten in place: one of the slots handed out, whole in AIRCRAFT.DAT,
// holding a record, and named by no other number. Anything else is damage that repair mends first.
bool replaceable(const Slots& s, const std::string& data, int n) {
  const int16_t slot = s.of[n];
  if (slot < 2 || slot > s.highest || s.naming[slot] != 1) return false;
  if (static_cast<std::size_t>(slot) * record_length > data.size()) return false;
  return detail::slot_text(data, slot).find_first_not_of('\0') != std::string::npos;
}

std::string letter_name(const std::string& name) {
  return letter_index_name(name.empty() ? 0 : static_cast<uint8_t>(name[0]));
}

// Everything the batch does, worked out before its first write.
struct Plan {
  BatchResult result;
  std::vector<int16_t> slots;  // of each record: a new one, or the one it replaces
  int16_t highest = 0;         // the slot count before the batch
  std::vector<std::size_t> added, replaced;
  std::vector<std::string> replaced_before, replaced_after;  // the old and new bytes of each replaced slot
  std::vector<LetterList> letters;                           // those the batch changes
  bool writes() const { return !added.empty() || !replaced.empty(); }
};

// The numbers: given ones checked, the missing ones chosen; refusals in the order of the records.
std::vector<int> choose_numbers(const std::vector<NumberedRecord>& records, const Slots& s,
                                const std::string& data, InUse in_use, std::vector<RefusedRecord>& refused,
                                std::vector<bool>& replacing) {
  std::array<bool, last_record_number + 1> taken{}, given{};
  for (int n = first_record_number; n <= last_record_number; ++n) taken[n] = s.of[n] != 0;
  std::vector<int> numbers(records.size(), 0);
  replacing.assign(records.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const int n = records[i].number;
    if (n == 0) continue;
    if (!is_record_number(n)) {
      refused.push_back({i, Refused::not_a_number});
      continue;
    }
    if (given[n]) {
      refused.push_back({i, Refused::given_twice});
      continue;
    }
    given[n] = true;
    if (!taken[n]) {
      taken[n] = true;
      numbers[i] = n;
    } else if (in_use == InUse::refuse) {
      refused.push_back({i, Refused::in_use});
    } else if (!replaceable(s, data, n)) {
      refused.push_back({i, Refused::not_replaceable});
    } else {
      numbers[i] = n;
      replacing[i] = true;
    }
  }
  int next = first_record_number;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].number != 0) continue;
    while (next <= last_record_number && taken[next]) ++next;
    if (next > last_record_number) {
      refused.push_back({i, Refused::none_free});
    } else {
      taken[next] = true;
      numbers[i] = next;
    }
  }
  std::sort(refused.begin(), refused.end(),
            [](const RefusedRecord& a, const RefusedRecord& b) { return a.position < b.position; });
  return numbers;
}

// The record a row makes of the one stored: the fields it gives, the stored bytes of the others.
AircraftRecord merged(const NumberedRecord& row, std::string_view stored) {
  AircraftRecord out;
  std::size_t at = 0;
  for (int k = 0; k < field_count; ++k) {
    const auto width = static_cast<std::size_t>(field_widths[k]);
    out.fields[k] = row.given[k] ? row.record.fields[k] : std::string(stored.substr(at, width));
    at += width;
  }
  return out;
}

Plan make_plan(const console::Directory& dir, const Files& files, const std::vector<NumberedRecord>& records,
               InUse in_use) {
  Plan p;
  const std::string& data = files.data ? *files.data : std::string();
  const Slots s = read_slots(files.record_index.value_or(""));
  p.highest = s.highest;
  std::vector<bool> replacing;
  const std::vector<int> numbers = choose_numbers(records, s, data, in_use, p.result.refused, replacing);
  if (!p.result.refused.empty()) return p;

  std::map<std::string, std::size_t> where;  // letter index name -> position in p.letters
  const auto letters = [&](const std::string& name) -> LetterList& {
    auto [it, fresh] = where.try_emplace(name, p.letters.size());
    // A missing index is created by the first write, as add_record creates it; it is not made here
    // so that a refused batch leaves no new file.
    if (fresh) p.letters.emplace_back(name, file_bytes(dir.file(name)));
    return p.letters[it->second];
  };
  p.slots.assign(records.size(), 0);
  p.result.changes.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    RecordChange c;
    c.number = numbers[i];
    const auto number = static_cast<int16_t>(numbers[i]);
    if (!replacing[i]) {
      c.name = records[i].record.fields[0].substr(0, static_cast<std::size_t>(field_widths[0]));
      c.name.resize(static_cast<std::size_t>(field_widths[0]), ' ');
      p.added.push_back(i);
      letters(letter_name(records[i].record.fields[0])).add(number);
    } else {
      const std::string before = detail::slot_text(data, s.of[numbers[i]]);
      const std::string after = detail::slot_bytes(merged(records[i], before));
      std::size_t at = 0;
      for (int k = 0; k < field_count; ++k) {
        const auto width = static_cast<std::size_t>(field_widths[k]);
        c.changed[k] = before.compare(at, width, after, at, width) != 0;
        at += width;
      }
      c.name = after.substr(0, static_cast<std::size_t>(field_widths[0]));
      c.change = c.changed.any() ? Change::replaced : Change::unchanged;
      if (c.change == Change::replaced) {
        p.slots[i] = s.of[numbers[i]];
        p.replaced.push_back(i);
        p.replaced_before.push_back(before);
        p.replaced_after.push_back(after);
        // A rename to another first character moves the number to that letter's index, out of the
        // index of the name the files held.
        const std::string from = letter_name(before.substr(0, 1)), to = letter_name(after.substr(0, 1));
        if (from != to) {
          letters(from).remove(number);
          if (!letters(to).lists(number)) letters(to).add(number);
        }
      }
    }
    p.result.changes.push_back(std::move(c));
  }
  // Counts that cannot be raised far enough belong to damaged files; nothing is written then.
  const auto count = static_cast<int>(p.added.size());
  if (count > 0 && (s.highest < 0 || s.highest > most - count))
    console::report_error(console::err::bad_record_number);
  for (std::size_t i = 0; i < p.added.size(); ++i)
    p.slots[p.added[i]] = static_cast<int16_t>(s.highest + 1 + i);
  std::erase_if(p.letters, [](const LetterList& l) { return !l.changed(); });
  return p;
}

detail::ImportJournal journal_of(const Plan& p, const std::vector<int>& numbers, const Files& files) {
  detail::ImportJournal j;
  j.slot_count = p.highest;
  j.first_slot = static_cast<int16_t>(p.highest + 1);
  for (std::size_t i : p.added) j.numbers.push_back(static_cast<int16_t>(numbers[i]));
  j.record_index = before_of(files.record_index);
  j.data = before_of(files.data);
  // Slots past the slot count that an add cut short left behind are overwritten: their old bytes
  // go into the journal too.
  const std::size_t first_start = static_cast<std::size_t>(j.first_slot - 1) * record_length;
  if (j.data.length > first_start) j.data_tail = files.data->substr(first_start);
  for (std::size_t r = 0; r < p.replaced.size(); ++r) {
    const std::size_t i = p.replaced[r];
    j.replaced.push_back({static_cast<int16_t>(numbers[i]), p.slots[i], p.replaced_before[r]});
  }
  for (const LetterList& l : p.letters)
    j.letters.push_back({l.name(), l.before().has_value(), l.before().value_or("")});
  return j;
}

// The batch's writes, in the order the top of this file gives.
void write_batch(const console::Directory& dir, const std::vector<NumberedRecord>& records,
                 const std::vector<int>& numbers, const Plan& p) {
  {
    OpenFile dat(detail::data_path(dir), record_length, {field_widths.begin(), field_widths.end()});
    for (std::size_t i : p.added) {
      for (int k = 0; k < field_count; ++k)
        console::set_field(dat.file(), k + 1, records[i].record.fields[k]);
      console::write_record(dat.file(), p.slots[i]);
    }
    // The replaced records in their own slots, from their bytes.
    for (std::size_t r = 0; r < p.replaced.size(); ++r) {
      const std::string_view after = p.replaced_after[r];
      std::size_t at = 0;
      for (int k = 0; k < field_count; ++k) {
        const auto width = static_cast<std::size_t>(field_widths[k]);
        console::set_field(dat.file(), k + 1, after.substr(at, width));
        at += width;
      }
      console::write_record(dat.file(), p.slots[p.replaced[r]]);
    }
    dat.close();
  }
  if (!p.added.empty()) {
    IndexFile raise(detail::record_index_path(dir));
    raise.write_entry(1, static_cast<int16_t>(p.highest + static_cast<int>(p.added.size())));
    raise.close();
    IndexFile publish(detail::record_index_path(dir));
    for (std::size_t i : p.added) publish.write_entry(numbers[i], p.slots[i]);
    publish.close();
  }
  for (const LetterList& l : p.letters) l.write(dir);
}

std::vector<int> numbers_of(const Plan& p) {
  std::vector<int> out;
  for (const RecordChange& c : p.result.changes) out.push_back(c.number);
  return out;
}

}  // namespace

BatchResult add_records(const console::Directory& dir, std::vector<NumberedRecord>& records, InUse in_use) {
  console::DirectoryLock lock(dir.path());
  if (import_unfinished(dir)) throw UnfinishedImport();
  const Files files = read_files(dir);
  Plan p = make_plan(dir, files, records, in_use);
  if (!p.result.refused.empty() || !p.writes()) return std::move(p.result);

  const std::vector<int> numbers = numbers_of(p);
  const detail::ImportJournal journal = journal_of(p, numbers, files);
  detail::write_import_journal(dir, journal);
  try {
    write_batch(dir, records, numbers, p);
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
  for (std::size_t i = 0; i < records.size(); ++i) records[i].number = numbers[i];
  return std::move(p.result);
}

BatchResult plan_records(const console::Directory& dir, const std::vector<NumberedRecord>& records,
                         InUse in_use) {
  BatchResult result;
  read_leaving_no_file(dir, [&] {
    if (import_unfinished(dir)) throw UnfinishedImport();
    result = make_plan(dir, read_files(dir), records, in_use).result;
  });
  return result;
}

void read_leaving_no_file(const console::Directory& dir, const std::function<void()>& read) {
  const std::string lock_file = dir.file(console::lock_file_name);
  for (;;) {
    const bool there = console::file_exists(lock_file);
    {
      std::optional<console::DirectoryLock> lock;
      if (there) lock.emplace(dir.path(), console::LockUse::reader);
      read();
    }
    if (there || !console::file_exists(lock_file)) return;
  }
}

}  // namespace store
