// Record access: AIRCRAFT.DAT slots through RECORD.IDX, and the letter indexes, through the files of
// one user action.
//
// Invariants kept here:
// - a record number outside 2..9999 never becomes a file position;
// - a slot is written (and on the disk) before RECORD.IDX or a letter index names it, and the slot
//   count is raised before a record number points at the new slot, so an add cut short never leaves
//   a number pointing at an unwritten slot nor lets a later add hand out the same slot again;
// - every add and store holds the directory lock for all its reads and writes, so two copies of the
//   program on one directory never hand out one slot twice or lose a letter-index entry;
// - the save of an edited record reads RECORD.IDX again under the lock and writes only the slot it
//   names now, and only when that slot is the record loaded (the same slot, or repair's copy of it);
//   otherwise it adds the record, so no other record is overwritten and the typed one is not lost;
// - the delete, too, reads RECORD.IDX again under the lock and clears the entry only while it names
//   the record loaded, so it never takes away a record another copy put under the number;
// - every operation that writes flushes before it returns, and ActionFiles closes every file when the
//   action ends, so no file stays open between two user actions;
// - what an action read is kept by that action alone, until it waits, so every action, and every row
//   after a wait, starts from the files as they are then.
#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/files/dos_files.h"
#include "console/text/ascii.h"
#include "store/data_files.h"
#include "store/import_journal.h"
#include "store/save_copy.h"
#include "store/store.h"

