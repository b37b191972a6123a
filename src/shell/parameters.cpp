/*
 * Fills the run's settings from the parameters file, or creates that file from the built-in
 * defaults.
 */
#include "shell/parameters.h"

#include <string>

#include "console/console.h"
#include "console/files/dos_files.h"

namespace shell {

void load_parameters(ui::Context& ctx) {
  auto& con = ctx.con;
  auto& p = ctx.params;

  if (console::file_exists(ui::parameters_file)) {
    p = ui::read_parameters();
    return;
  }

  // The notice stays on the screen until the title screen clears it.
  console::clear_screen(con);
  console::move_cursor(con, 12, 21);
  console::write_text(con, std::string(ui::parameters_file) + " File Missing, Creating Now...");
  // Set before the write, so the defaults are in place even if writing fails, and the items below
  // are taken from them.
  p = ui::Parameters{};
  console::write_items(ui::parameters_file,
                       {p.suite_path, p.adv_path, p.fly_path, p.airport_path, p.aircraft_path, p.owner_name,
                        p.foreground, p.background, p.telephone});
}

}  // namespace shell
