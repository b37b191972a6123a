#pragma once
// The journal of an import: AIRCRAFT.IMP in the aircraft directory, on the disk before the import
// publishes anything and removed once its whole batch is in place. A journal that is left behind
// belongs to an import that was cut off: until repair has finished it or taken it back, nothing may
// write to the data base. AIRCRAFT.IMP is not part of the data base: the original module never reads it.
#include <string_view>

#include "ui/context.h"

namespace store {

inline constexpr std::string_view import_journal_name = "AIRCRAFT.IMP";

// True while an import's journal is left in the aircraft directory.
bool import_unfinished(const ui::Context& ctx);

}  // namespace store