namespace store {

namespace {

std::vector<int> data_fields() {
  return {field_widths.begin(), field_widths.end()};
}

console::RecordFile open_with_fields(std::string_view dos_path, int length, std::vector<int> widths) {
  console::RecordFile f = console::open_record_file(dos_path, length);
  console::set_field_list(f, std::move(widths));
  return f;
}

void close_if_open(std::optional<console::RecordFile>& f) {
  if (!f) return;
  // Forgotten first: a close that fails has still given up its descriptor.
  console::RecordFile closing = std::move(*f);
  f.reset();
  console::close_file(closing);
}

// Everything past the end of AIRCRAFT.DAT, and any hole a write beyond the end left, reads as NUL
// bytes only. A stored slot never does: every field is padded with blanks.
bool never_written(std::string_view slot) {
  return slot.find_first_not_of('\0') == std::string_view::npos;
}

void list_in_letter_index(ActionFiles& files, uint8_t c, int n) {
  int last = files.letter_entry(c, 1);
  // A missing, empty or damaged list (entry 1 below 1) starts again at entry 2, so the number is
  // listed where a lookup reads it; a list that cannot grow any further is refused before a write.
  if (last < 1) last = 1;
  if (last >= std::numeric_limits<int16_t>::max()) console::report_error(console::err::bad_record_number);
  const int k = last + 1;
  // The entry first, then the count that makes it visible.
  files.write_letter_entry(c, k, static_cast<int16_t>(n));
  files.write_letter_entry(c, 1, static_cast<int16_t>(k));
  files.flush();
}

// The numbers a letter index lists, entries 2..last, as read. Entry 1 may be damaged: a last entry
// below 2 lists nothing, no list is longer than there are record numbers, and none reaches past the
// end of the file. Trailing entries that read 0 are no record number and not part of the list; that
// keeps every position used later inside the list.
std::vector<int16_t> listed_numbers(ActionFiles& files, uint8_t c) {
  std::vector<int16_t> entries;
  const int last = std::min<int>(files.letter_last_entry(c), last_record_number);
  for (int i = 2; i <= last; ++i) entries.push_back(files.letter_entry(c, i));
  while (!entries.empty() && entries.back() == 0) entries.pop_back();
  return entries;
}

// The character whose letter index lists a record: the first byte of its name, an empty name
// counting as a blank.
uint8_t name_key(std::string_view name) {
  return name.empty() ? ' ' : static_cast<uint8_t>(name[0]);
}

bool same_letter_index(uint8_t a, uint8_t b) {
  const std::string pa = letter_index_name(a), pb = letter_index_name(b);
  return std::equal(pa.begin(), pa.end(), pb.begin(), pb.end(),
                    [](char x, char y) { return console::ascii_upper(x) == console::ascii_upper(y); });
}

// The slot of record n and its bytes in `now`, or 0 when load_record would find no record n.
int16_t slot_holding(ActionFiles& files, int n, AircraftRecord& now) {
  if (!is_record_number(n)) return 0;
  const int16_t slot = files.record_index_entry(n);
  return slot > 0 && files.read_slot(slot, now) ? slot : 0;
}

// Whether the record in `slot`, holding `now`, is the one loaded. Slots are never handed out twice,
// so the slot loaded is the record; another slot is the same record only as the copy repair made of
// it, holding the bytes loaded.
bool is_loaded_record(const Store& st, int16_t slot, const AircraftRecord& now) {
  return slot == st.slot || now.fields == st.loaded.fields;
}

// The operations below take no lock: their callers hold it for all their reads and writes.

// Rewrites the slot of the current record in place. A rewrite that a power cut stops may leave the
// slot torn between two records; the save copy, on the disk before the slot is touched, lets repair
// finish it. `before`: the slot's bytes as the caller read them under its lock, if it did.
void rewrite_slot(ActionFiles& files, Store& st, const AircraftRecord* before) {
  detail::SaveCopy copy{st.slot, std::string(record_length, '\0'), detail::slot_bytes(st.record)};
  AircraftRecord old;
  if (before != nullptr) {
    copy.before = detail::slot_bytes(*before);
  } else if (files.read_slot(st.slot, old)) {
    copy.before = detail::slot_bytes(old);
  }
  detail::write_save_copy(files.directory(), copy);
  files.write_slot(st.slot, st.record);
  files.flush();
  detail::remove_save_copy(files.directory());
}

void add_unlocked(ActionFiles& files, Store& st, int n) {
  const int16_t highest = files.record_index_entry(1);
  // A negative count, or one that cannot be raised, belongs to a damaged file: handing out a slot
  // from it would overwrite records.
  if (highest < 0 || highest == std::numeric_limits<int16_t>::max())
    console::report_error(console::err::bad_record_number);
  const int16_t slot = static_cast<int16_t>(highest + 1);
  st.slot = slot;
  files.write_slot(slot, st.record);
  files.flush();

  // Two flushes: the raised count is on the disk before entry n names the slot.
  files.write_record_index_entry(1, slot);
  files.flush();
  files.write_record_index_entry(n, slot);
  files.flush();

  const std::string& name = st.record.fields[0];
  list_in_letter_index(files, name.empty() ? 0 : static_cast<uint8_t>(name[0]), n);
}

// Takes n out of the letter index of c, the last listed number taking its place; false (and nothing
// written) when c's index does not list n.
bool unlist(ActionFiles& files, uint8_t c, int n) {
  const std::vector<int16_t> entries = listed_numbers(files, c);
  const auto at = std::find(entries.begin(), entries.end(), n);
  if (at == entries.end()) return false;
  const int j = static_cast<int>(at - entries.begin()) + 2;  // its position in the file
  const int last = static_cast<int>(entries.size()) + 1;     // the position of the last listed entry
  if (j < last) files.write_letter_entry(c, j, entries.back());
  files.write_letter_entry(c, 1, static_cast<int16_t>(last - 1));
  files.flush();
  return true;
}

// An add under the lowest free number, in place of `asked`.
SaveResult add_under_lowest_free(ActionFiles& files, Store& st, int asked) {
  AircraftRecord unused;
  for (int n = first_record_number; n <= last_record_number; ++n) {
    if (slot_holding(files, n, unused) != 0) continue;
    add_unlocked(files, st, n);
    return {SaveOutcome::added_as_other, n};
  }
  return {SaveOutcome::no_free_number, asked};
}

// One action of its own for the operations called without the files of an action.
template <typename Operation>
auto in_own_action(const console::Directory& dir, Operation op) {
  ActionFiles files(dir);
  if constexpr (std::is_void_v<decltype(op(files))>) {
    op(files);
    files.close();
  } else {
    auto result = op(files);
    files.close();
    return result;
  }
}

}  // namespace

void ActionFiles::close() {
  for (Held* h : {&letter_, &data_, &record_index_}) close_if_open(h->file);
  forget();
}

void ActionFiles::forget() {
  for (Held* h : {&record_index_, &data_, &letter_}) {
    h->pieces.clear();
    h->end.reset();
    h->read_once = false;
  }
}

void ActionFiles::flush() {
  // What was read stays: the actions that write hold the lock, and their own writes dropped the
  // pieces they fell in.
  for (Held* h : {&record_index_, &data_, &letter_})
    if (h->file && h->file->written) close_if_open(h->file);
}

// Each file is opened at its first use, and its path made only then: a walk asks for the files of
// every record it reads.
ActionFiles::Held& ActionFiles::record_index() {
  if (!record_index_.file) record_index_.file = open_with_fields(detail::record_index_path(dir_), 2, {2});
  return record_index_;
}

ActionFiles::Held& ActionFiles::data() {
  if (!data_.file) data_.file = open_with_fields(detail::data_path(dir_), record_length, data_fields());
  return data_;
}

ActionFiles::Held& ActionFiles::letter(uint8_t c) {
  // A walk asks for one letter thousands of times: its path is made once.
  if (c != letter_key_) {
    std::string path = letter_index_path(dir_, c);
    if (path != letter_path_) {
      close_if_open(letter_.file);
      letter_.pieces.clear();
      letter_.end.reset();
      letter_.read_once = false;
      letter_path_ = std::move(path);
    }
    letter_key_ = c;
  }
  if (!letter_.file) letter_.file = open_with_fields(letter_path_, 2, {2});
  return letter_;
}

std::string_view ActionFiles::read(Held& h, long n, int length) {
  console::RecordFile& f = *h.file;
  // A number that is no record (below 1) is refused as the record file services refuse it.
  if ((!h.read_once && h.pieces.empty()) || n < 1) {
    h.read_once = true;
    console::read_record(f, n);
    return f.buffer;
  }
  const int64_t start = static_cast<int64_t>(n - 1) * length, stop = start + length;
  const int64_t first = start / piece_size;
  if ((stop - 1) / piece_size == first) {
    const int64_t in = start - first * piece_size;
    const std::string& p = piece(h, first, in + length);
    if (static_cast<int64_t>(p.size()) >= in + length)
      return std::string_view(p).substr(static_cast<std::size_t>(in), static_cast<std::size_t>(length));
  }
  // Across two pieces, or past the end of the file.
  scratch_.assign(static_cast<std::size_t>(length), '\0');
  for (int64_t at = start; at < stop;) {
    const int64_t k = at / piece_size, in = at - k * piece_size;
    const int64_t take = std::min(stop - at, piece_size - in);
    const std::string& p = piece(h, k, in + take);
    const auto held = static_cast<int64_t>(p.size());
    if (in < held) std::copy_n(p.data() + in, std::min(take, held - in), scratch_.data() + (at - start));
    at += take;
  }
  return scratch_;
}

const std::string& ActionFiles::piece(Held& h, int64_t k, int64_t reach) {
  Piece& p = h.pieces[k];
  // A read gives a whole small file, or a whole piece, at once; the end of the file is only looked
  // for when what is asked for lies past what it gave.
  while (static_cast<int64_t>(p.bytes.size()) < reach && !p.ends) {
    const int64_t at = k * piece_size + static_cast<int64_t>(p.bytes.size());
    if (h.end && at >= *h.end) {
      p.ends = true;
      break;
    }
    const std::size_t held = p.bytes.size();
    p.bytes.resize(static_cast<std::size_t>(piece_size));
    std::size_t got = 0;
    try {
      got = console::read_at(*h.file, at, p.bytes.data() + held, p.bytes.size() - held);
    } catch (const console::Error&) {
      p.bytes.resize(held);  // only what was read stays
      throw;
    }
    p.bytes.resize(held + got);
    if (got == 0) {
      p.ends = true;
      h.end = at;
    }
  }
  return p.bytes;
}

void ActionFiles::write(Held& h, long n) {
  console::RecordFile& f = *h.file;
  console::write_record(f, n);
  // The pieces it fell in are read again when next asked for; an end it moved moves with it.
  const int64_t start = static_cast<int64_t>(n - 1) * f.length, stop = start + f.length;
  for (int64_t k = start / piece_size; k <= (stop - 1) / piece_size; ++k) h.pieces.erase(k);
  if (h.end && stop > *h.end) h.end = stop;
}

int16_t ActionFiles::record_index_entry(long n) {
  return console::bytes_to_int(read(record_index(), n, 2));
}

void ActionFiles::write_record_index_entry(long n, int16_t value) {
  Held& h = record_index();
  console::set_field(*h.file, 1, console::int_to_bytes(value));
  write(h, n);
}

bool ActionFiles::read_slot(int16_t s, AircraftRecord& record) {
  const std::string_view slot = read(data(), s, record_length);
  if (never_written(slot)) return false;
  // Copied into the record's own strings: a scan over thousands of slots allocates nothing per field
  // (a field already at its width is only overwritten).
  const char* at = slot.data();
  for (int k = 0; k < field_count; ++k) {
    const auto width = static_cast<std::size_t>(field_widths[k]);
    std::string& f = record.fields[k];
    f.resize(width);
    std::copy_n(at, width, f.begin());
    at += width;
  }
  return true;
}

void ActionFiles::write_slot(int16_t s, const AircraftRecord& record) {
  Held& h = data();
  // The fields cover the whole slot.
  for (int k = 0; k < field_count; ++k) console::set_field(*h.file, k + 1, record.fields[k]);
  write(h, s);
}

int16_t ActionFiles::letter_entry(uint8_t c, long n) {
  return console::bytes_to_int(read(letter(c), n, 2));
}

void ActionFiles::write_letter_entry(uint8_t c, long n, int16_t value) {
  Held& h = letter(c);
  console::set_field(*h.file, 1, console::int_to_bytes(value));
  write(h, n);
}

int ActionFiles::letter_last_entry(uint8_t c) {
  Held& h = letter(c);
  h.read_once = true;  // the walk that follows reads the index whole
  const int last = console::bytes_to_int(read(h, 1, 2));
  // The end of the file counts only where the entries read so far do not reach the last one (no
  // count reaches past the first piece).
  const std::string& entries = piece(h, 0, 2 * static_cast<int64_t>(std::max(last, 0)));
  if (static_cast<int64_t>(entries.size()) >= 2 * static_cast<int64_t>(last)) return last;
  return static_cast<int>((entries.size() + 1) / 2);
}

std::string letter_index_name(uint8_t c) {
  // Letters name their own index (a..z share A..Z, as on a DOS disk). Digits and the punctuation a
  // DOS name may hold keep their character. Everything else - NUL (an empty name), blanks, control
  // characters, path separators, wild cards, "." and bytes from 128 on - shares "_.IDX", so that no
  // first character can reach outside the aircraft directory or name a pattern.
  static constexpr std::string_view dos_punctuation = "!#$%&'()-@^_`{}~";
  char name = '_';
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    name = console::ascii_upper(static_cast<char>(c));
  } else if ((c >= '0' && c <= '9') ||
             (c != 0 && dos_punctuation.find(static_cast<char>(c)) != std::string_view::npos)) {
    name = static_cast<char>(c);
  }
  return name + std::string(index_extension);
}

