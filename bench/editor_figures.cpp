// Figures of the record editor:
// - the bytes the terminal renderer sends for one character typed into a field of the record form
//   (screen before the key against the screen after it, the field editor running on the headless
//   console);
// - the time from one typed character to its glyph on the screen, through a pseudo-terminal read by
//   a terminal emulator, with the real program editing field 1 of a record.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/screen/headless.h"
#include "console/screen/renderer.h"
#include "bench_support.h"
#include "editor/editor.h"
#include "store/store.h"
#include "ui/context.h"

namespace fs = std::filesystem;

namespace {

using bench::fail;
using bench::parm;
using bench::ms_since;

std::string int16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string slot(const std::string& name) {
  std::string s = name;
  s.resize(store::record_length, ' ');
  return s;
}

// One record, number 2, named CESSNA 172.
void write_data_base(const fs::path& dir) {
  fs::create_directories(dir);
  put(dir / "AIRCRAFT.DAT", slot("") + slot("CESSNA 172"));
  put(dir / "RECORD.IDX", int16(2) + int16(2));
  for (char c = 'A'; c <= 'Z'; ++c)
    put(dir / (std::string(1, c) + ".IDX"), c == 'C' ? int16(2) + int16(2) : int16(1));
}

// Notes the screen each time the program takes a key.
class ScreenAtKeys : public console::HeadlessBackend {
 public:
  const console::Console* con = nullptr;
  std::vector<console::Screen> screens;
  bool wait_input(std::deque<console::RawKey>& queue, double timeout_seconds) override {
    const std::size_t before = queue.size();
    const bool got = HeadlessBackend::wait_input(queue, timeout_seconds);
    if (queue.size() > before) screens.push_back(con->screen);
    return got;
  }
};

// Bytes rendered between the screen when key `typed` was taken and the screen when the next one was.
std::size_t typed_bytes(const std::vector<uint8_t>& moves, char ch) {
  ScreenAtKeys backend;
  console::MemoryPrinter printer;
  console::Console con;
  con.backend = &backend;
  con.printer = &printer;
  backend.con = &con;
  ui::Context ctx{con, {}, {}, {}};
  ctx.params.foreground = 15;
  ctx.params.background = 1;
  editor::EditorState es;
  editor::draw_record_form(ctx);
  store::AircraftRecord r;
  for (int i = 0; i < store::field_count; ++i) r.fields[i] = std::string(store::field_widths[i], ' ');
  r.fields[0] = "CESSNA 172          ";
  editor::show_record(ctx, 2, r);
  for (uint8_t scan : moves) {
    backend.pause(0.01);
    backend.extended(scan);
  }
  backend.pause(0.01);
  backend.key(static_cast<uint8_t>(ch));
  backend.pause(0.01);
  backend.key(13);
  const editor::FieldLayout& f = editor::field_layout(1);
  std::string initial;
  for (int col = f.column; col <= f.column + f.width; ++col)
    initial += static_cast<char>(console::read_cell(con, f.row, col));
  editor::edit_field(ctx, es, f.row, f.column, f.width, initial);

  const std::size_t typed = moves.size();  // index of the typed key among the keys taken
  console::Renderer renderer;
  renderer.render(backend.screens.at(typed));
  return renderer.render(backend.screens.at(typed + 1)).size();
}




// Key-to-screen times in ms for characters typed into field 1 of record 2.
std::vector<double> key_to_screen(int samples) {
  e2e::TempDir dir;
  write_data_base(fs::path(dir.path()) / "VLR" / "AIRCRAFT");
  e2e::write_file(dir.file("PARM.OVL"), parm);
  e2e::Terminal t(e2e::in_dir(dir.path()));
  if (!t.wait_for_text(16, "6  EXIT TO DOS")) fail("no main menu", t);
  t.send("1");
  if (!t.wait_for_text_at(1, 30, " WORK WITH  ")) fail("no record form", t);
  t.send(e2e::keys::f(1));
  if (!t.wait_for_text_at(20, 12, "Enter AIRCRAFT NAME")) fail("no prompt", t);
  t.send("2\r");
  if (!t.wait_for_text_at(1, 30, "    EDIT    ")) fail("no edit", t);
  if (!t.wait_until([&] { return t.cursor_row() == 4 && t.cursor_col() == 14; })) fail("field 1 not open", t);

  std::vector<double> times;
  int cell = 1;
  char ch = 'A';
  while (static_cast<int>(times.size()) < samples) {
    if (cell > 20) {
      // Back to the first cell; the next character starts the field again.
      t.send(e2e::keys::home);
      if (!t.wait_until([&] { return t.cursor_col() == 14; })) fail("home", t);
      cell = 1;
      ch = ch == 'Z' ? 'A' : static_cast<char>(ch + 1);
    }
    const std::string glyph(1, ch);
    const auto t0 = std::chrono::steady_clock::now();
    t.send(glyph);
    if (!t.wait_until([&] { return t.text(4, 13 + cell, 1) == glyph && t.cursor_col() == 14 + cell; }, 5))
      fail("typed character not shown", t);
    times.push_back(ms_since(t0));
    ++cell;
  }
  return times;
}

}  // namespace

int main() {
  const std::size_t first = typed_bytes({}, 'P');
  const std::size_t middle =
      typed_bytes({console::scan::right, console::scan::right, console::scan::right}, 'X');
  std::printf("%-62s %5zu bytes  %s\n", "one character typed over a field's cell", middle,
              bench::goal("<= 24", middle <= 24).c_str());
  std::printf("%-62s %5zu bytes  (the rest of the field is blanked)\n",
              "first character typed into a 20-cell field", first);

  std::vector<double> times = key_to_screen(300);
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2], p90 = times[times.size() * 9 / 10];
  std::printf("%-62s median %6.2f ms  p90 %6.2f ms  max %6.2f ms  %s\n",
              "key to screen, one typed character (pseudo-terminal)", median, p90, times.back(),
              bench::goal("median < 5 ms", median < 5).c_str());
  return 0;
}
