/*
 * Takes the program from a wired console to its ending: start_up prepares the console and creates
 * the run's state, then run loads the settings, shows the title and enters the menu. Console
 * errors are answered in run; whatever else escapes becomes the fatal ending in start_up.
 */
#include "shell/shell.h"

#include <new>
#include <string>

#include "shell/menu.h"
#include "shell/parameters.h"
#include "shell/run_state.h"
#include "shell/title.h"
#include "shell/trap.h"

namespace shell {

namespace {

Ending run(RunState& rs) {
  auto& c = rs.ctx.con;
  // Installed before the first step that can fail. It holds a reference to rs, which start_up
  // keeps alive for the whole run.
  rs.ctx.disk_error_reaction = [&rs](const console::Error& e) { disk_reaction(rs, e); };
  try {
    load_parameters(rs.ctx);
    show_title(rs.ctx);
    if (main_menu(rs) == MenuEnd::launcher_started) return Ending::normal;
  } catch (const console::Error& e) {
    // The start-up itself is the operation that encloses what failed: after the reaction it ends.
    react_to_error(rs, e);
    console::set_scroll_window(c, 1, 24);
    return Ending::normal;
  }
  console::clear_screen(c);
  console::set_scroll_window(c, 1, 24);
  return Ending::normal;
}

}  // namespace

Ending start_up(console::Console& con) {
  save_error(con, 0, 0);
  try {
    console::hide_key_line(con);
    for (int k = 1; k <= console::key_code::function_key_count; ++k)
      console::set_function_key(con, k,
                                std::string(1, static_cast<char>(console::key_code::function_key(k))));
    RunState rs(con);
    return run(rs);
  } catch (const FatalStopped&) {
    // The fatal screen was drawn before this was thrown; the handlers below must draw it
    // themselves.
    return Ending::fatal;
  } catch (const std::bad_alloc&) {
    show_fatal_screen(con, out_of_memory_error, 0);
    return Ending::fatal;
  } catch (...) {
    show_fatal_screen(con, internal_error, 0);
    return Ending::fatal;
  }
}

}  // namespace shell
