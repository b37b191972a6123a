#pragma once
// A headless console wired to a temporary aircraft directory, with helpers to script keys, lay out a
// small data base and read the files back byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/screen/headless.h"
#include "editor/editor.h"
#include "store/store.h"
#include "support/test_system.h"
#include "ui/context.h"

namespace editor_test {

using test_support::open_descriptors;

// The headless back end that also notes where the cursor stood when each key was taken, and that
// turns a marker step of the script into a change of the lock flags.
class RecordingBackend : public console::HeadlessBackend {
 public:
  static constexpr uint8_t lock_marker = 0xFE, meanwhile_marker = 0xFD;
  const console::Console* con = nullptr;
  std::deque<uint8_t> lock_changes;             // flags for each marker, in order
  std::deque<std::function<void()>> meanwhile;  // what another copy does at each meanwhile marker
  std::vector<std::string> notices_at_pause;    // row 23, columns 29..53, at every pause
  std::vector<std::pair<int, int>> cursor_at;   // (row, column) when each key was taken
  std::vector<std::string> indicator_at;        // row 25, columns 73..79 when each key was taken
  std::vector<console::Screen> screen_at;       // the whole screen when each key was taken
  std::vector<int> descriptors_at;              // descriptors the process held open when each key was taken

  bool wait_input(std::deque<console::RawKey>& queue, double timeout_seconds) override {
    for (;;) {
      const std::size_t before = queue.size();
      bool got = HeadlessBackend::wait_input(queue, timeout_seconds);
      if (queue.size() > before && queue.back() == console::RawKey{0, meanwhile_marker}) {
        queue.pop_back();
        const std::function<void()> step = std::move(meanwhile.front());
        meanwhile.pop_front();
        step();
        continue;
      }
      if (queue.size() > before && queue.back() == console::RawKey{0, lock_marker}) {
        queue.pop_back();
        flags = lock_changes.front();
        lock_changes.pop_front();
        // A marker with a key right behind it: both arrive in the same poll.
        if (!script.empty() && !script.front().idle) HeadlessBackend::wait_input(queue, 0);
        got = !queue.empty();
        if (!got) return false;
      }
      if (queue.size() > before) {
        cursor_at.emplace_back(con->screen.cursor_row, con->screen.cursor_col);
        indicator_at.push_back(console::cells_text(*con, 25, 73, 7));
        screen_at.push_back(con->screen);
        descriptors_at.push_back(open_descriptors());
      }
      return got;
    }
  }
  void idle(std::deque<console::RawKey>& queue, double seconds) override {
    notices_at_pause.push_back(console::cells_text(*con, 23, 29, 25));
    HeadlessBackend::idle(queue, seconds);
  }
};

// n cells of a screen from (row, column).
inline std::string screen_cells(const console::Screen& s, int row, int column, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(s.at(row, column + i).ch);
  return out;
}

inline std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string out;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) out.append(buf, static_cast<std::size_t>(in.gcount()));
  return out;
}

inline std::string index_bytes(const std::vector<int>& entries) {
  std::string out;
  for (int v : entries) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  return out;
}

