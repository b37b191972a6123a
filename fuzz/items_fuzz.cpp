// The item reader on any PARM.OVL: the input is the file, read with the nine kinds of the
// parameters (five directories, the owner, two colours, the telephone).
//
// Checked: a file that cannot give the nine items raises 62 (too short) or 6 (a colour beyond a
// 16-bit integer) and nothing else; a file that can gives nine items of the kinds asked for; items
// that the item line can carry (no double quote, no end-of-file mark) come back unchanged after
// write_items and a second read; and the directory texts, which the data store turns into host
// paths, map or raise one of the path errors (a relative one is looked up from where the run
// started; mapping only reads directories).
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "console/error.h"
#include "console/files/dos_files.h"
#include "fuzz_support.h"

namespace {

using console::Item;
using console::ItemKind;

const std::vector<ItemKind> parameter_kinds{ItemKind::text,    ItemKind::text,    ItemKind::text,
                                            ItemKind::text,    ItemKind::text,    ItemKind::text,
                                            ItemKind::integer, ItemKind::integer, ItemKind::text};

constexpr int overflow = 6;

const fuzz::ScratchDirectory& scratch() {
  static const fuzz::ScratchDirectory dir;
  return dir;
}

bool survives_item_line(const Item& item) {
  const auto* s = std::get_if<std::string>(&item);
  return !s || s->find_first_of("\"\x1a") == std::string::npos;
}

void check_maps(const std::string& directory) {
  try {
    const std::string host = console::map_path(directory + "AIRCRAFT.DAT");
    fuzz::require(!host.empty(), "a mapped path names something");
  } catch (const console::Error& e) {
    fuzz::require(e.number == console::err::bad_file_name || e.number == console::err::disk_not_ready ||
                      e.number == console::err::path_not_found || e.number == console::err::permission_denied,
                  "a path that cannot be mapped raises a path error");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fuzz::ScratchDirectory& dir = scratch();
  dir.clear();
  dir.write("PARM.OVL", std::string_view(reinterpret_cast<const char*>(data), size));

  std::vector<Item> items;
  try {
    items = console::read_items(dir.file("PARM.OVL"), parameter_kinds);
  } catch (const console::Error& e) {
    fuzz::require(e.number == console::err::input_past_end || e.number == overflow,
                  "a bad parameters file raises 62 or 6");
    return 0;
  }
  fuzz::require(items.size() == parameter_kinds.size(), "nine items");
  for (std::size_t i = 0; i < items.size(); ++i)
    fuzz::require(std::holds_alternative<int16_t>(items[i]) == (parameter_kinds[i] == ItemKind::integer),
                  "each item of the kind asked for");

  bool writable = true;
  for (const Item& item : items) writable = writable && survives_item_line(item);
  if (writable) {
    console::write_items(dir.file("COPY.OVL"), items);
    fuzz::require(console::read_items(dir.file("COPY.OVL"), parameter_kinds) == items,
                  "items read back as written");
  }

  for (std::size_t i = 0; i < 5; ++i) check_maps(std::get<std::string>(items[i]));
  return 0;
}
