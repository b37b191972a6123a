// Figures of a data base on a network share: for each user action on 9,998 records, the file-system
// calls it makes on the share (the working folder with PARM.OVL and VLR\AIRCRAFT\ in it) by kind, and
// its time when each of those calls costs a round trip of 0.3 ms, beside export (the fewest calls
// that read every record) and a plain read of every data file, measured in the same run.
//
// The round trip is added by a HostIo wrapper (tests/support/share_io.h) around the file services of
// this process, which run each action as the program runs it (the full-screen ones on the headless
// console, whose pauses and tones cost nothing): every file operation of the program goes through
// HostIo, so the wrapper sees each call a share's client sends to its server (open, read, write,
// flush, stat, lock, rename, close), and nothing else - the terminal's reads and writes are no calls
// on the share, and a tracer would slow every one of those too.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "console/files/host_files.h"
#include "console/screen/headless.h"
#include "editor/editor.h"
#include "goal.h"
#include "reports/reports.h"
#include "shell/shell.h"
#include "store/store.h"
#include "support/fleet.h"
#include "support/share_io.h"
#include "ui/context.h"

namespace fs = std::filesystem;

namespace {

using test_support::CallCounts;

constexpr auto round_trip = std::chrono::microseconds(300);

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

struct Figure {
  CallCounts calls;
  std::vector<std::string> made;  // each call of the counted run
  double ms = 0;                  // median, with the round trip
};

class Bench {
 public:
  Bench(test_support::ShareIo& share, int runs) : share_(share), runs_(runs) {}

