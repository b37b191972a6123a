// The parameters file and the disk reaction hook of the run state.
#include "ui/context.h"

#include <vector>

#include "console/files/dos_files.h"

namespace ui {

Parameters read_parameters(std::string_view file) {
  using console::ItemKind;
  const std::vector<ItemKind> kinds{ItemKind::text,    ItemKind::text,    ItemKind::text,
                                    ItemKind::text,    ItemKind::text,    ItemKind::text,
                                    ItemKind::integer, ItemKind::integer, ItemKind::text};
  const auto items = console::read_items(file, kinds);
  // The reader raises 62 itself for a short file; this keeps a short answer from being indexed.
  if (items.size() < kinds.size()) console::report_error(console::err::input_past_end);
  const auto text = [&](std::size_t i) { return std::get<std::string>(items[i]); };
  Parameters p;
  p.suite_path = text(0);
  p.adv_path = text(1);
  p.fly_path = text(2);
  p.airport_path = text(3);
  p.aircraft_path = text(4);
  p.owner_name = text(5);
  p.foreground = std::get<int16_t>(items[6]);
  p.background = std::get<int16_t>(items[7]);
  p.telephone = text(8);
  return p;
}

void react_or_rethrow(Context& ctx, const console::Error& e) {
  if (ctx.disk_error_reaction && console::is_disk_error(e.number)) {
    ctx.disk_error_reaction(e);
    return;
  }
  throw e;
}

}  // namespace ui
