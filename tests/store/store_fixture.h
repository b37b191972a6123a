#pragma once
// A temporary aircraft directory with a headless console, and data files written byte by byte so that
// the store is tested against the file formats, not against itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "console/files/directory.h"
#include "console/screen/headless.h"
#include "store/store.h"
#include "support/test_system.h"
#include "ui/context.h"

namespace store_test {

namespace fs = std::filesystem;

// 2-byte integers, low byte first.
inline std::string entries(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  return out;
}

inline int entry_of(const std::string& bytes, int n) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  if (at + 2 > bytes.size()) return 0;
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// A slot as the store must write it: every field padded with blanks or cut to its width.
inline std::string slot_bytes(const std::vector<std::string>& fields) {
  std::string out;
  for (int k = 0; k < store::field_count; ++k) {
    std::string f = k < static_cast<int>(fields.size()) ? fields[k] : "";
    f.resize(store::field_widths[k], ' ');
    out += f;
  }
  return out;
}

using test_support::open_descriptors;

inline const std::vector<std::string> sample_fields{"SKYHAWK N1190F", "1", "172N", "LYCOMBING", "", "",
                                                    "CESSNA",         "",  "",     "42"};

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    dir = test_support::make_temp_dir("store_test_");
    ctx.params.aircraft_path = dir.string() + "/";
  }
  ~StoreTest() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The aircraft directory of the parameters, as the store takes it.
  console::Directory aircraft() const { return ui::aircraft_directory(ctx); }
  fs::path file(const std::string& name) const { return dir / name; }
  std::string read(const std::string& name) const {
    std::error_code ec;
    const auto size = fs::file_size(file(name), ec);
    if (ec) return {};
    std::string bytes(size, '\0');
    std::ifstream in(file(name), std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (!test_support::is_lock_file(e.path().filename().string())) out.insert(e.path().filename().string());
    return out;
  }

  // The data base a new installation leaves: the sample record under number 2 in slot 2.
  void write_new_data_base() {
    std::string idx(9999 * 2, '\0');
    idx.replace(0, 4, entries({2, 2}));
    write("RECORD.IDX", idx);
    for (char c = 'A'; c <= 'Z'; ++c) write(std::string(1, c) + ".IDX", entries({1}));
    write("S.IDX", entries({2, 2}));
    write("AIRCRAFT.DAT", std::string(236, '\0') + slot_bytes(sample_fields));
  }

  // Rewrites record n in its slot, as another copy of the program saving it would.
  void overwrite_record(int n, const std::vector<std::string>& fields) {
    const int slot = entry_of(read("RECORD.IDX"), n);
    std::string dat = read("AIRCRAFT.DAT");
    dat.replace(static_cast<std::size_t>(slot - 1) * 236, 236, slot_bytes(fields));
    write("AIRCRAFT.DAT", dat);
  }

  // Appends a record under number n in the next slot and lists it under its first letter, as an add
  // leaves the files.
  void put_record(int n, const std::vector<std::string>& fields) {
    std::string idx = read("RECORD.IDX");
    const int slot = entry_of(idx, 1) + 1;
    idx.replace(0, 2, entries({slot}));
    idx.replace(static_cast<std::size_t>(n - 1) * 2, 2, entries({slot}));
    write("RECORD.IDX", idx);
    std::string dat = read("AIRCRAFT.DAT");
    dat.resize(static_cast<std::size_t>(slot - 1) * 236, ' ');
    write("AIRCRAFT.DAT", dat + slot_bytes(fields));
    const std::string letter = std::string(1, fields[0][0]) + ".IDX";
    std::string li = read(letter);
    const int k = entry_of(li, 1) + 1;
    li.resize(static_cast<std::size_t>(k) * 2, '\0');
    li.replace(0, 2, entries({k}));
    li.replace(static_cast<std::size_t>(k - 1) * 2, 2, entries({n}));
    write(letter, li);
  }

  fs::path dir;
  console::HeadlessConsole hc;
  ui::Context ctx{hc.con, {}, {}, {}};
  store::Store st;
};

}  // namespace store_test
