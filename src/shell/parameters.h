#pragma once
// PARM.OVL, the suite's shared settings in the current directory: read once at start, written with
// the defaults only when it is missing.
#include <string_view>

#include "ui/context.h"

namespace shell {

inline constexpr std::string_view parameters_file = "PARM.OVL";
inline constexpr std::string_view parameters_missing_notice = "PARM.OVL File Missing, Creating Now...";

// Fills ctx.params from PARM.OVL, or shows the notice, writes PARM.OVL with the defaults and
// fills ctx.params with them. Failures go to the trap (62 for a file that ends early).
void load_parameters(ui::Context& ctx);

}  // namespace shell
