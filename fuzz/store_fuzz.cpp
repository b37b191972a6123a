// The data store opened on any AIRCRAFT.DAT, RECORD.IDX and letter indexes, then lookups by number
// and by name, the alphabetical listing, a search and an add, on a headless console.
//
// Input: sections, each a tag byte, a 2-byte length (low byte first) and that many bytes. The tag
// (modulo 32) says what the bytes are:
//   0 AIRCRAFT.DAT   1 RECORD.IDX   2..27 A.IDX .. Z.IDX   28 _.IDX
//   29 lookup answers, one a line     30 an add: the record number (2 bytes), then the fields, one a line
//   31 a report: a byte choosing the alphabetical listing (0), the engines search (1) or the
//      manufacturer search (2), then the search text; up to three reports run in the order given
// A missing file is created empty by the store, as on a disk without it.
//
// Checked: a lookup that reports a record found has that record loaded; the listing counts every
// letter-index entry that names a stored record, once, and prints a row for each; a search counts
// the same records as examined; an add leaves every record stored before it where it was, byte for
// byte, and the new record can be loaded by its number and is the last entry of its letter index.
// Errors raised as numbered errors are the trap's business and end that step only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/error.h"
#include "console/screen/headless.h"
#include "editor/editor.h"
#include "fuzz_support.h"
#include "reports/reports.h"
#include "store/store.h"
#include "ui/context.h"

namespace {

constexpr int slot_size = store::record_length;

struct Case {
  std::map<std::string, std::string> files;
  std::vector<std::string> answers;
  bool add = false;
  int16_t add_number = 0;
  store::AircraftRecord add_record;
  struct Report {
    int16_t mode = 0;  // 0 the alphabetical listing, 1 engines, 2 manufacturer
    std::string text;
  };
  std::vector<Report> reports;
};

std::vector<std::string> lines_of(std::string_view text, std::size_t most) {
  std::vector<std::string> out;
  while (!text.empty() && out.size() < most) {
    const std::size_t cut = text.find('\n');
    out.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
  }
  return out;
}

Case parse(fuzz::Input in) {
  Case c;
  while (!in.empty()) {
    const int tag = in.byte() % 32;
    const std::string_view body = in.bytes(in.u16());
    if (tag == 0) {
      c.files["AIRCRAFT.DAT"] = std::string(body);
    } else if (tag == 1) {
      c.files["RECORD.IDX"] = std::string(body);
    } else if (tag <= 27) {
      c.files[std::string(1, static_cast<char>('A' + tag - 2)) + ".IDX"] = std::string(body);
    } else if (tag == 28) {
      c.files["_.IDX"] = std::string(body);
    } else if (tag == 29) {
      c.answers = lines_of(body, 4);
    } else if (tag == 30) {
      fuzz::Input add(reinterpret_cast<const uint8_t*>(body.data()), body.size());
      c.add = true;
      c.add_number = static_cast<int16_t>(add.u16());
      const std::vector<std::string> fields = lines_of(add.rest(), store::field_count);
      std::copy(fields.begin(), fields.end(), c.add_record.fields.begin());
    } else {
      fuzz::Input report(reinterpret_cast<const uint8_t*>(body.data()), body.size());
      const auto mode = static_cast<int16_t>(report.byte() % 3);
      if (c.reports.size() < 3) c.reports.push_back({mode, std::string(report.rest())});
    }
  }
  return c;
}

// Entry n of an index file's bytes; past the end it reads 0, as the store reads it.
int16_t entry(const std::string& bytes, long n) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  const uint8_t lo = at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
  const uint8_t hi = at + 1 < bytes.size() ? static_cast<uint8_t>(bytes[at + 1]) : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

std::string slot_bytes(const std::string& dat, int slot) {
  const std::size_t at = static_cast<std::size_t>(slot - 1) * slot_size;
  std::string out = at < dat.size() ? dat.substr(at, slot_size) : std::string();
  out.resize(slot_size, '\0');
  return out;
}

bool never_written(const std::string& slot) {
  return slot.find_first_not_of('\0') == std::string::npos;
}

// What the files on the disk hold, read without the store.
struct DiskView {
  std::string record_index, data;
  explicit DiskView(const fuzz::ScratchDirectory& dir)
      : record_index(dir.read("RECORD.IDX")), data(dir.read("AIRCRAFT.DAT")) {}
  // The slot of record n when it names a stored record.
  std::optional<int> stored_slot(int n) const {
    if (n < store::first_record_number || n > store::last_record_number) return std::nullopt;
    const int slot = entry(record_index, n);
    if (slot <= 0 || never_written(slot_bytes(data, slot))) return std::nullopt;
    return slot;
  }
};

struct StoredRecord {
  int number, slot;
  std::string bytes;
};

std::vector<StoredRecord> stored_records(const DiskView& disk) {
  std::vector<StoredRecord> out;
  const long entries =
      std::min<long>(store::last_record_number, static_cast<long>(disk.record_index.size() + 1) / 2);
  for (int n = store::first_record_number; n <= entries; ++n)
    if (auto slot = disk.stored_slot(n)) out.push_back({n, *slot, slot_bytes(disk.data, *slot)});
  return out;
}

// The records the reports reach: every entry of A.IDX .. Z.IDX that names a stored record, in the
// order the indexes list them.
std::vector<int> listed_records(const fuzz::ScratchDirectory& dir, const DiskView& disk) {
  std::vector<int> out;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string index = dir.read(std::string(1, letter) + ".IDX");
    const int last = entry(index, 1);
    for (int i = 2; i <= last; ++i)
      if (const int r = entry(index, i); disk.stored_slot(r)) out.push_back(r);
  }
  return out;
}

