// Figures of the reports, on a data base of 9,998 aircraft spread over the 26 letters:
// - the alphabetical listing shown by the real program through a pseudo-terminal read by a terminal
//   emulator, beside `cat` of the same 9,998 screen rows through the same kind of pseudo-terminal;
// - the manufacturer search (every record loaded with its own opens of RECORD.IDX and AIRCRAFT.DAT)
//   and the alphabetical listing on the headless console, whose pauses and tones cost no time.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/headless.h"
#include "bench_support.h"
#include "reports/reports.h"
#include "store/store.h"
#include "ui/context.h"

namespace fs = std::filesystem;

namespace {

using bench::fail;
using bench::ms_since;

constexpr int aircraft_count = 9998;

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string int16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// Records 2..9999 with names from a fixed pseudo-random sequence; one in six is a PIPER. Gives the
// screen rows of all of them, in the order the letter indexes list them.
std::vector<std::string> write_data_base(const fs::path& dir) {
  static constexpr std::array<const char*, 6> makers{"CESSNA", "PIPER",     "BEECHCRAFT",
                                                     "MOONEY", "NORTHWIND", "GRUMMAN"};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  std::string idx = int16(aircraft_count + 1), dat(store::record_length, ' ');
  std::array<std::vector<int>, 26> letters;
  std::vector<store::AircraftRecord> records(10000);
  for (int n = 2; n <= 9999; ++n) {
    store::AircraftRecord& r = records[static_cast<std::size_t>(n)];
    const int letter = static_cast<int>(next() % 26);
    std::string name(1, static_cast<char>('A' + letter));
    const int length = 3 + static_cast<int>(next() % 16);
    for (int k = 0; k < length; ++k) name += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "[next() % 37];
    r.fields[0] = name;
    r.fields[1] = std::to_string(1 + next() % 4);
    r.fields[4] = std::to_string(100 + next() % 9000);
    r.fields[5] = std::to_string(next() % 2000);
    r.fields[6] = makers[next() % makers.size()];
    r.fields[7] = std::to_string(1940 + next() % 50);
    r.fields[14] = std::to_string(8000 + next() % 20000);
    std::string slot;
    for (int k = 0; k < store::field_count; ++k) {
      std::string f = r.fields[static_cast<std::size_t>(k)];
      f.resize(static_cast<std::size_t>(store::field_widths[static_cast<std::size_t>(k)]), ' ');
      r.fields[static_cast<std::size_t>(k)] = f;
      slot += f;
    }
    dat += slot;
    idx += int16(n);  // record n in slot n
    letters[static_cast<std::size_t>(letter)].push_back(n);
  }
  put(dir / "RECORD.IDX", idx);
  put(dir / "AIRCRAFT.DAT", dat);
  std::vector<std::string> rows;
  for (int letter = 0; letter < 26; ++letter) {
    const std::vector<int>& numbers = letters[static_cast<std::size_t>(letter)];
    std::string bytes = int16(1 + static_cast<int>(numbers.size()));
    for (int n : numbers) {
      bytes += int16(n);
      rows.push_back(reports::screen_row_text(static_cast<int16_t>(n), records[static_cast<std::size_t>(n)]));
    }
    put(dir / (std::string(1, static_cast<char>('A' + letter)) + ".IDX"), bytes);
  }
  return rows;
}

struct Figure {
  double median_ms, min_ms;
};

Figure summary(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front()};
}


void print(const char* what, Figure f, const std::string& goal) {
  std::printf("%-62s median %8.1f ms  min %8.1f ms  %s\n", what, f.median_ms, f.min_ms, goal.c_str());
}


