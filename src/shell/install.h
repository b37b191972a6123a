#pragma once
// The installation screen (main menu entry 5) and the disk notice that offers it after a disk error.
#include "store/store.h"
#include "ui/context.h"

namespace shell {

// Asks for the path of the new data base and, once it is confirmed (and an existing one's
// overwriting), makes it there; from then on the run works on that directory, even when a later step
// fails.
void install_data_base(ui::Context& ctx, store::Store& st);
// The notice after the disk message; Y runs the installation.
void disk_error_notice(ui::Context& ctx, store::Store& st);

}  // namespace shell