  // The action's calls (one run without the round trip), then its median time with it. prepare runs
  // before each run, uncounted and untimed.
  Figure measure(
      const std::function<void()>& action, const std::function<void()>& prepare = [] {}) {
    Figure f;
    share_.set_round_trip(std::chrono::microseconds(0));
    prepare();
    const CallCounts before = share_.counts;
    share_.log = &f.made;
    action();
    share_.log = nullptr;
    f.calls = share_.counts - before;
    std::vector<double> ms;
    for (int i = 0; i < runs_; ++i) {
      share_.set_round_trip(std::chrono::microseconds(0));
      prepare();
      share_.set_round_trip(round_trip);
      const auto t0 = std::chrono::steady_clock::now();
      action();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    share_.set_round_trip(std::chrono::microseconds(0));
    std::sort(ms.begin(), ms.end());
    f.ms = ms[ms.size() / 2];
    return f;
  }

 private:
  test_support::ShareIo& share_;
  int runs_;
};

void print(const char* what, const Figure& f, const std::string& goal = "") {
  const CallCounts& c = f.calls;
  std::printf(
      "%-46s %6ld calls (%ld open %ld close %ld read %ld write %ld flush %ld lock %ld rename %ld stat %ld "
      "other) "
      "%9.1f ms  %s\n",
      what, c.total(), c.opens, c.closes, c.reads, c.writes, c.flushes, c.locks, c.renames, c.looks, c.others,
      f.ms, goal.c_str());
  // VELAIR_SHARE_CALLS=1 lists each call too.
  if (std::getenv("VELAIR_SHARE_CALLS") == nullptr) return;
  for (std::size_t i = 0; i < f.made.size(); ++i) std::printf("    %3zu %s\n", i + 1, f.made[i].c_str());
}

std::string calls_goal(const Figure& f, long most, const std::string& text) {
  return bench::goal(text, f.calls.total() <= most);
}

// A headless console with the function keys the program assigns, in the working folder's data base.
struct Screen {
  console::HeadlessConsole hc;
  ui::Context ctx{hc.con, {}, {}, {}};
  store::Store st;
  editor::EditorState es;
  reports::ReportState rs;
  Screen() {
    for (int n = 1; n <= 9; ++n)
      console::set_function_key(hc.con, n, std::string(1, static_cast<char>(200 + n)));
    hc.con.listing_rate = 0;
  }
};

// A report on the screen to its statistics window: the answer typed, no key between the records.
void report(void (*run)(ui::Context&, store::Store&, reports::ReportState&), const std::string& answer,
            long expected) {
  Screen s;
  s.hc.backend.type(answer);
  s.hc.backend.pause(1);
  s.hc.backend.type(" ");
  run(s.ctx, s.st, s.rs);
  // The statistics window stands on the screen.
  const std::string matched =
      "Matched Records = " + console::number_text(static_cast<int16_t>(expected)) + " ";
  if (console::cells_text(s.hc.con, 12, 27, static_cast<int>(matched.size())) != matched)
    fail("the report did not match " + std::to_string(expected) + "\n" + console::screen_dump(s.hc.con));
}

// The main menu has been drawn.
struct MenuWatch : console::HeadlessBackend {
  std::function<void()> at_menu;
  void present(const console::Screen& screen) override {
    HeadlessBackend::present(screen);
    std::string row;
    for (int col = 1; col <= console::screen_cols; ++col) row += static_cast<char>(screen.at(16, col).ch);
    if (at_menu && row.find("EXIT TO DOS") != std::string::npos) std::exchange(at_menu, nullptr)();
  }
};

}  // namespace

int main() {
  constexpr int runs = 3;
  std::string root = (fs::temp_directory_path() / "share_figures_XXXXXX").string();
  if (!mkdtemp(root.data())) fail("mkdtemp failed");
  const std::string work = root + "/share", local = root + "/local/";
  const std::string dir = work + "/VLR/AIRCRAFT/", empty = work + "/EMPTY/";
  fs::create_directories(dir);
  fs::create_directories(empty);
  fs::create_directories(local);
  const test_support::Fleet fleet = test_support::write_fleet(dir);
  test_support::put_file(
      work + "/PARM.OVL",
      "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
      "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n");
  long pipers = 0, twins = 0, under_p = 0;
  for (int n = 2; n <= 9999; ++n) {
    const store::AircraftRecord& r = fleet.records[static_cast<std::size_t>(n)];
    pipers += r[store::Field::manufacturer].rfind("PIPER ", 0) == 0;
    twins += r[store::Field::engines][0] == '2';
    under_p += r[store::Field::aircraft][0] == 'P';
  }
  const fs::path started_in = fs::current_path();
  fs::current_path(work);  // drive C: is the working folder

  test_support::ShareIo share(console::host_io(), work);
  const console::ScopedHostIo scoped(share);
  Bench bench(share, runs);
  std::printf("a round trip of %.1f ms added to each file-system call on the share; %d runs, median\n",
              static_cast<double>(round_trip.count()) / 1000, runs);

  std::vector<std::string> data_files{"AIRCRAFT.DAT", "RECORD.IDX"};
  for (char c = 'A'; c <= 'Z'; ++c) data_files.push_back(std::string(1, c) + ".IDX");
  const Figure read_all = bench.measure([&] {
    for (const std::string& name : data_files)
      if (!console::read_host_file(dir + name)) fail("no " + name);
  });
  print("every data file read whole (cat)", read_all);

  std::string csv;
  const Figure exported = bench.measure([&] {
    std::ostringstream out, err;
    if (commands::run_export(dir, "csv", "", out, err) != 0) fail("export failed: " + err.str());
    csv = out.str();
  });
  print("export of 9,998 records", exported, "(the anchor)");
  const long twice_export = 2 * exported.calls.total();
  const std::string within_twice = "<= 2 x export, " + std::to_string(twice_export);

  const Figure listing =
      bench.measure([&] { report(reports::list_all_alphabetically, "", test_support::fleet_size); });
  print("full-screen listing, alphabetical", listing,
        bench::goal("<= 300 calls and < 500 ms", listing.calls.total() <= 300 && listing.ms < 500));
  const Figure by_maker = bench.measure([&] { report(reports::search_manufacturer, "PIPER\r", pipers); });
  print("search by manufacturer (PIPER)", by_maker, calls_goal(by_maker, twice_export, within_twice));
  const Figure by_engines = bench.measure([&] { report(reports::search_engine_class, "2\r", twins); });
  print("search by engines (2)", by_engines, calls_goal(by_engines, twice_export, within_twice));

  const auto lookup = [&](const char* answer, bool listed) {
    Screen s;
    const editor::LookupResult r = editor::find_record(s.ctx, s.st, s.es, answer, 17, 8);
    if (s.es.match_list_showing != listed || (!listed && r.record_number == 0))
      fail(std::string("lookup of ") + answer);
  };
  const Figure by_name = bench.measure([&] { lookup("P", true); });
  const std::string by_name_text =
      "name lookup with its match list (" + std::to_string(under_p) + " under P)";
  print(by_name_text.c_str(), by_name, calls_goal(by_name, twice_export, within_twice));
  const Figure by_number = bench.measure([&] { lookup("5000", false); });
  print("lookup by number", by_number, calls_goal(by_number, twice_export, within_twice));

  // The form's saves, delete and add, each after its record was loaded; the data base is put back
  // after each run.
  const auto restore = [&] { test_support::write_fleet(dir); };
  Screen form;
  const auto loaded = [&](int n) {
    restore();
    if (!store::load_record(console::Directory(dir), form.st, n)) fail("no record to load");
  };
  const Figure saved = bench.measure(
      [&] {
        form.st.record[store::Field::user_notes] = "SAVED";
        if (!editor::save_record(form.ctx, form.st, form.es, 5000, false)) fail("save refused");
      },
      [&] { loaded(5000); });
  print("save (in place)", saved, calls_goal(saved, 40, "<= 40"));
  const Figure renamed = bench.measure(
      [&] {
        const char first = form.st.record[store::Field::aircraft][0];
        form.st.record[store::Field::aircraft][0] = first == 'Z' ? 'A' : static_cast<char>(first + 1);
        if (!editor::save_record(form.ctx, form.st, form.es, 5000, false)) fail("save refused");
      },
      [&] { loaded(5000); });
  print("save that renames to another letter", renamed, calls_goal(renamed, 40, "<= 40"));
  const Figure deleted = bench.measure(
      [&] {
        if (store::delete_record(console::Directory(dir), form.st, 5001) != store::DeleteOutcome::deleted)
          fail("delete refused");
      },
      [&] { loaded(5001); });
  print("delete", deleted, calls_goal(deleted, 40, "<= 40"));
  const Figure added = bench.measure(
      [&] {
        if (!editor::save_record(form.ctx, form.st, form.es, 5001, true)) fail("add refused");
      },
      [&] {
        loaded(5001);
        store::delete_record(console::Directory(dir), form.st, 5001);
      });
  print("add", added, calls_goal(added, 40, "<= 40"));
  restore();

  const Figure checked = bench.measure([&] {
    std::ostringstream out, err;
    if (commands::run_check(dir, out, err) != 0) fail("check failed: " + out.str() + err.str());
  });
  print("check", checked, calls_goal(checked, twice_export, within_twice));

  test_support::put_file(local + "rows.csv", csv);
  const Figure imported = bench.measure(
      [&] {
        std::ostringstream out, err;
        if (commands::run_import(empty, "csv", local + "rows.csv", out, err) != 0)
          fail("import failed: " + err.str());
      },
      [&] {
        fs::remove_all(empty);
        fs::create_directories(empty);
        std::ostringstream out, err;
        if (commands::run_install(empty, false, true, out, err) != 0) fail("install failed: " + err.str());
      });
  print("import of 9,998 rows into an empty data base", imported,
        calls_goal(imported, twice_export, within_twice));

  // The program from its start to the main menu: PARM.OVL read, the title shown and left.
  Figure to_menu;
  std::vector<double> menu_ms;
  for (int i = 0; i <= runs; ++i) {
    share.set_round_trip(i == 0 ? std::chrono::microseconds(0) : round_trip);
    MenuWatch watch;
    console::MemoryPrinter printer;
    console::Console con;
    con.backend = &watch;
    con.printer = &printer;
    const CallCounts before = share.counts;
    const auto t0 = std::chrono::steady_clock::now();
    watch.at_menu = [&] {
      if (i == 0)
        to_menu.calls = share.counts - before;
      else
        menu_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    };
    watch.type(" 6");
    shell::start_up(con);
  }
  share.set_round_trip(std::chrono::microseconds(0));
  std::sort(menu_ms.begin(), menu_ms.end());
  to_menu.ms = menu_ms.at(menu_ms.size() / 2);
  print("start to the main menu", to_menu);

  fs::current_path(started_in);
  fs::remove_all(root);
  return 0;
}
