// Figures of the reports, on a data base of 9,998 aircraft spread over the 26 letters:
// - the alphabetical listing shown by the real program in tmux, as a user attached to it sees it, beside
//   `cat` of the same 9,998 screen rows in the same tmux; and both again through a pseudo-terminal read
//   by the terminal emulator of the end-to-end tests, without tmux;
// - the real program's system calls on the data files during that listing, counted with strace, and
//   the listing's time with 0.3 ms added to each of them by strace;
// - the manufacturer search and the alphabetical listing on the headless console, whose pauses and
//   tones cost no time;
// - the alphabetical listing printed through a private print scheduler: headless, and by the real
//   program after SHEET PAPER, until its print job is handed over; beside the same printed into
//   LPT1.PRN.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "console/printer/printer_file.h"
#include "console/printer/spooler.h"
#include "console/screen/headless.h"
#include "private_spooler.h"
#include "reports/reports.h"
#include "store/store.h"
#include "support/fleet.h"
#include "ui/context.h"

namespace fs = std::filesystem;

namespace {

using bench::fail;
using bench::ms_since;

constexpr int aircraft_count = test_support::fleet_size;

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The 9,998 records (one in six is a PIPER), and the screen rows of all of them in the order the
// letter indexes list them.
std::vector<std::string> write_data_base(const fs::path& dir) {
  const test_support::Fleet fleet = test_support::write_fleet(dir.string() + "/");
  std::vector<std::string> rows;
  for (const std::vector<int>& numbers : fleet.letters)
    for (int n : numbers)
      rows.push_back(reports::screen_row_text(static_cast<int16_t>(n), fleet.records[static_cast<std::size_t>(n)]));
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
// With a printer, the report is printed too, as after SHEET PAPER.
double headless_report(int function_key, console::Printer* printer = nullptr) {
  console::HeadlessConsole hc;
  if (printer != nullptr) hc.con.printer = printer;
  for (int n = 1; n <= 9; ++n)
    console::set_function_key(hc.con, n, std::string(1, static_cast<char>(200 + n)));
  ui::Context ctx{hc.con, {}, {}, {}};
  store::Store st;
  reports::ReportState rs;
  if (printer != nullptr) {
    rs.printer_on = true;
    rs.closing_block_due = true;
  }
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

// The statistics window has begun to open over the list area (its border glyphs in rows 9..15): the
// listing itself is over. The window then grows in timed steps before "Any Key to Continue" shows.
bool statistics_window_started(const e2e::Terminal& t) {
  static const char* const borders[] = {"─", "│", "┌", "┐", "└", "┘"};
  for (int r = 9; r <= 15; ++r) {
    const std::string cells = t.text(r, 20, 41);
    for (const char* b : borders)
      if (cells.find(b) != std::string::npos) return true;
  }
  return false;
}

struct ListingRun {
  Figure to_window, to_any_key;
  double cpu_ms = -1;  // the program's CPU time from F1 to "Any Key to Continue", median
  std::size_t bytes = 0;
};

// The real program, already on the search screen of terminal t: F1 until the statistics window
// shows, `runs` times.
ListingRun time_listing(e2e::Terminal& t, int runs, pid_t program) {
  std::vector<double> window_ms, any_key_ms, cpu_ms;
  ListingRun out;
  for (int i = 0; i < runs; ++i) {
    if (!t.wait_for_text(20, "F1 = LIST ALPHABETICALLY", 20)) fail("no search screen", t);
    const std::size_t bytes_before = t.bytes_received();
    const bench::CpuTime c0 = bench::cpu_time(program);
    const auto t0 = std::chrono::steady_clock::now();
    t.send(e2e::keys::f(1));
    if (!t.wait_until([&] { return statistics_window_started(t); }, 120)) fail("the listing did not end", t);
    window_ms.push_back(ms_since(t0));
    if (!t.wait_for_text(16, "Any Key to Continue", 20)) fail("no statistics window", t);
    any_key_ms.push_back(ms_since(t0));
    cpu_ms.push_back((bench::cpu_time(program).sched_seconds - c0.sched_seconds) * 1000);
    out.bytes = t.bytes_received() - bytes_before;
    if (t.row(12).find("Matched Records =  9998") == std::string::npos) fail("wrong count", t);
    t.send(" ");
  }
  out.to_window = summary(window_ms);
  out.to_any_key = summary(any_key_ms);
  out.cpu_ms = summary(cpu_ms).median_ms;
  return out;
}

// choice "1" screen only, "2" sheet paper.
void to_search_screen(e2e::Terminal& t, const char* choice = "1") {
  if (!t.wait_for_text("VELAIR", 20)) fail("no title screen", t);
  t.send(" ");
  if (!t.wait_for_text("SEARCH RECORDS", 20)) fail("no main menu", t);
  t.send("2");
  if (!t.wait_for_text("MAIN MENU", 20)) fail("no report choice", t);
  t.send(choice);
}

// The real program printing the alphabetical listing after SHEET PAPER, `runs` times: F1 until the
// statistics window starts, by when the report's paper has been handed over (the closing block is
// printed, then the job ends, before the window draws).
Figure time_printed_listing(const std::string& dir, const std::vector<std::string>& env, int runs,
                            const std::function<void()>& after_each) {
  std::vector<double> ms;
  e2e::Options o;
  o.cwd = dir;
  o.env = env;
  e2e::Terminal t(o);
  for (int i = 0; i < runs; ++i) {
    if (i == 0) {
      to_search_screen(t, "2");
    } else {
      t.send(e2e::keys::escape);
      if (!t.wait_for_text("EXIT TO DOS", 20)) fail("printed: no main menu", t);
      t.send("2");
      if (!t.wait_for_text("MAIN MENU", 20)) fail("printed: no report choice", t);
      t.send("2");
    }
    if (!t.wait_for_text_at(2, 76, "ON ", 20)) fail("printed: the printer is not on", t);
    if (!t.wait_for_text(20, "F1 = LIST ALPHABETICALLY", 20)) fail("printed: no search screen", t);
    const auto t0 = std::chrono::steady_clock::now();
    t.send(e2e::keys::f(1));
    if (!t.wait_until([&] { return statistics_window_started(t); }, 120)) fail("printed: no end", t);
    ms.push_back(ms_since(t0));
    if (!t.wait_for_text(16, "Any Key to Continue", 20)) fail("printed: no statistics window", t);
    after_each();
    t.send(" ");
  }
  return summary(ms);
}

// The printed listing through the tests' own print scheduler, and the same into LPT1.PRN.
void printed_figures(const e2e::TempDir& work, int runs) {
  std::unique_ptr<test_spooler::PrivateSpooler> spooler;
  try {
    spooler = std::make_unique<test_spooler::PrivateSpooler>();
    spooler->add_text_queue("paper");
    spooler->set_default("paper");
  } catch (const std::exception& e) {
    std::printf("no print scheduler, the printed figures are left out: %s\n", e.what());
    return;
  }
  const fs::path started_in = fs::current_path();
  fs::current_path(work.path());
  std::vector<double> spooled_ms, file_ms;
  std::size_t job_bytes = 0;
  for (int i = 0; i < runs; ++i) {
    console::SpoolerPrinter printer("paper", spooler->server());
    spooled_ms.push_back(headless_report(1, &printer));
    if (!spooler->wait_until_done(120)) std::printf("the scheduler did not finish the job\n");
    job_bytes = spooler->job_document(printer.last_job()).size();
    console::FilePrinter file(work.file("printed.prn"));
    file_ms.push_back(headless_report(1, &file));
    fs::remove(work.file("printed.prn"));
  }
  fs::current_path(started_in);
  print("listing printed through the spooler, headless, to the job handed over", summary(spooled_ms),
        std::to_string(job_bytes) + " bytes in the job");
  print("listing printed into a file, headless", summary(file_ms), "");

  const std::size_t jobs_before = spooler->jobs().size();
  std::size_t jobs_seen = 0;
  const Figure spooled = time_printed_listing(work.path(), {spooler->environment()}, runs, [&] {
    if (!spooler->wait_until_done(120)) std::printf("the scheduler did not finish the job\n");
    jobs_seen = spooler->jobs().size() - jobs_before;
  });
  print("listing printed through the spooler, F1 to the statistics window", spooled,
        std::to_string(jobs_seen) + " jobs handed over");
  put(fs::path(work.path()) / "LPT1.PRN", "");
  const Figure filed = time_printed_listing(work.path(), {spooler->environment()}, runs,
                                            [&] { put(fs::path(work.path()) / "LPT1.PRN", ""); });
  fs::remove(fs::path(work.path()) / "LPT1.PRN");
  print("listing printed into LPT1.PRN, F1 to the statistics window", filed, "");
}

void write_script(const std::string& path, const std::string& text) {
  put(path, "#!/bin/sh\n" + text + "\n");
  ::chmod(path.c_str(), 0755);
}

// A tmux server of its own (its socket in the work directory, no configuration read), without a
// status line, so that a window is the whole 80 x 25 of the client.
class Tmux {
 public:
  explicit Tmux(std::string dir) : dir_(std::move(dir)), socket_(dir_ + "/tmux.sock") {}
  ~Tmux() { run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool available() const { return std::system("tmux -V > /dev/null 2>&1") == 0; }
  void new_session(const std::string& name, const std::string& command) {
    run("-f /dev/null new-session -d -s " + name + " -x 80 -y 25 -c '" + dir_ + "' '" + command +
        "' \\; set -g status off \\; set -g escape-time 10");
  }
  void kill_session(const std::string& name) { run("kill-session -t " + name); }
  // A client attached to the session, in the end-to-end tests' terminal emulator.
  std::unique_ptr<e2e::Terminal> attach(const std::string& name) {
    const std::string script = dir_ + "/attach_" + name + ".sh";
    write_script(script, "exec tmux -S '" + socket_ + "' attach -t " + name);
    e2e::Options o;
    o.cwd = dir_;
    o.program = script;
    return std::make_unique<e2e::Terminal>(o);
  }
  // The process the session's only pane runs.
  pid_t pane_pid(const std::string& name) {
    const std::string out = dir_ + "/pane_pid";
    run("display-message -p -t " + name + " '#{pane_pid}' > '" + out + "'");
    const auto text = e2e::read_file(out);
    return text ? static_cast<pid_t>(std::atoi(text->c_str())) : -1;
  }

 private:
  void run(const std::string& args) {
    const std::string command = "tmux -S '" + socket_ + "' " + args;
    if (std::system(command.c_str()) != 0 && args != "kill-server")
      std::fprintf(stderr, "failed: %s\n", command.c_str());
  }
  std::string dir_, socket_;
};

// cat of the rows in a fresh session of the server, seen through an attached client: from the key
// that starts it until the last row stands on the client's screen.
Figure time_cat_in_tmux(Tmux& tmux, const std::string& cat_script, const std::string& last_row, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const std::string name = "cat" + std::to_string(i);
    tmux.new_session(name, cat_script);
    std::unique_ptr<e2e::Terminal> t = tmux.attach(name);
    if (!t->wait_for_text(1, "READY", 20)) fail("cat: no shell in tmux", *t);
    const auto t0 = std::chrono::steady_clock::now();
    t->send("\r");
    if (!t->wait_for_text(24, last_row, 60)) fail("cat: the last row did not show in tmux", *t);
    ms.push_back(ms_since(t0));
    t.reset();
    tmux.kill_session(name);
  }
  return summary(ms);
}

// The real program under strace in a session that starts it, runs the alphabetical listing once
// and leaves: the system calls on the data files (AIRCRAFT.DAT, RECORD.IDX, A.IDX .. Z.IDX; strace
// -P follows each by the name the program opens it with and by its descriptors), and the listing's
// time from F1 to its statistics window when each of those calls is held back by delay_us (strace's
// fault injection, as a share's round trip would hold it back).
struct TracedListing {
  long calls = -1;  // -1: no strace
  double ms = 0;
};

TracedListing traced_listing(const std::string& dir, int delay_us) {
  TracedListing out;
  if (std::system("strace -V > /dev/null 2>&1") != 0) return out;
  const std::string trace = dir + "/calls.trace";
  std::string paths;
  std::vector<std::string> names{"AIRCRAFT.DAT", "RECORD.IDX"};
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string(1, c) + ".IDX");
  for (const std::string& name : names)
    paths += " -P 'VLR/AIRCRAFT/" + name + "' -P '" + dir + "/VLR/AIRCRAFT/" + name + "'";
  const std::string inject = delay_us > 0 ? " -e inject=all:delay_exit=" + std::to_string(delay_us) : "";
  const std::string script = dir + "/traced.sh";
  write_script(script, "exec strace -f -qq -c -o '" + trace + "'" + paths + inject + " '" + VELAIR_PROGRAM +
                           "' 2> '" + dir + "/traced.err'");
  {
    e2e::Options o;
    o.cwd = dir;
    o.program = script;
    e2e::Terminal t(o);
    to_search_screen(t);
    if (!t.wait_for_text(20, "F1 = LIST ALPHABETICALLY", 20)) fail("traced: no search screen", t);
    const auto t0 = std::chrono::steady_clock::now();
    t.send(e2e::keys::f(1));
    if (!t.wait_until([&] { return statistics_window_started(t); }, 300)) fail("traced: the listing did not end", t);
    out.ms = ms_since(t0);
    if (!t.wait_for_text(16, "Any Key to Continue", 120)) fail("traced: no statistics window", t);
    t.send(" ");
    if (!t.wait_for_text(20, "F1 = LIST ALPHABETICALLY", 20)) fail("traced: no search screen after", t);
    t.send(e2e::keys::escape);
    if (!t.wait_for_text("EXIT TO DOS", 20)) fail("traced: no main menu", t);
    t.send("6");
    if (!t.wait_exit(20)) fail("traced: the program did not end", t);
  }
  // The summary's last line: "100.00  seconds  usecs/call  calls  [errors]  total".
  const auto text = e2e::read_file(trace);
  if (!text) return out;
  const std::size_t at = text->rfind("total");
  const std::size_t line = text->rfind('\n', at);
  std::istringstream fields(text->substr(line == std::string::npos ? 0 : line + 1));
  std::string percent, seconds, per_call;
  fields >> percent >> seconds >> per_call >> out.calls;
  return out;
}

std::string ratio_text(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f x cat", ratio);
  return text;
}

}  // namespace

int main() {
  // The listings run as fast as they go, in tmux too (its sessions take the environment from here).
  ::setenv("VELAIR_LIST_RATE", "0", 1);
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
  const Figure search = summary(search_ms);
  print("manufacturer search, 9,998 records, headless", search,
        bench::goal("<= 20 ms", search.median_ms <= 20));
  print("alphabetical listing, 9,998 records, headless", summary(listing_ms), "");

  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  put(fs::path(work.path()) / "rows.txt", text);

  // Through tmux: the program in one session, cat in others, each seen by a client attached in the
  // end-to-end tests' terminal emulator, as a user in a terminal sees it.
  Tmux tmux(work.path());
  if (tmux.available()) {
    const std::string cat_script = work.file("cat_in_tmux.sh");
    write_script(cat_script, "printf READY; read answer; cat rows.txt; exec sleep 3600");
    const Figure cat = time_cat_in_tmux(tmux, cat_script, rows.back(), runs);
    tmux.new_session("velair", VELAIR_PROGRAM);
    std::unique_ptr<e2e::Terminal> t = tmux.attach("velair");
    to_search_screen(*t);
    const ListingRun listing = time_listing(*t, runs, tmux.pane_pid("velair"));
    t->send(e2e::keys::escape);
    print("cat of the 9,998 rows in tmux", cat, std::to_string(text.size()) + " bytes");
    const double ratio = listing.to_window.median_ms / cat.median_ms;
    print("listing in tmux, F1 to the statistics window", listing.to_window,
          ratio_text(ratio) + " " + bench::goal("<= 0.5", ratio <= 0.5));
    print("  on to \"Any Key to Continue\" (the window grows in steps)", listing.to_any_key,
          ratio_text(listing.to_any_key.median_ms / cat.median_ms));
  } else {
    std::printf("tmux not found: the figures through tmux are left out\n");
  }

  // cat of the same rows, through a pseudo-terminal into the emulator, until the last row is shown.
  const std::string script = work.file("cat_rows.sh");
  write_script(script, "exec cat rows.txt");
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
  to_search_screen(t);
  const ListingRun listing = time_listing(t, runs, t.pid());
  t.send(e2e::keys::escape);

  print("cat of the 9,998 rows through a pseudo-terminal", cat, std::to_string(text.size()) + " bytes");
  print("listing through a pseudo-terminal, F1 to the statistics window", listing.to_window,
        ratio_text(listing.to_window.median_ms / cat.median_ms));
  print("  on to \"Any Key to Continue\"", listing.to_any_key,
        ratio_text(listing.to_any_key.median_ms / cat.median_ms));
  std::printf(
      "  the listing sent %zu bytes to the terminal and took %.1f ms of the program's CPU; the "
      "headless listing alone took %.1f ms\n",
      listing.bytes, listing.cpu_ms, summary(listing_ms).median_ms);

  printed_figures(work, runs);

  const TracedListing counted = traced_listing(work.path(), 0);
  if (counted.calls < 0) {
    std::printf("strace not found: the calls on the data files are not counted\n");
  } else {
    std::printf("the program's calls on the data files in a session running the alphabetical listing once "
                "(strace): %ld  %s\n",
                counted.calls, bench::goal("<= 300", counted.calls <= 300).c_str());
    const TracedListing delayed = traced_listing(work.path(), 300);
    std::printf("the listing with 0.3 ms added to each of those calls (strace's injection), F1 to the statistics "
                "window: %.1f ms, %.1f ms without  %s\n",
                delayed.ms, counted.ms, bench::goal("< 500 ms", delayed.ms < 500).c_str());
  }
  return 0;
}
