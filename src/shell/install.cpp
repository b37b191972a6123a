// The installation screen and the disk notice; the files themselves are the store's.
#include "shell/install.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/files/dos_files.h"
#include "console/text/ascii.h"
#include "store/create.h"
#include "ui/ui.h"

namespace shell {

namespace {

// grow and black_shadow share the value -1 but go to neighbouring arguments of ui::draw_window, so
// the compiler would not notice if they were swapped.
constexpr int double_line = 2, black_shadow = -1, grow = -1, no_grow = 0;

void use_colours(ui::Context& ctx) {
  console::set_colours(ctx.con, ctx.params.foreground, ctx.params.background);
}

void window(ui::Context& ctx, int top, int left, int bottom, int right, int growing, std::string_view title) {
  ui::draw_window(ctx.con, top, left, bottom, right, double_line, ctx.params.foreground,
                  ctx.params.background, growing, black_shadow, ctx.params.foreground, title, 0, 0);
}

// The screen cleared in the run's colours, then the window on it.
void window_on_clear_screen(ui::Context& ctx, int top, int left, int bottom, int right, int growing,
                            std::string_view title) {
  use_colours(ctx);
  console::clear_screen(ctx.con);
  window(ctx, top, left, bottom, right, growing, title);
}

// Makes a directory prefix to which file names can be appended directly: "c:\vlr" becomes
// "C:\VLR\", and "C:\VLR\" stays as it is. The empty test must come first, because back() may not
// be called on an empty string; an answer with nothing left after trimming gives "\".
std::string directory_of(std::string_view answer) {
  std::string p = console::ascii_upper(ui::trim_blanks(answer, 3));
  if (p.empty() || p.back() != '\\') p += '\\';
  return p;
}

}  // namespace

// Leaves the settings and the files as they are when the path is empty or either question is
// answered N. Errors are not caught here; they pass to the caller.
void install_data_base(ui::Context& ctx, store::Store& st) {
  console::Console& c = ctx.con;
  window_on_clear_screen(ctx, 4, 5, 9, 75, no_grow, "");
  ui::centre_text(c, 4, "This feature will prepare a NEW AIRCRAFT data base     ");
  ui::centre_text(c, 5, "on any logical drive from A-G. It creates the index    ");
  ui::centre_text(c, 6, "files for the AIRCRAFT DATA BASE. If you used the new  ");
  ui::centre_text(c, 7, "INSTALL program then this is unnecessary. You are ready");
  ui::centre_text(c, 8, "to begin entering your own aircraft data base.         ");
  ui::centre_text(c, 9, "  C:\\VLR\\AIRCRAFT\\  ");

  const std::string blanks50(50, ' '), blanks60(60, ' ');
  for (int row = 12; row <= 14; ++row) ui::centre_text(c, row, blanks50);
  ui::centre_text(c, 13, "Please input complete path");
  // The cursor is put to the right of the centred 26-character prompt, so that typing leaves the
  // prompt readable.
  console::move_cursor(c, 13, 56);
  const std::string answer = ui::read_line(ctx);
  if (answer.empty()) return;
  const std::string p = directory_of(answer);

  ui::centre_text(c, 15, "Ready to install " + p);
  ui::centre_text(c, 17, "Do you wish to continue Y-N");
  if (ui::wait_allowed_key(c, "YN") == 'N') return;

  // A.IDX alone stands for an existing data base; the second question is asked only when it is
  // found in the chosen directory.
  if (console::file_exists(p + "A.IDX")) {
    console::clear_screen(c);
    window(ctx, 8, 8, 10, 72, grow, " Notice ");
    ui::centre_text(c, 8, "You already have some aircraft files.");
    ui::centre_text(c, 10, "Do you wish to OVERWRITE and DESTROY them? Y-N");
    if (ui::wait_allowed_key(c, "YN") == 'N') return;
  }

  window(ctx, 10, 10, 14, 70, grow, "Format New AIRPORT Disk/Directory");
  ui::centre_text(c, 4, "CREATE AIRPORT INDEX FILES");
  // From here on the run works on the new directory, even when a later step fails.
  ctx.params.aircraft_path = p;

  console::clear_screen(c);
  window(ctx, 10, 10, 14, 70, grow, "");
  ui::centre_text(c, 12, blanks60);
  ui::centre_text(c, 14, blanks60);
  console::set_colours(c, 31, ctx.params.background);
  ui::centre_text(c, 11, "Working...");
  // Ends the colour 31 used for "Working..." alone; without this the lines below would be drawn in
  // it too.
  use_colours(ctx);
  ui::centre_text(c, 12, "PREPARING DIRECTORY");

  // The store reports each step as a letter, and this callback turns it into the progress text on
  // row 14. It uses p and the blank strings by reference, so they must outlive the call.
  store::install_new_data_base(ui::aircraft_directory(ctx), st, [&](char letter) {
    if (letter == store::record_index_step) {
      // The old files are backed up and gone.
      ui::centre_text(c, 23, blanks50);
      // Foreground and background are swapped to show this one line in reverse; use_colours puts
      // them back before the callback returns.
      console::set_colours(c, ctx.params.background, ctx.params.foreground);
      ui::centre_text(c, 14, "CREATING " + p + std::string(store::record_index_name));
      use_colours(ctx);
      return;
    }
    // The first letter replaces the record index line with a fixed text; later letters reuse that
    // text and change one character of it.
    if (letter == 'A') {
      ui::centre_text(c, 14, blanks60);
      console::move_cursor(c, 14, 12);
      console::write_text(c, "CREATING INDEX FILE  .IDX");
      console::write_spaces(c, 20);
    }
    // The text starts in column 12, so its ".IDX" begins in column 33 and the letter fills the
    // blank before it: 'B' shows as "B.IDX".
    console::move_cursor(c, 14, 32);
    console::write_text(c, std::string(1, letter));
  });
}

// Called by disk_reaction, which also catches what the installation raises. N simply returns, and
// the reaction then counts as answered.
void disk_error_notice(ui::Context& ctx, store::Store& st) {
  console::Console& c = ctx.con;
  window_on_clear_screen(ctx, 8, 8, 10, 72, grow, " Notice ");
  ui::centre_text(c, 8, "Please check your floppy disk for open door or bad floppy.");
  ui::centre_text(c, 10, "Do you wish to continue Y-N");
  if (ui::wait_allowed_key(c, "YN") == 'Y') install_data_base(ctx, st);
}

}  // namespace shell
