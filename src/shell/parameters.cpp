#include "shell/parameters.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"

namespace shell {

void load_parameters(ui::Context& ctx) {
  using console::ItemKind;
  auto& con = ctx.con;
  auto& p = ctx.params;

  if (console::file_exists(parameters_file)) {
    const std::vector<ItemKind> kinds{ItemKind::text,    ItemKind::text,    ItemKind::text,
                                      ItemKind::text,    ItemKind::text,    ItemKind::text,
                                      ItemKind::integer, ItemKind::integer, ItemKind::text};
    const auto items = console::read_items(parameters_file, kinds);
    // The reader raises 62 itself for a short file; this keeps a short answer from being indexed.
    if (items.size() < kinds.size()) console::report_error(console::err::input_past_end);
    const auto text = [&](std::size_t i) { return std::get<std::string>(items[i]); };
    p.suite_path = text(0);
    p.adv_path = text(1);
    p.fly_path = text(2);
    p.airport_path = text(3);
    p.aircraft_path = text(4);
    p.owner_name = text(5);
    p.foreground = std::get<int16_t>(items[6]);
    p.background = std::get<int16_t>(items[7]);
    p.telephone = text(8);
    return;
  }

  // The notice stays on the screen until the title screen clears it.
  console::clear_screen(con);
  console::move_cursor(con, 12, 21);
  console::write_text(con, parameters_missing_notice);
  p = ui::Parameters{};
  console::write_items(parameters_file,
                       {p.suite_path, p.adv_path, p.fly_path, p.airport_path, p.aircraft_path, p.owner_name,
                        p.foreground, p.background, p.telephone});
}

}  // namespace shell