std::string letter_index_path(const console::Directory& dir, uint8_t c) {
  return dir.file(letter_index_name(c));
}

bool read_record(ActionFiles& files, int n, AircraftRecord& record) {
  return slot_holding(files, n, record) != 0;
}

bool load_record(ActionFiles& files, Store& st, int n) {
  const int16_t slot = slot_holding(files, n, st.record);
  if (slot == 0) return false;
  st.slot = slot;
  st.loaded = st.record;
  return true;
}

bool load_record(const console::Directory& dir, Store& st, int n) {
  return in_own_action(dir, [&](ActionFiles& files) { return load_record(files, st, n); });
}

void store_record(ActionFiles& files, Store& st) {
  console::DirectoryLock lock(files.directory().path());
  rewrite_slot(files, st, nullptr);
}

void store_record(const console::Directory& dir, Store& st) {
  in_own_action(dir, [&](ActionFiles& files) { store_record(files, st); });
}

void add_record(ActionFiles& files, Store& st, int n) {
  if (!is_record_number(n)) console::report_error(console::err::bad_record_number);
  console::DirectoryLock lock(files.directory().path());
  add_unlocked(files, st, n);
}

void add_record(const console::Directory& dir, Store& st, int n) {
  in_own_action(dir, [&](ActionFiles& files) { add_record(files, st, n); });
}

