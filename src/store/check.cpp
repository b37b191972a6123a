// The examination of a data base: every file read once, whole, and judged in memory.
//
// What counts as a record is what load_record finds: a RECORD.IDX entry n (2..9999) naming a slot
// whose bytes, read as the record file services read them (NUL past the end of AIRCRAFT.DAT), are not
// all NUL. Entries of a letter index beyond its entry 1 are stale and never judged; a slot beyond the
// slot count that no entry names is an add cut short before it published anything, and is no problem.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "console/files/host_files.h"
#include "console/text/ascii.h"
#include "store/data_base_image.h"
#include "store/import_journal.h"
#include "store/store.h"

namespace store::detail {

namespace {

// The letter index names, from the store's own rule for the name of a first character.
struct LetterNames {
  std::vector<std::string> names;                // distinct, in byte order
  std::array<int, 256> position_of_character{};  // first character -> position in names
};

// Built once, on the first call. The order of names is also the order of image.letters and of
// Analysis::letters, so a position found here indexes all three.
const LetterNames& letter_names() {
  static const LetterNames table = [] {
    std::array<std::string, 256> of_character;
    LetterNames t;
    for (int c = 0; c < 256; ++c) {
      of_character[c] = letter_index_name(static_cast<uint8_t>(c));
      t.names.push_back(of_character[c]);
    }
    // The sort has to come first: unique drops only neighbouring duplicates, and the binary
    // searches here and in data_base_file_names need the order.
    std::sort(t.names.begin(), t.names.end());
    t.names.erase(std::unique(t.names.begin(), t.names.end()), t.names.end());
    for (int c = 0; c < 256; ++c)
      t.position_of_character[c] = static_cast<int>(
          std::lower_bound(t.names.begin(), t.names.end(), of_character[c]) - t.names.begin());
    return t;
  }();
  return table;
}

// The directory's files by upper-case name. A name written exactly so wins, as the DOS path mapping
// opens it first; otherwise the first of the names that differ only in case, in byte order.
std::map<std::string, std::string> names_by_upper_case(const std::string& dir) {
  std::map<std::string, std::string> found;
  for (const std::string& name : console::list_host_directory(dir)) {
    const std::string key = upper_case_name(name);
    auto [it, fresh] = found.emplace(key, name);
    if (!fresh && name == key) it->second = name;
  }
  return found;
}

// A file absent from the listing keeps bytes unset and takes its upper-case name as found_as, so
// that a finding can still name it. dir must end with "/", since the name is appended directly.
FileImage read_file_image(const std::string& dir, const std::map<std::string, std::string>& found,
                          std::string name) {
  FileImage f;
  auto it = found.find(name);
  f.found_as = it == found.end() ? name : it->second;
  f.name = std::move(name);
  // Read by its length, in one call: check and repair hold the lock that keeps writers out.
  if (it != found.end()) f.bytes = console::read_regular_host_file(dir + f.found_as);
  return f;
}

// s must be 1 or more, because slot s starts at byte (s - 1) * record_length. A slot cut short by
// the end of the data is judged by the bytes it has, and one that starts at or past the end holds
// nothing.
bool holds_something(std::string_view data, int s) {
  const std::size_t start = static_cast<std::size_t>(s - 1) * record_length;
  if (start >= data.size()) return false;
  return data.substr(start, record_length).find_first_not_of('\0') != std::string_view::npos;
}

std::string count_text(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "an import of 3 records", "an update of 60 records (10 added, 50 replaced)"
std::string cut_off_batch(const ImportJournal& j) {
  const auto added = static_cast<long>(j.numbers.size()), replaced = static_cast<long>(j.replaced.size());
  if (replaced == 0) return "an import of " + count_text(added, "record", "records");
  return "an update of " + count_text(added + replaced, "record", "records") + " (" + std::to_string(added) +
         " added, " + std::to_string(replaced) + " replaced)";
}

// Appends to a vector it only borrows, so the same judging code can write straight into the
// analysis or into the separate list of one letter index.
class Findings {
 public:
  explicit Findings(std::vector<Problem>& out) : out_(out) {}
  // number goes with place: an entry number for Place::entry, a slot number for Place::slot, and 0
  // for Place::file.
  void add(ProblemKind kind, const std::string& file, Place place, long number, std::string what) {
    out_.push_back({kind, file, place, number, std::move(what)});
  }

 private:
  std::vector<Problem>& out_;
};

// Works in two passes: the first classifies the entries and fills slot, live, letter_of and state;
// the second reports them in number order. The slot count is judged in between, as it needs the
// highest slot named. judge_letter_index relies on live and letter_of, so this must run before it.
void judge_record_index(const DataBaseImage& image, Analysis& a, Findings& found) {
  // A missing file is judged as an empty one. The conditional yields a temporary, which lives as
  // long as the reference bound to it.
  const std::string& data = image.data.bytes ? *image.data.bytes : std::string();
  const std::string& idx = image.record_index.bytes ? *image.record_index.bytes : std::string();
  const std::string& file = image.record_index.found_as;
  // Rounded down here and up on the next line: ten slots and a part of another give 10 and 11.
  // Slot 11 is then past whole_slots, yet may still hold the start of a record.
  const long whole_slots = static_cast<long>(data.size() / record_length);
  const long slots_in_file = static_cast<long>((data.size() + record_length - 1) / record_length);

  a.slot_count = entry_of(idx, 1);
  // Indexed by slot, with room for any positive int16_t. 0 can mean "no owner" because record
  // numbers start at 2.
  std::vector<int16_t> owner(32768);
  int highest = 0, highest_number = 0;
  for (int n = first_record_number; n <= last_record_number; ++n) {
    const int16_t s = entry_of(idx, n);
    a.slot[n] = s;
    if (s == 0) continue;
    // Leaves before a byte offset is worked out from s, which must be positive for that.
    if (s < 0) {
      a.state[n] = EntryState::negative;
      continue;
    }
    // Slots past the end or never written count too. The strict comparison keeps the lowest record
    // number when several name the highest slot.
    if (s > highest) highest = s, highest_number = n;
    a.live[n] = holds_something(data, s);
    if (a.live[n]) {
      // The index is within the data, since a live slot has at least one byte there. The first
      // byte itself may be NUL while later ones are not.
      const uint8_t first = static_cast<uint8_t>(data[static_cast<std::size_t>(s - 1) * record_length]);
      a.letter_of[n] = static_cast<int16_t>(letter_position(first));
    }
    // The order of these tests decides the finding. Slot 1 and slots without content never get an
    // owner, so two records naming the same unwritten slot are both never_written, not shared.
    if (s == 1) {
      a.state[n] = EntryState::slot_one;
    } else if (!a.live[n]) {
      a.state[n] = s > whole_slots ? EntryState::past_end : EntryState::never_written;
    } else if (owner[s] != 0) {
      a.state[n] = EntryState::shared;
      a.shares_with[n] = owner[s];
    } else {
      // The lowest number owns the slot: if records 5 and 9 both name written slot 12, record 5 is
      // sound and record 9 is shared with 5. A slot cut short by the end of the file can have an
      // owner too, though its state is past_end.
      owner[s] = static_cast<int16_t>(n);
      a.state[n] = s > whole_slots ? EntryState::past_end : EntryState::sound;
    }
  }

  if (!image.record_index.bytes) return;  // missing: every entry reads as 0
  // With a count of 40 and record 17 naming slot 41, the count is too low. A count above the
  // highest slot is no problem. At most one finding is made about the count, even when it is also
  // below 1.
  if (highest > a.slot_count) {
    found.add(ProblemKind::slot_count_low, file, Place::entry, 1,
              "slot count " + std::to_string(a.slot_count) + " is below slot " + std::to_string(highest) +
                  ", which record " + std::to_string(highest_number) + " names");
  } else if (a.slot_count < 1) {
    found.add(ProblemKind::slot_count_low, file, Place::entry, 1,
              "slot count " + std::to_string(a.slot_count) + " is below 1");
  }
  for (int n = first_record_number; n <= last_record_number; ++n) {
    const std::string record = "record " + std::to_string(n), slot = "slot " + std::to_string(a.slot[n]);
    switch (a.state[n]) {
      case EntryState::none:
      case EntryState::sound:
        break;
      case EntryState::negative:
        found.add(ProblemKind::slot_negative, file, Place::entry, n, record + " names " + slot + ", below 0");
        break;
      case EntryState::slot_one:
        found.add(ProblemKind::slot_one, file, Place::entry, n,
                  record + " names slot 1, which is never used");
        break;
      case EntryState::past_end:
        found.add(ProblemKind::slot_past_end, file, Place::entry, n,
                  record + " names " + slot + ", " + (a.live[n] ? "cut short by" : "past") + " the end of " +
                      image.data.found_as + " (" + count_text(slots_in_file, "slot", "slots") + ")");
        break;
      case EntryState::never_written:
        found.add(ProblemKind::slot_never_written, file, Place::entry, n,
                  record + " names " + slot + ", which was never written");
        break;
      case EntryState::shared:
        found.add(ProblemKind::slot_shared, file, Place::entry, n,
                  record + " names " + slot + ", the slot of record " + std::to_string(a.shares_with[n]));
        break;
    }
  }
}

// Judges the entries that index p has; the records it lacks are found later by analyse. kept
// receives the good entries in file order, and any finding clears sound. first_listed_at is
// scratch space indexed by record number.
void judge_letter_index(const DataBaseImage& image, int p, Analysis& a, Findings& found,
                        std::vector<int>& first_listed_at) {
  const FileImage& f = image.letters[p];
  LetterFindings& lf = a.letters[p];
  if (!is_letter_of_every_data_base(f)) return;
  if (!f.bytes) {
    found.add(ProblemKind::file_missing, f.found_as, Place::file, 0, "missing");
    lf.sound = false;
    return;
  }
  const std::string& bytes = *f.bytes;
  if (bytes.size() % 2 != 0) {
    found.add(ProblemKind::length_not_whole, f.found_as, Place::file, 0,
              "length " + std::to_string(bytes.size()) + " is not a whole number of 2-byte entries");
    lf.sound = false;
  }
  // An odd last byte counts as an entry: 7 bytes make 4 entries.
  const long entries = static_cast<long>((bytes.size() + 1) / 2);
  // The count includes entry 1 itself, so 1 means an empty index and 4 means that entries 2 to 4
  // list three records.
  const int count = entry_of(bytes, 1);
  if (count < 1) {
    found.add(ProblemKind::letter_count_low, f.found_as, Place::entry, 1,
              "count " + std::to_string(count) + " is below 1");
    lf.sound = false;
  } else if (count > entries) {
    found.add(ProblemKind::letter_count_past_end, f.found_as, Place::entry, 1,
              "count " + std::to_string(count) + " is past the end of the file (" +
                  count_text(entries, "entry", "entries") + ")");
    lf.sound = false;
  }
  // The vector is shared by all the indexes. Without clearing it, a number listed in an earlier
  // index would be taken for a duplicate in this one.
  std::fill(first_listed_at.begin(), first_listed_at.end(), 0);
  // A count past the end is followed only as far as the file goes, and a count below 2 gives no
  // entries to judge.
  for (long i = 2, last = std::min<long>(count, entries); i <= last; ++i) {
    const int16_t v = entry_of(bytes, i);
    const std::string listed = "lists " + std::to_string(v);
    // The range tests must stand before live[v], since v comes straight from the file and may be
    // negative or too large for an index.
    if (v < first_record_number || v > last_record_number || !a.live[v]) {
      found.add(ProblemKind::listed_without_record, f.found_as, Place::entry, i,
                listed + ", which has no record");
    } else if (first_listed_at[v] != 0) {
      found.add(ProblemKind::listed_twice, f.found_as, Place::entry, i,
                listed + " again (first at entry " + std::to_string(first_listed_at[v]) + ")");
    } else {
      // Noted before the letter is checked, so a number listed twice in the wrong index is
      // reported first as belonging elsewhere and then as listed again.
      first_listed_at[v] = static_cast<int>(i);
      if (a.letter_of[v] != p) {
        found.add(ProblemKind::listed_under_other, f.found_as, Place::entry, i,
                  listed + ", whose name belongs in " + image.letters[a.letter_of[v]].name);
      } else {
        // Only a live record, listed here for the first time and under its own letter, gets this
        // far; the continue steps over the line that clears sound.
        lf.kept.push_back(v);
        a.listed_right[v] = true;
        continue;
      }
    }
    lf.sound = false;
  }
}

}  // namespace

std::string upper_case_name(std::string_view name) {
  return console::ascii_upper(name);
}

// The result is record_length bytes long whatever the data holds, with NUL for bytes past the end,
// so a slot cut short can be compared with a whole one. s must be 1 or more.
std::string slot_text(std::string_view data, int s) {
  const std::size_t start = static_cast<std::size_t>(s - 1) * record_length;
  std::string out = start < data.size() ? std::string(data.substr(start, record_length)) : std::string();
  out.resize(record_length, '\0');
  return out;
}

int letter_position(uint8_t first_character) {
  return letter_names().position_of_character[first_character];
}

// Tests the upper-case name, not found_as, so the spelling on the disk does not matter. Indexes
// for other first characters may be absent, and their contents are not judged.
bool is_letter_of_every_data_base(const FileImage& f) {
  return f.name.size() == 5 && f.name[0] >= 'A' && f.name[0] <= 'Z';
}

DataBaseImage read_data_base(const std::string& host_dir) {
  DataBaseImage image;
  image.dir = host_dir;
  // The empty test must come first, as back() may not be called on an empty string.
  if (image.dir.empty() || image.dir.back() != '/') image.dir += '/';
  const std::map<std::string, std::string> found = names_by_upper_case(image.dir);
  image.data = read_file_image(image.dir, found, std::string(data_file_name));
  image.record_index = read_file_image(image.dir, found, std::string(record_index_name));
  for (const std::string& name : letter_names().names)
    image.letters.push_back(read_file_image(image.dir, found, name));
  image.save_copy = read_file_image(image.dir, found, std::string(save_copy_name));
  image.import_journal = read_file_image(image.dir, found, std::string(import_journal_name));
  return image;
}

// Returns names as they stand in the directory, including several that differ only in case. The
// save copy and the import journal are not among them.
std::vector<std::string> data_base_file_names(const std::string& host_dir) {
  const std::vector<std::string>& letters = letter_names().names;
  std::vector<std::string> out;
  for (const std::string& name : console::list_host_directory(host_dir)) {
    const std::string u = upper_case_name(name);
    if (u == data_file_name || u == record_index_name ||
        std::binary_search(letters.begin(), letters.end(), u))
      out.push_back(name);
  }
  return out;
}

// A save copy or an import journal left alone does not count as content.
bool holds_nothing(const DataBaseImage& image) {
  if (image.data.bytes || image.record_index.bytes) return false;
  return std::none_of(image.letters.begin(), image.letters.end(), [](const FileImage& f) { return f.bytes; });
}

// Works on the image alone and reads no file. The steps depend on each other: the record index
// settles which records are live, and the torn slot, the letter indexes and the missing listings
// are judged from that.
Analysis analyse(const DataBaseImage& image) {
  if (image.import_journal.bytes) {
    // The files are judged as repair leaves them once it has taken the batch back: what the batch
    // did to them goes with it.
    const std::optional<ImportJournal> journal = read_import_journal(*image.import_journal.bytes);
    // Works on a copy, so the caller's image stays as read. Clearing the journal's bytes is what
    // ends the recursion: the inner call takes the ordinary path.
    DataBaseImage back = image;
    back.import_journal.bytes.reset();
    if (journal) take_back(back, *journal);
    Analysis a = analyse(back);
    const std::string what =
        journal ? cut_off_batch(*journal) + " was cut off before it was complete; repair takes it back"
                : "an import was cut off while it wrote this journal, before it changed the data base; "
                  "repair removes it";
    // Put in front, so the unfinished batch is the first problem. The rest of the analysis
    // describes the files after the batch is taken back, not as they are on the disk.
    a.problems.insert(a.problems.begin(),
                      {ProblemKind::import_unfinished, image.import_journal.found_as, Place::file, 0, what});
    return a;
  }
  Analysis a;
  // Must be sized before any index is judged, since letters[p] is paired with image.letters[p].
  a.letters.resize(image.letters.size());
  Findings found(a.problems);

  if (!image.data.bytes) found.add(ProblemKind::file_missing, image.data.found_as, Place::file, 0, "missing");
  // A missing file has size 0, which is a whole number of slots, so it is reported as missing
  // only.
  const std::size_t data_size = image.data.bytes ? image.data.bytes->size() : 0;
  if (data_size % record_length != 0) {
    found.add(ProblemKind::length_not_whole, image.data.found_as, Place::slot,
              static_cast<long>(data_size / record_length) + 1,
              "cut short: " + std::to_string(data_size % record_length) + " of " +
                  std::to_string(record_length) + " bytes (the length " + std::to_string(data_size) +
                  " is not a whole number of slots)");
  }
  if (!image.record_index.bytes) {
    found.add(ProblemKind::file_missing, image.record_index.found_as, Place::file, 0, "missing");
  } else if (image.record_index.bytes->size() % 2 != 0) {
    found.add(ProblemKind::length_not_whole, image.record_index.found_as, Place::file, 0,
              "length " + std::to_string(image.record_index.bytes->size()) +
                  " is not a whole number of 2-byte entries");
  }
  judge_record_index(image, a, found);
  // A save cut off while it rewrote a record's slot: the slot is torn between the two versions that
  // the save copy holds.
  if (image.save_copy.bytes && image.data.bytes) {
    const std::optional<SaveCopy> copy = read_save_copy(*image.save_copy.bytes);
    bool in_use = false;
    // A save copy matters only if a live record names its slot. in_use can become true only when
    // copy is set, which makes the uses of *copy below valid.
    for (int n = first_record_number; copy && n <= last_record_number && !in_use; ++n)
      in_use = a.live[n] && a.slot[n] == copy->slot;
    if (in_use && torn_between(slot_text(*image.data.bytes, copy->slot), *copy)) {
      // The copy travels in the analysis along with the finding, so the save can be finished from
      // it without reading the file again.
      a.finish_save = copy;
      found.add(ProblemKind::slot_torn, image.data.found_as, Place::slot, copy->slot,
                "torn by a save cut off part-way; " + image.save_copy.found_as + " holds the whole record");
    }
  }

  // Letter index problems file by file: each index's own entries, then the records it lacks.
  std::vector<std::vector<Problem>> per_index(image.letters.size());
  std::vector<int> first_listed_at(record_numbers);
  for (std::size_t p = 0; p < image.letters.size(); ++p) {
    Findings in_index(per_index[p]);
    judge_letter_index(image, static_cast<int>(p), a, in_index, first_listed_at);
  }
  // Runs once the indexes have been judged, so listed_right is final. When an index file is
  // missing, its records are reported here one by one after the file_missing finding.
  for (int n = first_record_number; n <= last_record_number; ++n) {
    if (!a.live[n] || a.listed_right[n]) continue;
    const int p = a.letter_of[n];
    // A record whose name belongs in an index that is not judged would otherwise be reported as
    // unlisted every time, since nothing sets listed_right for it.
    if (!is_letter_of_every_data_base(image.letters[p])) continue;
    LetterFindings& lf = a.letters[p];
    // Numbers arrive in ascending order, so missing is sorted.
    lf.missing.push_back(static_cast<int16_t>(n));
    lf.sound = false;
    Findings in_index(per_index[p]);
    in_index.add(ProblemKind::not_listed, image.letters[p].found_as, Place::file, 0,
                 "does not list record " + std::to_string(n) + ": found by number, not by name");
  }
  for (auto& problems : per_index)
    for (Problem& pr : problems) a.problems.push_back(std::move(pr));
  return a;
}

}  // namespace store::detail

namespace store {

// One matching file is enough, even a single letter index without AIRCRAFT.DAT or RECORD.IDX.
bool holds_data_base_files(const std::string& host_dir) {
  return !detail::data_base_file_names(host_dir).empty();
}

// host_dir may come with or without its final "/". No lock is taken in this function, so the
// caller has to keep writers out while the files are read.
std::vector<Problem> check_data_base(const std::string& host_dir) {
  return detail::analyse(detail::read_data_base(host_dir)).problems;
}

}  // namespace store