// One headless report: the console's waits cost nothing, so the time is the report's own work. The
// data base is found as the program finds it by default, through "C:\VLR\AIRCRAFT\" from the
// working directory.
double headless_report(int function_key) {
  console::HeadlessConsole hc;
  for (int n = 1; n <= 9; ++n)
    console::set_function_key(hc.con, n, std::string(1, static_cast<char>(200 + n)));
  ui::Context ctx{hc.con, {}, {}, {}};
  store::Store st;
  reports::ReportState rs;
  if (function_key == 2) hc.backend.type("PIPER\r");
  hc.backend.pause(1);   // no key between records
  hc.backend.type(" ");  // the statistics window
  const auto t0 = std::chrono::steady_clock::now();
  if (function_key == 2)
    reports::search_manufacturer(ctx, st, rs);
  else
    reports::list_all_alphabetically(ctx, st, rs);
  return ms_since(t0);
}

}  // namespace

int main() {
  e2e::TempDir work;
  const fs::path data = fs::path(work.path()) / "VLR" / "AIRCRAFT";
  fs::create_directories(data);
  const std::vector<std::string> rows = write_data_base(data);
  put(fs::path(work.path()) / "PARM.OVL",
      "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
      "\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n");

  constexpr int runs = 5;
  std::vector<double> search_ms, listing_ms;
  const fs::path started_in = fs::current_path();
  fs::current_path(work.path());
  for (int i = 0; i < runs; ++i) {
    search_ms.push_back(headless_report(2));
    listing_ms.push_back(headless_report(1));
  }
  fs::current_path(started_in);
  print("manufacturer search, 9,998 records, headless", summary(search_ms), "goal < 300 ms");
  print("alphabetical listing, 9,998 records, headless", summary(listing_ms), "");

  // cat of the same rows, through a pseudo-terminal into the emulator, until the last row is shown.
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  put(fs::path(work.path()) / "rows.txt", text);
  const std::string script = work.file("cat_rows.sh");
  put(script, "#!/bin/sh\nexec cat rows.txt\n");
  ::chmod(script.c_str(), 0755);
  std::vector<double> cat_ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    e2e::Options o;
    o.cwd = work.path();
    o.program = script;
    e2e::Terminal t(o);
    if (!t.wait_exit(60)) fail("cat did not end", t);
    cat_ms.push_back(ms_since(t0));
    if (t.row(24).find(rows.back()) == std::string::npos) fail("cat: the last row is not on the screen", t);
  }
  const Figure cat = summary(cat_ms);

  // The program: title, main menu, report choice, then F1 until the statistics window shows.
  e2e::Options o;
  o.cwd = work.path();
  e2e::Terminal t(o);
  if (!t.wait_for_text("VELAIR", 20)) fail("no title screen", t);
  t.send(" ");
  if (!t.wait_for_text("SEARCH RECORDS", 20)) fail("no main menu", t);
  t.send("2");
  if (!t.wait_for_text("MAIN MENU", 20)) fail("no report choice", t);
  t.send("1");
  std::vector<double> pty_ms;
  std::size_t listing_bytes = 0;
  for (int i = 0; i < runs; ++i) {
    if (!t.wait_for_text(20, "F1 = LIST ALPHABETICALLY", 20)) fail("no search screen", t);
    const std::size_t bytes_before = t.bytes_received();
    const auto t0 = std::chrono::steady_clock::now();
    t.send(e2e::keys::f(1));
    if (!t.wait_for_text(16, "Any Key to Continue", 120)) fail("the listing did not end", t);
    pty_ms.push_back(ms_since(t0));
    listing_bytes = t.bytes_received() - bytes_before;
    if (t.row(12).find("Matched Records =  9998") == std::string::npos) fail("wrong count", t);
    t.send(" ");
  }
  t.send(e2e::keys::escape);
  const Figure listing = summary(pty_ms);

  print("cat of the 9,998 rows through a pseudo-terminal", cat, std::to_string(text.size()) + " bytes");
  char goal[96];
  std::snprintf(goal, sizeof goal, "goal <= 2 x cat (%.2f x)", listing.median_ms / cat.median_ms);
  print("alphabetical listing, 9,998 records, through a pseudo-terminal", listing, goal);
  std::printf("  the listing sent %zu bytes to the terminal; the headless listing alone took %.1f ms\n",
              listing_bytes, summary(listing_ms).median_ms);
  return 0;
}
