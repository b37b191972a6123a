/*
 * Sorts console errors into three reactions: printer errors are dropped and counted, disk errors
 * lead to a notice that offers the installation, and the rest stop the run. react_to_error
 * chooses, disk_reaction repeats its notice while new disk errors come out of it, and fatal_stop
 * shows the screen and throws FatalStopped. The error last saved in the console and the depth in
 * RunState are shared between them.
 */
#include "shell/trap.h"

#include <algorithm>

#include "shell/install.h"
#include "ui/ui.h"

namespace shell {

namespace {

// Clamps before narrowing, so 40000 shows as 32767 instead of wrapping to a negative number.
int16_t shown_number(int n) {
  return static_cast<int16_t>(std::clamp(n, -32768, 32767));
}

// Lowers the depth on each way out of disk_reaction, including when FatalStopped is thrown through
// it.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

void save_error(console::Console& c, int number, int line) {
  c.saved_error_number = number;
  c.saved_error_line = line;
}

void show_fatal_screen(console::Console& c, int number, int line) {
  save_error(c, number, line);
  console::set_scroll_window(c, 1, 24);
  console::clear_screen(c);
  console::move_cursor(c, 12, 1);
  console::write_line(c, fatal_message);
  console::move_cursor(c, 13, 1);
  console::write_text(c, "ERR = ");
  console::write_number(c, shown_number(number));
  console::write_text(c, " LINE ");
  console::write_number_line(c, shown_number(line));
  console::tone(c, 200, 3);
  console::tone(c, 50, 1);
  console::set_scroll_window(c, 1, 24);
  console::flush(c);
}

void fatal_stop(console::Console& c, int number, int line) {
  show_fatal_screen(c, number, line);
  throw FatalStopped{};
}

void disk_reaction(RunState& rs, const console::Error& e) {
  auto& c = rs.ctx.con;
  // Tested before the guard counts this call, so four reactions can be nested and a fifth stops
  // the run.
  if (rs.trap_depth >= max_trap_depth) fatal_stop(c, e);
  DepthGuard guard(rs.trap_depth);
  console::Error current = e;
  for (;;) {
    save_error(c, current.number, current.line);
    console::clear_screen(c);
    ui::centre_text(c, 12, disk_message);
    console::wait_seconds(c, 1);
    try {
      disk_error_notice(rs.ctx, rs.st);
      return;
    } catch (const console::Error& inner) {
      // The installation the notice started is abandoned; the notice returns to this reaction.
      if (console::is_disk_error(inner.number)) {
        current = inner;
        // Repeats within the same call, so disk errors that follow one another do not add to the
        // depth.
        continue;
      }
      if (console::is_printer_error(inner.number)) {
        save_error(c, 0, inner.line);
        ++c.printer_errors_dropped;
        return;
      }
      fatal_stop(c, inner);
    }
  }
}

void react_to_error(RunState& rs, const console::Error& e) {
  auto& c = rs.ctx.con;
  save_error(c, e.number, e.line);
  if (console::is_printer_error(e.number)) {
    // Printer output drops its own failures; one that still arrives here only loses its output.
    c.saved_error_number = 0;
    ++c.printer_errors_dropped;
    return;
  }
  if (console::is_disk_error(e.number)) {
    disk_reaction(rs, e);
    return;
  }
  fatal_stop(c, e);
}

}  // namespace shell
