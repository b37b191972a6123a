#pragma once
// The program shell: start-up, the main menu, the title and information screens, the error trap.
#include "console/console.h"

namespace shell {

enum class Ending {
  normal,  // the user left through the main menu
  fatal,   // the fatal-error screen is showing and must stay readable
};

// The whole run, from the start-up sequence to the end; the console is wired to its back end.
Ending start_up(console::Console& con);

}  // namespace shell
