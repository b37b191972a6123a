/*
 * Turns a data-base directory into bytes and back, builds small data bases from given records, and
 * holds the files against a model of what was saved. make_slot and slot_field work on the
 * fixed-width record, entries and entry on the two-byte index files, and build_files and
 * check_data_base rest on both pairs. In RECORD.IDX entry 1 is the last slot handed out and entry
 * n the slot of record n, while in a letter index entry 1 is the number of the last entry in use.
 * The functions share no state; check_data_base adds its counts to the figures its caller passes
 * in.
 */
#include "data_base.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace soak {

namespace {

// RECORD.IDX has another layout and is kept out. Any other name ending in .IDX counts, so a stray
// index file is checked as well.
bool is_letter_index(const std::string& name) {
  return name.size() > 4 && name.ends_with(".IDX") && name != "RECORD.IDX";
}

std::string show(std::string_view bytes) {
  std::string out;
  // The unsigned loop variable keeps bytes from 128 up positive, so that they print as two hex
  // digits.
  for (unsigned char ch : bytes) {
    if (ch >= 32 && ch < 127) {
      out += static_cast<char>(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      out += buf;
    }
  }
  return out;
}

// Where two slots first differ, by field, for a readable report.
std::string slot_difference(std::string_view want, std::string_view got) {
  std::string out;
  int offset = 0;
  for (int i = 1; i <= field_count; ++i) {
    const auto w = want.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(widths[i - 1]));
    // substr throws when it starts past the end. The clamp makes a slot that was cut short show
    // its lacking fields as empty.
    const auto g = got.substr(std::min(got.size(), static_cast<std::size_t>(offset)),
                              static_cast<std::size_t>(widths[i - 1]));
    if (w != g) out += " field " + std::to_string(i) + " '" + show(w) + "' is '" + show(g) + "';";
    offset += widths[i - 1];
  }
  return out;
}

}  // namespace

std::string make_slot(const Fields& fields) {
  std::string out;
  for (int i = 0; i < field_count; ++i) {
    std::string f = fields[static_cast<std::size_t>(i)];
    // resize does both jobs: it pads a short value with blanks and cuts a long one.
    f.resize(static_cast<std::size_t>(widths[static_cast<std::size_t>(i)]), ' ');
    out += f;
  }
  return out;
}

std::string slot_field(std::string_view slot, int i) {
  int offset = 0;
  // Adds up the widths before field i: field 7 starts at 20+2+5+15+5+5 = 52.
  for (int k = 1; k < i; ++k) offset += widths[static_cast<std::size_t>(k - 1)];
  return std::string(slot.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(widths[i - 1])));
}

// The low byte goes first: 9999 is 0x270F and becomes the bytes 0F 27.
std::string entries(const std::vector<int>& values) {
  std::string out;
  for (int v : values) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  return out;
}

int entry(std::string_view file, int n) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  // For n = 0 the offset has wrapped round and at + 2 is 0 again, so the size test alone would let
  // it through.
  if (n < 1 || at + 2 > file.size()) return 0;
  // Entries are signed: the bytes FF FF read as -1, which the checks then report as out of range.
  return static_cast<int16_t>(static_cast<uint8_t>(file[at]) | (static_cast<uint8_t>(file[at + 1]) << 8));
}

Files read_directory(const std::string& dir) {
  Files out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    out[e.path().filename().string()] = s.str();
  }
  return out;
}

void write_directory(const std::string& dir, const Files& files) {
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + dir + "/" + name);
  }
}

Files build_files(const std::vector<std::pair<int, std::string>>& records) {
  Files f;
  std::vector<int> record_index(last_number, 0);
  std::map<char, std::vector<int>> letters;
  // Slot 1 is filler that keeps the arithmetic simple: slot s begins at byte (s - 1) * 236.
  std::string dat(slot_size, ' ');  // slot 1: never read
  int slot = 1;
  for (const auto& [n, bytes] : records) {
    // The increment comes first, so the first record gets slot 2. Numbers must lie in 2..9999 and
    // each record must be a full 236 bytes, or all later slots shift.
    record_index[static_cast<std::size_t>(n - 1)] = ++slot;
    dat += bytes;
    letters[bytes[0]].push_back(n);
  }
  // Entry 1 holds the last slot handed out: 31 after thirty records, 1 when there are none.
  record_index[0] = slot;
  f["RECORD.IDX"] = entries(record_index);
  f["AIRCRAFT.DAT"] = dat;
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::vector<int> list{1};
    for (int n : letters[c]) list.push_back(n);
    // The count includes entry 1 itself: a letter with two records starts with 3, an unused letter
    // with 1.
    list[0] = static_cast<int>(list.size());
    f[std::string(1, c) + ".IDX"] = entries(list);
  }
  return f;
}

std::string sample_slot() {
  Fields s;
  s[0] = "SKYHAWK N1190F";
  s[1] = "1";
  s[2] = "172N";
  // The soak compares this record byte for byte with the one an installation writes, so the
  // spelling has to match it.
  s[3] = "LYCOMBING";
  s[6] = "CESSNA";
  s[9] = "42";
  return make_slot(s);
}

