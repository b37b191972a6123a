// The repair of a data base: from the picture check made, the files that make it clean.
//
// Nothing a record holds is lost: a slot is never rewritten, a record whose slot cannot stay (slot 1,
// or a slot another number owns) gets a copy of it in a new slot, and only entries that load_record
// already turns down (no slot, a slot past the end or never written) are cleared. The files are
// replaced in the order that keeps every state between two of them free of loss: AIRCRAFT.DAT
// (only grown), RECORD.IDX, then the letter indexes.
//
// An import's journal left behind is dealt with first, on its own: the batch is taken back in place
// and the journal removed, so a repair cut off before then takes it back again from the journal,
// and the rest of the repair starts from files that no journal speaks for any more.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "console/error.h"
#include "console/files/directory.h"
#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "store/backup.h"
#include "store/check.h"
#include "store/data_base_image.h"
#include "store/import_journal.h"

namespace store {

namespace {

using detail::EntryState;

constexpr int new_record_index_entries = last_record_number;

void set_entry(std::string& bytes, long n, int value) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
  bytes.replace(at, 2, console::int_to_bytes(static_cast<int16_t>(value)));
}

std::string index_bytes(const std::vector<int16_t>& listed) {
  std::string out = console::int_to_bytes(static_cast<int16_t>(listed.size() + 1));
  for (int16_t n : listed) out += console::int_to_bytes(n);
  return out;
}

bool keeps_its_slot(EntryState s, bool live) {
  return live && (s == EntryState::sound || s == EntryState::past_end);
}

bool needs_new_slot(EntryState s, bool live) {
  return live && (s == EntryState::slot_one || s == EntryState::shared);
}

std::vector<std::string> present_files(const detail::DataBaseImage& image) {
  std::vector<std::string> names;
  if (image.data.bytes) names.push_back(image.data.found_as);
  if (image.record_index.bytes) names.push_back(image.record_index.found_as);
  for (const detail::FileImage& f : image.letters)
    if (f.bytes) names.push_back(f.found_as);
  if (image.save_copy.bytes) names.push_back(image.save_copy.found_as);
  if (image.import_journal.bytes) names.push_back(image.import_journal.found_as);
  return names;
}

// A torn journal was never flushed, and nothing of its batch was written: it is only removed.
void take_back_left_import(const detail::DataBaseImage& image) {
  if (const std::optional<detail::ImportJournal> journal =
          detail::read_import_journal(*image.import_journal.bytes)) {
    detail::take_back_import(console::Directory(image.dir), *journal);
  }
  console::remove_host_file(image.dir + image.import_journal.found_as);
}

// Writes the files that make the data base of `image` clean, each replaced whole; `writing` is set
// to the host path of each before it is written.
void write_mended_files(const detail::DataBaseImage& image, const detail::Analysis& a, std::string& writing) {
  // AIRCRAFT.DAT: a torn last slot filled up with blanks, as a stored field is padded.
  std::string data = image.data.bytes.value_or("");
  bool data_changed = !image.data.bytes;
  if (data.size() % record_length != 0) {
    data.resize((data.size() / record_length + 1) * record_length, ' ');
    data_changed = true;
  }
  // A save cut off part-way through a slot is finished from its copy.
  if (a.finish_save) {
    const std::size_t at = static_cast<std::size_t>(a.finish_save->slot - 1) * record_length;
    if (data.size() < at + record_length) data.resize(at + record_length, '\0');
    data.replace(at, record_length, a.finish_save->after);
    data_changed = true;
  }

  // RECORD.IDX: a missing one starts as a new data base's does, its slot count above every slot
  // the data file holds so that no slot is handed out twice.
  std::string index;
  bool index_changed = !image.record_index.bytes;
  if (image.record_index.bytes) {
    index = *image.record_index.bytes;
    if (index.size() % 2 != 0 || index.size() < 2) {
      index.resize(std::max<std::size_t>(index.size() + index.size() % 2, 2), '\0');
      index_changed = true;
    }
  } else {
    index.assign(new_record_index_entries * 2, '\0');
  }

  int count = std::max<int>(a.slot_count, 1);
  if (!image.record_index.bytes) count = std::max<int>(count, static_cast<int>(data.size() / record_length));
  std::vector<int> moving;
  for (int n = first_record_number; n <= last_record_number; ++n) {
    const EntryState s = a.state[n];
    if (s == EntryState::none) continue;
    if (keeps_its_slot(s, a.live[n])) {
      count = std::max<int>(count, a.slot[n]);
    } else if (needs_new_slot(s, a.live[n])) {
      moving.push_back(n);
    } else {
      set_entry(index, n, 0);  // load_record finds nothing there already
      index_changed = true;
    }
  }
  if (count > std::numeric_limits<int16_t>::max() - static_cast<int>(moving.size()))
    console::report_error(console::err::bad_record_number);
  for (int n : moving) {
    const int t = ++count;
    const std::string copy = detail::slot_text(data, a.slot[n]);
    const std::size_t at = static_cast<std::size_t>(t - 1) * record_length;
    if (data.size() < at + record_length) data.resize(at + record_length, '\0');
    data.replace(at, record_length, copy);
    data_changed = true;
    set_entry(index, n, t);
    index_changed = true;
  }
  if (count != a.slot_count) {
    set_entry(index, 1, count);
    index_changed = true;
  }

  const auto replace = [&](const std::string& name, std::string_view bytes) {
    writing = image.dir + name;
    console::replace_host_file(writing, bytes);
  };
  if (data_changed) replace(image.data.found_as, data);
  if (index_changed) replace(image.record_index.found_as, index);
  for (std::size_t p = 0; p < image.letters.size(); ++p) {
    const detail::LetterFindings& lf = a.letters[p];
    if (lf.sound) continue;
    std::vector<int16_t> listed = lf.kept;
    listed.insert(listed.end(), lf.missing.begin(), lf.missing.end());
    replace(image.letters[p].found_as, index_bytes(listed));
  }
  // The save copy has done its work once AIRCRAFT.DAT is in place.
  if (image.save_copy.bytes) {
    writing = image.dir + image.save_copy.found_as;
    console::delete_files(writing);
  }
}

}  // namespace

RepairResult repair_data_base(const std::string& host_dir) {
  console::DirectoryLock lock(host_dir);
  detail::DataBaseImage image = detail::read_data_base(host_dir);
  if (detail::holds_nothing(image)) console::report_error(console::err::file_not_found);
  detail::Analysis a = detail::analyse(image);
  RepairResult result;
  if (a.problems.empty()) return result;
  result.mended = a.problems;
  result.backup = back_up_files(image.dir, present_files(image));
  // From here on the backup holds the old files, and whatever stops the repair leaves it.
  using Left = StoppedAfterBackup::Left;
  if (image.import_journal.bytes) {
    try {
      take_back_left_import(image);
    } catch (const console::Error& e) {
      throw StoppedAfterBackup(e, host_dir, result.backup, Left::import_unfinished);
    }
  }
  std::string writing = host_dir;
  try {
    if (image.import_journal.bytes) {
      image = detail::read_data_base(host_dir);
      a = detail::analyse(image);
    }
    write_mended_files(image, a, writing);
    writing = host_dir;
    result.remaining = detail::analyse(detail::read_data_base(host_dir)).problems;
  } catch (const console::Error& e) {
    throw StoppedAfterBackup(e, writing, result.backup, Left::files_whole);
  }
  return result;
}

}  // namespace store