inline std::vector<int> index_entries(const std::string& bytes) {
  std::vector<int> out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(
        static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return out;
}

// A record's 236 bytes from a few field values (the rest blank).
inline std::string slot_bytes(const std::map<int, std::string>& values) {
  std::string out;
  for (int i = 0; i < store::field_count; ++i) {
    auto it = values.find(i + 1);
    std::string f = it == values.end() ? "" : it->second;
    f.resize(static_cast<std::size_t>(store::field_widths[i]), ' ');
    out += f;
  }
  return out;
}

struct Rec {
  int number;
  std::map<int, std::string> fields;  // field number -> value
};

class EditorTest : public ::testing::Test {
 protected:
  RecordingBackend backend;
  console::MemoryPrinter printer;
  console::Console con;
  ui::Context ctx{con, {}, {}, {}};
  store::Store st;
  editor::EditorState es;
  std::filesystem::path dir;

  void SetUp() override {
    backend.con = &con;
    con.backend = &backend;
    con.printer = &printer;
    for (int n = 1; n <= 9; ++n)
      console::set_function_key(con, n, std::string(1, static_cast<char>(200 + n)));
    dir = test_support::make_temp_dir("editor_test_");
    ctx.params.aircraft_path = dir.string() + "/";
    ctx.params.foreground = 15;
    ctx.params.background = 1;
    console::set_colours(con, 15, 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Keys as a user types them: each after a short pause, so none is typed ahead of the screen.
  int scripted = 0;  // keys scripted so far: the index the next key will have in cursor_at and screen_at
  void type(std::string_view text) {
    for (char ch : text) {
      ++scripted;
      backend.pause(0.01);
      backend.type(std::string_view(&ch, 1));
    }
  }
  void ext(uint8_t scan_code) {
    ++scripted;
    backend.pause(0.01);
    backend.extended(scan_code);
  }
  void fkey(int n) {
    ++scripted;
    backend.pause(0.01);
    backend.fkey(n);
  }
  // What another copy of the program does to the files before the next key comes.
  void meanwhile(std::function<void()> step) {
    backend.pause(0.01);
    backend.key(0, RecordingBackend::meanwhile_marker);
    backend.meanwhile.push_back(std::move(step));
  }
  void lock(uint8_t flags) {
    backend.pause(0.01);
    backend.key(0, RecordingBackend::lock_marker);
    backend.lock_changes.push_back(flags);
  }

  std::filesystem::path file(const std::string& name) const { return dir / name; }
  std::string bytes(const std::string& name) const { return bytes_of(file(name)); }
  std::vector<int> entries(const std::string& name) const { return index_entries(bytes(name)); }
  // A letter index as it lists: entry 1 and the entries 2 .. entry 1 (what follows is never read).
  std::vector<int> listed(const std::string& name) const {
    std::vector<int> all = entries(name);
    if (all.empty()) return all;
    const std::size_t n = static_cast<std::size_t>(std::max(all[0], 1));
    if (all.size() > n) all.resize(n);
    return all;
  }
  void write_file(const std::string& name, const std::string& content) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << content;
  }

  // A data base holding the records in slots 2, 3, ... in the order given, each listed under the
  // first letter of its name, and A.IDX .. Z.IDX for every letter.
  void make_data_base(const std::vector<Rec>& recs) {
    std::string dat(static_cast<std::size_t>(store::record_length), ' ');
    int max_number = 1;
    for (const Rec& r : recs) max_number = std::max(max_number, r.number);
    std::vector<int> idx{1 + static_cast<int>(recs.size())};
    idx.resize(static_cast<std::size_t>(max_number), 0);
    std::map<char, std::vector<int>> letters;
    for (std::size_t i = 0; i < recs.size(); ++i) {
      dat += slot_bytes(recs[i].fields);
      idx[static_cast<std::size_t>(recs[i].number - 1)] = static_cast<int>(i) + 2;
      auto it = recs[i].fields.find(1);
      if (it != recs[i].fields.end() && !it->second.empty()) letters[it->second[0]].push_back(recs[i].number);
    }
    write_file("AIRCRAFT.DAT", dat);
    write_file("RECORD.IDX", index_bytes(idx));
    for (char c = 'A'; c <= 'Z'; ++c) {
      std::vector<int> list{1 + static_cast<int>(letters[c].size())};
      list.insert(list.end(), letters[c].begin(), letters[c].end());
      write_file(std::string(1, c) + ".IDX", index_bytes(list));
    }
  }

  // Every file of the directory with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (!test_support::is_lock_file(e.path().filename().string()))
        out[e.path().filename().string()] = bytes_of(e.path());
    return out;
  }

  std::string cells(int row, int column, int n) const { return console::cells_text(con, row, column, n); }
  std::string dump() const { return console::screen_dump(con); }
  int tones_of(int hz) const {
    int n = 0;
    for (const auto& t : backend.tones) n += t.first == hz;
    return n;
  }
};

inline std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}
inline std::string padded(std::string s, int width) {
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

}  // namespace editor_test