std::vector<std::string> listed_records(const Model& model) {
  std::vector<std::string> out;
  for (const auto& [n, bytes] : model)
    if (bytes[0] >= 'A' && bytes[0] <= 'Z') out.push_back(bytes);
  return out;
}

std::vector<std::string> check_data_base(const Files& files, const Model& model, CheckFigures& figures) {
  std::vector<std::string> problems;
  ++figures.checks;
  auto file = [&](const std::string& name) -> const std::string* {
    auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second;
  };
  const std::string* idx = file("RECORD.IDX");
  const std::string* dat = file("AIRCRAFT.DAT");
  if (!idx || !dat) {
    problems.push_back("RECORD.IDX or AIRCRAFT.DAT is missing");
    figures.records_lost += static_cast<long>(model.size());
    return problems;
  }
  // The checks go on after a wrong size, since entry gives 0 for whatever the file lacks.
  if (idx->size() != record_index_size)
    problems.push_back("RECORD.IDX is " + std::to_string(idx->size()) + " bytes, not " +
                       std::to_string(record_index_size));
  const int slots_handed_out = entry(*idx, 1);

  // Live records, and their slots.
  std::map<int, int> live;  // number -> slot
  std::map<int, int> slot_owner;
  for (int n = 2; n <= last_number; ++n) {
    const int s = entry(*idx, n);
    // A zero entry means that the number has no record.
    if (s == 0) continue;
    live[n] = s;
    if (s < 2 || s > slots_handed_out)
      problems.push_back("record " + std::to_string(n) + " has slot " + std::to_string(s) + " outside 2.." +
                         std::to_string(slots_handed_out));
    if (static_cast<std::size_t>(s) * slot_size > dat->size())
      problems.push_back("record " + std::to_string(n) + ": slot " + std::to_string(s) +
                         " lies past the end of AIRCRAFT.DAT (" + std::to_string(dat->size()) + " bytes)");
    // emplace keeps the first owner of a slot, so the report can name both records.
    auto [it, fresh] = slot_owner.emplace(s, n);
    if (!fresh)
      problems.push_back("records " + std::to_string(it->second) + " and " + std::to_string(n) +
                         " share slot " + std::to_string(s));
    if (!model.contains(n))
      problems.push_back("record " + std::to_string(n) + " exists but was never seen saved");
  }

  // Every record saved before, byte for byte.
  for (const auto& [n, want] : model) {
    ++figures.records_compared;
    auto it = live.find(n);
    if (it == live.end()) {
      ++figures.records_lost;
      problems.push_back("record " + std::to_string(n) + " is gone from RECORD.IDX");
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(it->second - 1) * slot_size;
    // A slot past the end gives an empty string instead of an exception, and one cut short gives
    // fewer bytes. Both fail the comparison and count as lost.
    const std::string got = at < dat->size() ? dat->substr(at, slot_size) : std::string();
    if (got != want) {
      ++figures.records_lost;
      problems.push_back("record " + std::to_string(n) + " (slot " + std::to_string(it->second) +
                         ") changed:" + slot_difference(want, got));
    }
  }

  // The letter indexes.
  std::map<int, std::string> listed_in;  // number -> index file
  for (const auto& [name, bytes] : files) {
    if (!is_letter_index(name)) continue;
    const int last = entry(bytes, 1);
    // Entry 1 counts itself, so 1 is the smallest valid value, and the file must be long enough to
    // hold the entry it points to.
    if (last < 1 || static_cast<std::size_t>(last) * 2 > bytes.size()) {
      problems.push_back(name + ": entry 1 is " + std::to_string(last) + " in a file of " +
                         std::to_string(bytes.size()) + " bytes");
      continue;
    }
    for (int i = 2; i <= last; ++i) {
      const int n = entry(bytes, i);
      if (!live.contains(n)) {
        problems.push_back(name + " entry " + std::to_string(i) + " lists " + std::to_string(n) +
                           ", which has no record");
        continue;
      }
      // The map is keyed by record number, so this finds a repeat within one index as well as
      // across two.
      auto [it, fresh] = listed_in.emplace(n, name);
      if (!fresh)
        problems.push_back(std::to_string(n) + " is listed in " + it->second + " and again in " + name);
    }
  }
  for (const auto& [n, s] : live) {
    const auto m = model.find(n);
    // A record the model does not know gets a zero byte here. It must still be listed somewhere,
    // but no particular letter is asked of it.
    const char first = m == model.end() ? '\0' : m->second[0];
    auto it = listed_in.find(n);
    if (it == listed_in.end()) {
      problems.push_back("record " + std::to_string(n) + " is listed in no letter index");
    } else if (first >= 'A' && first <= 'Z' && it->second != std::string(1, first) + ".IDX") {
      problems.push_back("record " + std::to_string(n) + " named '" + show(m->second.substr(0, 20)) +
                         "' is listed in " + it->second);
    }
  }
  return problems;
}

}  // namespace soak
