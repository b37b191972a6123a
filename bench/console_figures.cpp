// Figures of the terminal console:
// - CPU the real program uses while it waits for a key at the main menu for 10 s (goal: at most
//   0.5 % of one core), and the bytes it sends meanwhile (the menu's clock);
// - bytes the renderer sends to change one cell (goal: at most 32) and to repaint the whole screen,
//   for made-up screens and for the main menu as the shell draws it;
// - bytes the real program sends to repaint the whole menu after a stop (SIGCONT).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/screen/headless.h"
#include "console/screen/renderer.h"
#include "bench_support.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

using bench::fail;
using bench::parm;
using bench::ms_since;



using bench::cpu_time;
using bench::CpuTime;

void waiting_cpu_and_stop_repaint() {
  e2e::TempDir dir;
  fs::create_directories(dir.file("VLR/AIRCRAFT"));
  e2e::write_file(dir.file("PARM.OVL"), parm);
  e2e::Options o = e2e::in_dir(dir.path());
  o.job_control = true;
  e2e::Terminal t(o);
  if (!t.wait_for_text(16, "6  EXIT TO DOS", 30)) fail("no main menu", t);

  const double seconds = 10;
  const CpuTime before = cpu_time(t.pid());
  const std::size_t bytes_before = t.bytes_received();
  const auto t0 = std::chrono::steady_clock::now();
  t.wait_until([] { return false; }, seconds);  // pumps the output, so the program never blocks on it
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const CpuTime after = cpu_time(t.pid());
  const std::size_t bytes_waiting = t.bytes_received() - bytes_before;

  const double stat_pct = 100.0 * (after.stat_seconds - before.stat_seconds) / wall;
  std::printf("CPU while waiting for a key at the main menu, %.1f s:\n", wall);
  std::printf("  utime+stime (/proc/pid/stat): %.3f %% of one core   (goal <= 0.5 %%: %s)\n", stat_pct,
              bench::verdict(stat_pct <= 0.5));
  if (before.sched_seconds >= 0 && after.sched_seconds >= 0)
    std::printf("  scheduler run time (/proc/pid/schedstat): %.4f %% of one core\n",
                100.0 * (after.sched_seconds - before.sched_seconds) / wall);
  std::printf("  bytes sent meanwhile (the clock): %zu (%.1f per second)\n", bytes_waiting,
              static_cast<double>(bytes_waiting) / wall);

  // A stop and a continue: the whole menu is sent again on a fresh alternate screen.
  ::kill(t.pid(), SIGTSTP);
  if (!t.wait_until([&] { return !t.alt_screen(); })) fail("no stop", t);
  const std::size_t at_stop = t.bytes_received();
  ::kill(t.pid(), SIGCONT);
  if (!t.wait_until([&] {
        return t.alt_screen() && t.row(16).find("6  EXIT TO DOS") != std::string::npos &&
               t.row(20).find("\u2591") != std::string::npos;
      }))
    fail("no repaint", t);
  std::printf("Real program, whole menu repainted after SIGCONT: %zu bytes\n", t.bytes_received() - at_stop);
  t.send("6");
  if (!t.wait_exit()) fail("no exit", t);
}

// Notes every screen the shell presents.
class ScreenCapture : public console::HeadlessBackend {
 public:
  std::vector<console::Screen> screens;
  void present(const console::Screen& s) override {
    HeadlessBackend::present(s);
    screens.push_back(s);
  }
};

bool shows(const console::Screen& s, int row, std::string_view text) {
  std::string line;
  for (int c = 1; c <= console::screen_cols; ++c) line += static_cast<char>(s.at(row, c).ch);
  return line.find(text) != std::string::npos;
}

// The main menu as the shell draws it, on the headless console.
console::Screen main_menu_screen() {
  e2e::TempDir dir;
  const fs::path home = fs::current_path();
  fs::current_path(dir.path());
  fs::create_directories("VLR/AIRCRAFT");
  e2e::write_file("PARM.OVL", parm);
  ScreenCapture backend;
  console::MemoryPrinter printer;
  console::Console con;
  con.backend = &backend;
  con.printer = &printer;
  backend.pause(30);
  backend.type("6");
  shell::start_up(con);
  fs::current_path(home);
  for (auto it = backend.screens.rbegin(); it != backend.screens.rend(); ++it)
    if (shows(*it, 16, "6  EXIT TO DOS") && shows(*it, 1, "VELAIR MODULE")) return *it;
  std::fprintf(stderr, "the headless run never showed the main menu\n");
  std::exit(1);
}

std::size_t change_bytes(console::Screen s, int row, int col, console::Cell cell) {
  console::Renderer r;
  r.render(s);
  s.at(row, col) = cell;
  return r.render(s).size();
}

std::size_t repaint_bytes(const console::Screen& s) {
  console::Renderer r;
  return r.render(s).size();
}

void renderer_figures() {
  console::Screen blank;
  console::Screen menu = main_menu_screen();
  console::Screen worst;  // every cell another glyph and colour
  std::mt19937 rng(7);
  for (auto& c : worst.cells)
    c = console::Cell{static_cast<uint8_t>(128 + rng() % 128), static_cast<uint8_t>(rng() % 256)};
  console::Screen shown_cursor = menu;
  shown_cursor.cursor_visible = true;
  shown_cursor.cursor_row = 12;
  shown_cursor.cursor_col = 30;

  struct OneCell {
    const char* what;
    const console::Screen* screen;
    int row, col;
    console::Cell cell;
  };
  const OneCell cases[] = {
      {"a letter in the same colours (blank screen)", &blank, 12, 40, {'X', 0x07}},
      {"a letter in new colours (blank screen)", &blank, 12, 40, {'X', 0x1e}},
      {"a box glyph, new colours with blink, bottom-right cell", &blank, 25, 80, {219, 0xce}},
      {"a menu cell, cursor shown elsewhere", &shown_cursor, 14, 31, {'X', 0x1f}},
      {"a menu clock digit", &menu, 1, 11, {'7', menu.at(1, 11).attr}},
  };
  std::size_t worst_one = 0;
  std::printf("Renderer bytes to change one cell (goal <= 32):\n");
  for (const OneCell& c : cases) {
    const std::size_t n = change_bytes(*c.screen, c.row, c.col, c.cell);
    worst_one = std::max(worst_one, n);
    std::printf("  %-56s %3zu\n", c.what, n);
  }
  std::printf("  largest: %zu bytes (goal %s)\n", worst_one, bench::verdict(worst_one <= 32));
  std::printf("Renderer bytes to repaint the whole screen:\n");
  std::printf("  blank screen                                             %5zu\n", repaint_bytes(blank));
  std::printf("  the main menu                                            %5zu\n", repaint_bytes(menu));
  std::printf("  every cell another glyph and colour                      %5zu\n", repaint_bytes(worst));
}

}  // namespace

int main() {
  renderer_figures();
  waiting_cpu_and_stop_repaint();
  return 0;
}
