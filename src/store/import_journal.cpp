#include "store/import_journal.h"

#include <string>

#include "console/files.h"

namespace store {

bool import_unfinished(const ui::Context& ctx) {
  return console::file_exists(ctx.params.aircraft_path + std::string(import_journal_name));
}

}  // namespace store
