#pragma once
// A headless console that keeps the screen of every blocking key wait, and a small data base written
// byte by byte in a temporary directory.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/files/dos_files.h"
#include "console/screen/headless.h"
#include "reports/reports.h"
#include "store/store.h"
#include "support/test_system.h"
#include "ui/context.h"

namespace reports_test {

// The descriptors this process holds open now.
using test_support::open_descriptors;

// The screen as it stood each time the program blocked waiting for a key, and the descriptors it
// held open then.
struct SnapshotBackend : console::HeadlessBackend {
  console::Screen shown;
  std::vector<console::Screen> at_key_waits;
  std::vector<int> descriptors_at_key_waits;
  std::function<void()> at_first_key_wait;  // what another copy does meanwhile
  void present(const console::Screen& s) override {
    HeadlessBackend::present(s);
    shown = s;
  }
  bool wait_input(std::deque<console::RawKey>& queue, double timeout_seconds) override {
    if (timeout_seconds < 0 && at_first_key_wait) std::exchange(at_first_key_wait, nullptr)();
    if (timeout_seconds < 0 && queue.empty()) {
      at_key_waits.push_back(shown);
      descriptors_at_key_waits.push_back(open_descriptors());
    }
    return HeadlessBackend::wait_input(queue, timeout_seconds);
  }
};

// Row text of a kept screen.
inline std::string row_of(const console::Screen& s, int row, int column = 1, int n = 80) {
  std::string out;
  for (int col = column; col < column + n && col <= console::screen_cols; ++col)
    out += static_cast<char>(s.at(row, col).ch);
  return out;
}

inline bool shows(const console::Screen& s, std::string_view text) {
  for (int row = 1; row <= console::screen_rows; ++row)
    if (row_of(s, row).find(text) != std::string::npos) return true;
  return false;
}

inline std::string dump(const console::Screen& s) {
  std::string out;
  for (int row = 1; row <= console::screen_rows; ++row) {
    std::string line = row_of(s, row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += std::to_string(row) + "|" + line + "\n";
  }
  return out;
}

struct Aircraft {
  int number;
  std::string name, engines, manufacturer, year = "1978", smoh = "1200", total = "3400", ceiling = "14200";
};

inline std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

inline std::string int_bytes(int v) {
  return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}

// A data base in a fresh temporary directory. Every aircraft is filed under the first character of
// its name; extra_entries lists numbers that a letter index holds beyond those (for dangling entries).
class DataBase {
 public:
  DataBase() { dir_ = test_support::make_temp_dir("reports_test_"); }
  ~DataBase() { std::filesystem::remove_all(dir_); }
  DataBase(const DataBase&) = delete;
  DataBase& operator=(const DataBase&) = delete;

  std::string aircraft_path() const { return dir_ + "/"; }
  const std::string& dir() const { return dir_; }

  void write(const std::vector<Aircraft>& aircraft,
             const std::map<char, std::vector<int>>& extra_entries = {}) {
    std::vector<int> slots(10000, 0);
    std::string dat(store::record_length, ' ');  // slot 1, never used
    std::map<char, std::vector<int>> letters;
    int slot = 1;
    for (const Aircraft& a : aircraft) {
      slots[static_cast<std::size_t>(a.number)] = ++slot;
      std::vector<std::string> f(store::field_count);
      f[0] = a.name;
      f[1] = a.engines;
      f[4] = a.total;
      f[5] = a.smoh;
      f[6] = a.manufacturer;
      f[7] = a.year;
      f[14] = a.ceiling;
      for (int k = 0; k < store::field_count; ++k)
        dat += pad(f[static_cast<std::size_t>(k)],
                   static_cast<std::size_t>(store::field_widths[static_cast<std::size_t>(k)]));
      letters[static_cast<char>(std::toupper(static_cast<unsigned char>(a.name[0])))].push_back(a.number);
    }
    for (const auto& [letter, numbers] : extra_entries)
      letters[letter].insert(letters[letter].end(), numbers.begin(), numbers.end());

    std::string idx = int_bytes(slot);
    for (int n = 2; n <= 9999; ++n) idx += int_bytes(slots[static_cast<std::size_t>(n)]);
    put("RECORD.IDX", idx);
    put("AIRCRAFT.DAT", dat);
    for (char c = 'A'; c <= 'Z'; ++c) letters[c];
    for (const auto& [letter, numbers] : letters) {
      std::string bytes = int_bytes(1 + static_cast<int>(numbers.size()));
      for (int n : numbers) bytes += int_bytes(n);
      put(std::string(1, letter) + ".IDX", bytes);
    }
  }

 private:
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string dir_;
};

// The aircraft most tests list: two letters with mixed case, a dangling entry under A and one
// aircraft filed under a digit, which no report reaches.
inline std::vector<Aircraft> small_fleet() {
  return {
      {2, "SKYHAWK N1190F", "1", "CESSNA", "1975", "1100", "3400", "14200"},
      {3, "baron 58", "2", "BEECHCRAFT"},
      {4, "BONANZA A36", "1", "BEECHCRAFT"},
      {5, "Bravo", "1", "northwind"},
      {12, "ARROW", "1", "NORTHWIND"},
      {345, "ARCHER", "1", "NORTHWIND AERO"},
      {1024, "AZTEC", "2", "NORTHWIND"},
      {7, "9LIVES", "1", "NORTHWIND"},
  };
}

// A console with function keys assigned as at start-up, a memory printer and the report state.
struct Rig {
  SnapshotBackend backend;
  console::MemoryPrinter printer;
  console::Console con;
  ui::Context ctx{con, {}, {}, {}};
  store::Store st;
  reports::ReportState rs;
  explicit Rig(const DataBase& db) {
    con.backend = &backend;
    con.printer = &printer;
    for (int n = 1; n <= 9; ++n)
      console::set_function_key(con, n, std::string(1, static_cast<char>(200 + n)));
    ctx.params.aircraft_path = db.aircraft_path();
    ctx.params.owner_name = "Wilbur T. Skylander";
  }
  // A pause first, so that polls between records see no key; then the keys.
  void later(std::string_view keys) {
    backend.pause(0.5);
    backend.type(keys);
  }
  const console::Screen& last_wait() const { return backend.at_key_waits.back(); }
  // The screen at the last key wait that showed the text.
  const console::Screen* wait_showing(std::string_view text) const {
    for (auto it = backend.at_key_waits.rbegin(); it != backend.at_key_waits.rend(); ++it)
      if (shows(*it, text)) return &*it;
    return nullptr;
  }
};

// Printer output cut into its lines (each without its CR LF).
inline std::vector<std::string> printed_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(out.substr(at));
      break;
    }
    lines.push_back(out.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace reports_test