store::AircraftRecord record_of(const std::string& slot) {
  store::AircraftRecord r;
  std::size_t at = 0;
  for (int k = 0; k < store::field_count; ++k) {
    r.fields[k] = slot.substr(at, store::field_widths[k]);
    at += store::field_widths[k];
  }
  return r;
}

// The count the statistics window shows after its label on the given row.
int16_t shown_count(const console::Console& con, int row) {
  return static_cast<int16_t>(console::text_value(console::cells_text(con, row, 45, 8)));
}

struct Run {
  console::HeadlessConsole hc;
  ui::Context ctx{hc.con, {}, {}, {}};
  store::Store st;
  editor::EditorState es;
  reports::ReportState rs;
  explicit Run(const fuzz::ScratchDirectory& dir) { ctx.params.aircraft_path = dir.path() + "/"; }
  console::Directory aircraft() const { return ui::aircraft_directory(ctx); }
};

void check_lookup(const fuzz::ScratchDirectory& dir, const std::string& answer) {
  Run run(dir);
  editor::LookupResult found;
  try {
    found = editor::find_record(run.ctx, run.st, run.es, answer, 17, 8);
  } catch (const console::Error&) {
    return;
  }
  if (found.refused || found.not_found || found.record_number == 0) return;
  const DiskView disk(dir);
  const std::optional<int> slot = disk.stored_slot(found.record_number);
  fuzz::require(slot.has_value(), "a record found by a lookup is stored");
  fuzz::require(run.st.slot == *slot, "the lookup leaves the found record's slot current");
  fuzz::require(run.st.record.fields == record_of(slot_bytes(disk.data, *slot)).fields,
                "the lookup leaves the found record loaded");
}

std::vector<std::string> printed_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find("\r\n", at);
    lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

void check_listing(const fuzz::ScratchDirectory& dir) {
  const DiskView disk(dir);
  const std::vector<int> expected = listed_records(dir, disk);
  Run run(dir);
  run.rs.printer_on = true;
  try {
    reports::list_all_alphabetically(run.ctx, run.st, run.rs);
  } catch (const console::Error&) {
    return;
  }
  const auto count = static_cast<int16_t>(expected.size());
  fuzz::require(shown_count(run.hc.con, 12) == count, "the listing matches every indexed record once");
  fuzz::require(shown_count(run.hc.con, 13) == count, "the listing searches every indexed record once");

  // Every listed record has its printed row. Rows are found among the printed lines only when no
  // field holds a byte that moves the paper or the print head.
  std::map<std::string, int> rows;
  for (int r : expected) {
    const std::string slot = slot_bytes(disk.data, *disk.stored_slot(r));
    if (slot.find_first_of("\r\n\f") != std::string::npos) return;
    ++rows[reports::report_row_text(static_cast<int16_t>(r), record_of(slot))];
  }
  for (const std::string& line : printed_lines(run.hc.printer.output))
    if (auto it = rows.find(line); it != rows.end()) --it->second;
  for (const auto& [row, missing] : rows) fuzz::require(missing == 0, "each listed record is printed once");
}

