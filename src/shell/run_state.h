#pragma once
// Everything one run of the program keeps in memory, created by the start-up and passed explicitly
// to every screen.
#include "console/console.h"
#include "editor/editor.h"
#include "reports/reports.h"
#include "store/store.h"
#include "ui/context.h"

namespace shell {

struct RunState {
  ui::Context ctx;
  store::Store st;
  editor::EditorState editor;
  reports::ReportState reports;  // with the sort work arrays, made once for the run
  int trap_depth = 0;            // disk reactions in progress, one inside the other

  explicit RunState(console::Console& con) : ctx{con, {}, {}, {}} {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
};

}  // namespace shell