void add_to_letter_index(ActionFiles& files, uint8_t c, int n) {
  console::DirectoryLock lock(files.directory().path());
  list_in_letter_index(files, c, n);
}

void add_to_letter_index(const console::Directory& dir, uint8_t c, int n) {
  in_own_action(dir, [&](ActionFiles& files) { add_to_letter_index(files, c, n); });
}

bool letter_index_lists(ActionFiles& files, uint8_t c, int n) {
  const std::vector<int16_t> entries = listed_numbers(files, c);
  return std::find(entries.begin(), entries.end(), n) != entries.end();
}

bool remove_from_letter_index(ActionFiles& files, uint8_t c, int n) {
  console::DirectoryLock lock(files.directory().path());
  return unlist(files, c, n);
}

SaveResult save_edited_record(ActionFiles& files, Store& st, int number, bool is_new) {
  const console::Directory& dir = files.directory();
  // Every read below and every write after it under one lock: what the save finds is what it changes.
  console::DirectoryLock lock(dir.path());
  if (import_unfinished(dir)) return {SaveOutcome::import_unfinished, number};

  AircraftRecord now;
  const int16_t slot = slot_holding(files, number, now);
  if (slot == 0) {
    add_unlocked(files, st, number);
    return {is_new ? SaveOutcome::added : SaveOutcome::added_again, number};
  }
  if (is_new || !is_loaded_record(st, slot, now)) return add_under_lowest_free(files, st, number);

  const SaveOutcome outcome = slot == st.slot ? SaveOutcome::in_place : SaveOutcome::followed;
  st.slot = slot;
  rewrite_slot(files, st, &now);
  // A rename to another first character moves the number to the new letter's index, so the name
  // lookup and the listings find the record under its new name. The index that lists it is the one of
  // the name the files held until now, whichever copy gave it that name.
  const uint8_t old_key = name_key(now.fields[0]), new_key = name_key(st.record.fields[0]);
  if (!same_letter_index(old_key, new_key)) {
    unlist(files, old_key, number);
    if (!letter_index_lists(files, new_key, number)) list_in_letter_index(files, new_key, number);
  }
  return {outcome, number};
}

DeleteOutcome delete_record(ActionFiles& files, const Store& st, int number) {
  const console::Directory& dir = files.directory();
  // Every read below and every write after it under one lock: what the delete finds is what it changes.
  console::DirectoryLock lock(dir.path());
  if (import_unfinished(dir)) return DeleteOutcome::import_unfinished;

  AircraftRecord now;
  const int16_t slot = slot_holding(files, number, now);
  if (slot == 0) return DeleteOutcome::already_deleted;
  if (!is_loaded_record(st, slot, now)) return DeleteOutcome::changed;

  files.write_record_index_entry(number, 0);
  files.flush();
  // The index of the name the files hold: another copy may have renamed the record since the load.
  // An index that does not list the number stays as it is, so no other record loses its entry.
  unlist(files, name_key(now.fields[0]), number);
  return DeleteOutcome::deleted;
}

DeleteOutcome delete_record(const console::Directory& dir, const Store& st, int number) {
  return in_own_action(dir, [&](ActionFiles& files) { return delete_record(files, st, number); });
}

}  // namespace store
