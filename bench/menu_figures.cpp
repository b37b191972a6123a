// Figures of the main menu, with the real program in a pseudo-terminal read by a terminal emulator:
// - the CPU it uses while it waits 10 s for a key with its clock running;
// - the time from a cursor-down key to the highlight standing on the next entry.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::fail;
using bench::parm;
using bench::ms_since;



double cpu_seconds(pid_t pid) { return bench::cpu_time(pid).stat_seconds; }
double run_seconds(pid_t pid) { return bench::cpu_time(pid).sched_seconds; }

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  e2e::TempDir dir;
  std::filesystem::create_directories(dir.file("VLR/AIRCRAFT"));
  e2e::write_file(dir.file("PARM.OVL"), parm);
  e2e::Terminal t(e2e::in_dir(dir.path()));
  if (!t.wait_for_text(16, "6  EXIT TO DOS", 30)) fail("no main menu", t);

  // The menu waiting with its clock.
  const double before = cpu_seconds(t.pid()), run_before = run_seconds(t.pid());
  const auto t0 = std::chrono::steady_clock::now();
  std::string shown = t.text(1, 4, 11);
  int clock_changes = 0;
  t.wait_until(
      [&] {
        const std::string now = t.text(1, 4, 11);
        if (now != shown) {
          ++clock_changes;
          shown = now;
        }
        return false;
      },
      10);
  const double wall = seconds_since(t0);
  const double used = cpu_seconds(t.pid()) - before, run_after = run_seconds(t.pid());
  const double pct = 100.0 * used / wall;
  std::printf(
      "CPU while the main menu waits %.1f s with its clock: %.3f %% of one core  goal <= 0.5 %%: %s\n", wall,
      pct, bench::verdict(pct <= 0.5));
  if (run_before >= 0 && run_after >= 0)
    std::printf("  scheduler run time: %.4f %% of one core\n", 100.0 * (run_after - run_before) / wall);
  std::printf("  clock changes seen meanwhile: %d\n", clock_changes);

  // Cursor down moves the highlight one entry on; the highlighted entry has its own background.
  const int normal_bg = t.cell(13, 30).bg;
  int selected = 1;
  std::vector<double> times;
  for (int i = 0; i < 300; ++i) {
    const int next = selected == 6 ? 1 : selected + 1;
    const auto k0 = std::chrono::steady_clock::now();
    t.send(e2e::keys::down);
    if (!t.wait_until(
            [&] {
              return t.cell(10 + next, 30).bg != normal_bg && t.cell(10 + selected, 30).bg == normal_bg;
            },
            5))
      fail("highlight did not move", t);
    times.push_back(seconds_since(k0) * 1000.0);
    selected = next;
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf(
      "key to screen on the main menu (cursor down, %zu keys): median %.2f ms  p90 %.2f ms  max %.2f ms"
      "  goal median < 10 ms: %s\n",
      times.size(), median, times[times.size() * 9 / 10], times.back(), bench::verdict(median < 10));

  t.send("6");
  if (!t.wait_exit()) fail("no exit", t);
  return 0;
}