void check_search(const fuzz::ScratchDirectory& dir, int16_t mode, const std::string& text) {
  const DiskView disk(dir);
  const auto count = static_cast<int16_t>(listed_records(dir, disk).size());
  Run run(dir);
  run.rs.by = mode == 1 ? reports::ReportBy::engines : reports::ReportBy::manufacturer;
  run.rs.search_text = text;
  try {
    reports::scan_letter_indexes(run.ctx, run.st, run.rs);
  } catch (const console::Error&) {
    return;
  }
  fuzz::require(shown_count(run.hc.con, 13) == count, "a search examines every indexed record once");
  // (The counters are 16-bit; only indexes of more than 32767 entries could wrap them.)
  if (count >= 0)
    fuzz::require(shown_count(run.hc.con, 12) <= count, "a search matches no more than it examines");
}

std::string padded_slot(const store::AircraftRecord& r) {
  std::string out;
  for (int k = 0; k < store::field_count; ++k) {
    std::string f = r.fields[k].substr(0, store::field_widths[k]);
    f.resize(store::field_widths[k], ' ');
    out += f;
  }
  return out;
}

void check_add(const fuzz::ScratchDirectory& dir, int16_t n, const store::AircraftRecord& record) {
  const DiskView before(dir);
  const std::vector<StoredRecord> kept = stored_records(before);
  const int new_slot = entry(before.record_index, 1) + 1;

  Run run(dir);
  run.st.record = record;
  bool added = true;
  try {
    store::add_record(run.aircraft(), run.st, n);
  } catch (const console::Error&) {
    added = false;
  }

  // Whatever the add did, every other record keeps its number, its slot and its bytes. (A damaged
  // count that hands out a slot already in use cannot keep that slot's record.)
  const DiskView after(dir);
  for (const StoredRecord& r : kept) {
    if (r.number == n || r.slot == new_slot) continue;
    fuzz::require(entry(after.record_index, r.number) == r.slot, "an add keeps the other record numbers");
    fuzz::require(slot_bytes(after.data, r.slot) == r.bytes, "an add keeps the other records' bytes");
  }
  if (!added) return;

  fuzz::require(entry(after.record_index, 1) == new_slot, "the slot count is raised by one");
  fuzz::require(entry(after.record_index, n) == new_slot, "the number names the new slot");
  const std::string slot = padded_slot(record);
  fuzz::require(slot_bytes(after.data, new_slot) == slot, "the new slot holds the record");

  Run reload(dir);
  const bool found = store::load_record(reload.aircraft(), reload.st, n);
  if (!never_written(slot)) {
    fuzz::require(found, "an added record loads by its number");
    fuzz::require(reload.st.record.fields == record_of(slot).fields, "an added record loads as written");
  }

  const std::string& name = record.fields[0];
  const std::string letters =
      dir.read(store::letter_index_name(name.empty() ? 0 : static_cast<uint8_t>(name[0])));
  const int last = entry(letters, 1);
  fuzz::require(last >= 2 && entry(letters, last) == n, "an added record is the last of its letter index");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory dir;
  const Case c = parse(fuzz::Input(data, size));
  dir.clear();
  for (const auto& [name, bytes] : c.files) dir.write(name, bytes);

  for (const std::string& answer : c.answers) check_lookup(dir, answer);
  for (const Case::Report& r : c.reports) {
    if (r.mode == 0)
      check_listing(dir);
    else
      check_search(dir, r.mode, r.text);
  }
  if (c.add) check_add(dir, c.add_number, c.add_record);
  // Nothing outlives the input: in memory, files left over would count as allocations the input
  // never freed, and libFuzzer would run it again to look for a leak.
  dir.clear();
  return 0;
}
