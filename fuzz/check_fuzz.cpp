// Check and repair on any AIRCRAFT.DAT, RECORD.IDX and letter indexes.
//
// Input: sections, each a tag byte, a 2-byte length (low byte first) and that many bytes; the tag
// (modulo 32) says which file they are: 0 AIRCRAFT.DAT, 1 RECORD.IDX, 2..27 A.IDX .. Z.IDX,
// 28 _.IDX; other tags are skipped (so the store target's inputs serve as seeds too).
//
// Checked: check and repair end (no crash, no hang); repair of a data base check finds sound changes
// nothing and makes no backup; after a repair check finds nothing; every record that load_record
// found before is found after under the same number with the same bytes (a torn last slot filled up
// with blanks), and no number finds a record it did not find before.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "console/error.h"
#include "fuzz_support.h"
#include "store/check.h"
#include "store/store.h"

namespace {

constexpr int slot_size = store::record_length;

int16_t entry(const std::string& bytes, long n) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  const uint8_t lo = at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
  const uint8_t hi = at + 1 < bytes.size() ? static_cast<uint8_t>(bytes[at + 1]) : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

// Record number -> the slot bytes load_record reads for it (NUL past the end of AIRCRAFT.DAT), and
// how many of them lie inside the file.
struct Found {
  std::string bytes;
  std::size_t present = 0;
};

std::map<int, Found> records_of(const fuzz::ScratchDirectory& dir) {
  const std::string idx = dir.read("RECORD.IDX"), dat = dir.read("AIRCRAFT.DAT");
  std::map<int, Found> out;
  for (int n = store::first_record_number; n <= store::last_record_number; ++n) {
    const int s = entry(idx, n);
    if (s <= 0) continue;
    const std::size_t at = static_cast<std::size_t>(s - 1) * slot_size;
    Found f;
    if (at < dat.size()) f.bytes = dat.substr(at, slot_size);
    f.present = f.bytes.size();
    f.bytes.resize(slot_size, '\0');
    if (f.bytes.find_first_not_of('\0') != std::string::npos) out[n] = f;
  }
  return out;
}

void remove_backups(const fuzz::ScratchDirectory& dir) {
  console::HostIo& io = console::host_io();
  std::vector<std::string> names, files;
  if (io.list_directory(dir.path(), names) < 0) return;
  for (const std::string& name : names) {
    if (name.rfind("BACKUP-", 0) != 0) continue;
    const std::string folder = dir.file(name);
    if (io.list_directory(folder, files) == 0)
      for (const std::string& f : files) io.unlink(folder + "/" + f);
    io.rmdir(folder);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory dir;
  // Nothing outlives the input (in memory, files left over would look like a leak to libFuzzer).
  struct Emptied {
    ~Emptied() {
      remove_backups(dir);
      dir.clear();
    }
  } emptied;
  fuzz::Input in(data, size);
  bool any = false;
  while (!in.empty()) {
    const int tag = in.byte() % 32;
    const std::string_view body = in.bytes(in.u16());
    if (tag > 28) continue;
    const std::string name = tag == 0    ? "AIRCRAFT.DAT"
                             : tag == 1  ? "RECORD.IDX"
                             : tag <= 27 ? std::string(1, static_cast<char>('A' + tag - 2)) + ".IDX"
                                         : "_.IDX";
    dir.write(name, body);
    any = true;
  }
  const std::string host_dir = dir.path() + "/";

  const std::map<int, Found> before = records_of(dir);
  const bool sound = store::check_data_base(host_dir).empty();
  store::RepairResult r;
  try {
    r = store::repair_data_base(host_dir);
  } catch (const console::Error& e) {
    fuzz::require(!any && e.number == console::err::file_not_found,
                  "repair raises only on an empty directory");
    return 0;
  }
  fuzz::require(sound == r.mended.empty(), "repair mends exactly what check finds");
  fuzz::require(sound == r.backup.empty(), "a backup exactly when something is mended");
  fuzz::require(r.remaining.empty(), "repair leaves nothing for check");
  fuzz::require(store::check_data_base(host_dir).empty(), "check is clean after a repair");

  const std::map<int, Found> after = records_of(dir);
  for (const auto& [n, f] : before) {
    auto it = after.find(n);
    fuzz::require(it != after.end(), "every record is still found by its number");
    const std::string& now = it->second.bytes;
    fuzz::require(now.compare(0, f.present, f.bytes, 0, f.present) == 0, "the record keeps its bytes");
    fuzz::require(now.find_first_not_of(' ', f.present) == std::string::npos,
                  "a torn slot is filled with blanks");
  }
  for (const auto& [n, f] : after) fuzz::require(before.count(n) == 1, "no record appears");
  return 0;
}
