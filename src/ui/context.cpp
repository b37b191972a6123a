// The disk reaction hook of the run state.
#include "ui/context.h"

namespace ui {

void react_or_rethrow(Context& ctx, const console::Error& e) {
  if (ctx.disk_error_reaction && console::is_disk_error(e.number)) {
    ctx.disk_error_reaction(e);
    return;
  }
  throw e;
}

}  // namespace ui
