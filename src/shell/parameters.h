#pragma once
// PARM.OVL, the suite's shared settings in the current directory: read once at start, written with
// the defaults only when it is missing.
#include "ui/context.h"

namespace shell {

// Fills ctx.params from PARM.OVL, or shows the notice, writes PARM.OVL with the defaults and
// fills ctx.params with them. Failures go to the trap (62 for a file that ends early).
void load_parameters(ui::Context& ctx);

}  // namespace shell
