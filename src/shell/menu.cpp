/*
 * Runs the main menu loop: each pass refreshes the date, redraws the screen, waits for a choice
 * and carries it out. Entries 4 and 6 are handled in the loop itself because they can end it; the
 * others go through run_entry to their screens. Errors that leave a screen are given to the trap's
 * reactions, and if these return, the menu is drawn again. All screens work on the one RunState,
 * so what they keep there lasts from one pass to the next.
 */
#include "shell/menu.h"

#include <string>
#include <vector>

#include "editor/editor.h"
#include "reports/reports.h"
#include "shell/calendar.h"
#include "shell/install.h"
#include "shell/title.h"
#include "shell/trap.h"
#include "store/store.h"
#include "ui/ui.h"

namespace shell {

namespace {

// Decides how main_menu goes on: not_found keeps the loop running, the other two end it.
enum class LauncherOutcome { not_found, path_missing, started };

// Entry 4. run_program comes back only by raising the error of a launcher it could not start.
LauncherOutcome start_launcher(RunState& rs) {
  auto& c = rs.ctx.con;
  console::clear_screen(c);
  try {
    // No separator is added here, so suite_path must bring its own trailing one.
    console::run_program(c, rs.ctx.params.suite_path + std::string(launcher_name));
    return LauncherOutcome::started;
  } catch (const console::Error& e) {
    if (console::is_file_error(e.number)) {
      // A missing launcher counts as dealt with, so the saved error is reset to zero instead of
      // keeping this error's number.
      save_error(c, 0, 0);
      ui::centre_text(c, 24, file_not_found_message);
      console::wait_seconds(c, 1);
      return LauncherOutcome::not_found;
    }
    if (console::is_disk_error(e.number)) {
      disk_reaction(rs, e);
      return LauncherOutcome::path_missing;
    }
    // File and disk errors are already sorted out, so this returns only for a printer error;
    // anything else leaves through the fatal stop.
    react_to_error(rs, e);
    return LauncherOutcome::not_found;
  }
}

void run_entry(RunState& rs, int choice) {
  auto& ctx = rs.ctx;
  switch (choice) {
    case 1:
      editor::work_with_records(ctx, rs.st, rs.editor);
      break;
    case 2:
      reports::choose_report_destination(ctx, rs.st, rs.reports);
      break;
    case 3:
      show_information(ctx);
      break;
    case 5:
      install_data_base(ctx, rs.st);
      break;
    default:
      break;
  }
}

}  // namespace

void draw_main_menu(RunState& rs) {
  auto& c = rs.ctx.con;
  const auto& p = rs.ctx.params;
  console::set_colours(c, p.foreground, p.background);
  console::clear_screen(c);
  ui::draw_window(c, 4, 10, 5, 70, 2, p.foreground, p.background, 0, 0, p.foreground, "");
  ui::centre_text(c, 1, "VELAIR MODULE");
  ui::centre_text(c, 4, "AIRCRAFT DIRECTORY");
  const std::string_view owner = std::string_view(p.owner_name).substr(0, owner_name_room);
  ui::centre_text(c, 5, "\"" + std::string(owner) + "\"");
  ui::draw_window(c, 8, 10, 18, 70, 2, p.foreground, p.background, 0, -1, p.foreground, "");
}

MenuEnd main_menu(RunState& rs) {
  auto& ctx = rs.ctx;
  auto& c = ctx.con;
  const std::vector<std::string> entries(main_menu_entries.begin(), main_menu_entries.end());
  for (;;) {
    update_date_text(ctx);
    draw_main_menu(rs);
    // The choice is the entry's position counted from 1, so reordering main_menu_entries also
    // means changing the numbers here and in run_entry.
    const int choice = ui::menu_select(c, entries, static_cast<int>(entries.size()), ctx.params.foreground,
                                       ctx.params.background, ctx.date_text);
    console::clear_screen(c);
    if (choice == 6) return MenuEnd::exit;
    if (choice == 4) {
      switch (start_launcher(rs)) {
        case LauncherOutcome::started:
          return MenuEnd::launcher_started;
        case LauncherOutcome::path_missing:
          return MenuEnd::launcher_failed;
        case LauncherOutcome::not_found:
          // Continues the outer for loop, so entry 4 does not go on to run_entry.
          continue;
      }
    }
    // What a screen could not handle itself reaches the menu: the screen is abandoned and the
    // next pass begins (or the fatal stop ends the run).
    try {
      run_entry(rs, choice);
    } catch (const console::Error& e) {
      // FatalStopped is not a console::Error, so when it is raised in here or in run_entry it
      // passes through the loop up to start_up.
      react_to_error(rs, e);
    }
  }
}

}  // namespace shell
