// Installation of a new data base, and the notice that offers it again after a disk error.
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "console/host_files.h"
#include "store/backup.h"
#include "store/create.h"
#include "store/data_base_image.h"
#include "store/data_files.h"
#include "store/import_journal.h"
#include "store/store.h"
#include "ui/ui.h"

namespace store {

namespace {

constexpr int double_line = 2, black_shadow = -1, grow = -1, no_grow = 0;
constexpr int record_index_entries = 9999;

void use_colours(ui::Context& ctx) {
  console::set_colours(ctx.con, ctx.params.foreground, ctx.params.background);
}

void window(ui::Context& ctx, int top, int left, int bottom, int right, int growing, std::string_view title) {
  ui::draw_window(ctx.con, top, left, bottom, right, double_line, ctx.params.foreground,
                  ctx.params.background, growing, black_shadow, ctx.params.foreground, title, 0, 0);
}

std::string directory_of(std::string_view answer) {
  std::string p = ui::trim_blanks(answer, 3);
  for (char& ch : p)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (p.empty() || p.back() != '\\') p += '\\';
  return p;
}

// RECORD.IDX of a new data base: slot count 1, then 9998 free record numbers. The whole table goes
// out as one record of the file's full length - the same bytes as writing the 9999 entries in turn,
// in one write and one flush.
void write_new_record_index(const std::string& p) {
  std::string table(record_index_entries * 2, '\0');
  table.replace(0, 2, console::int_to_bytes(1));
  detail::OpenFile idx(p + "RECORD.IDX", static_cast<int>(table.size()), {static_cast<int>(table.size())});
  console::set_field(idx.file(), 1, table);
  console::write_record(idx.file(), 1);
  idx.close();
}

// The journal an import left belongs to the data base it was written for: it goes with that one's
// files, and is never taken back on the new data base.
std::vector<std::string> with_import_journal(const std::string& host_dir, std::vector<std::string> names) {
  for (const std::string& name : console::list_host_directory(host_dir))
    if (detail::upper_case_name(name) == import_journal_name) names.push_back(name);
  return names;
}

AircraftRecord sample_record() {
  AircraftRecord r;
  r.fields[0] = "SKYHAWK N1190F";
  r.fields[1] = "1";
  r.fields[2] = "172N";
  r.fields[3] = "LYCOMBING";
  r.fields[6] = "CESSNA";
  r.fields[9] = "42";
  return r;
}

// The progress step before RECORD.IDX; the letter indexes follow as 'A' .. 'Z'.
constexpr char record_index_step = '\0';

// The files of a new data base in the directory p, in the order the installation screen shows them:
// RECORD.IDX, A.IDX .. Z.IDX, then the sample record added as record 2 (or an empty AIRCRAFT.DAT).
// `progress` is told each step before it is made.
void write_new_files(ui::Context& ctx, Store& st, const std::string& p, bool with_sample,
                     const std::function<void(char)>& progress) {
  progress(record_index_step);
  write_new_record_index(p);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    progress(letter);
    detail::IndexFile idx(p + letter + ".IDX");
    idx.write_entry(1, 1);
    idx.close();
  }
  if (with_sample) {
    st.record = sample_record();
    add_record(ctx, st, 2);
  } else {
    detail::OpenFile dat(p + "AIRCRAFT.DAT", record_length, {record_length});
    dat.close();
  }
}

}  // namespace

void install_data_base(ui::Context& ctx, Store& st) {
  console::Console& c = ctx.con;
  use_colours(ctx);
  console::clear_screen(c);
  window(ctx, 4, 5, 9, 75, no_grow, "");
  ui::centre_text(c, 4, "This feature will prepare a NEW AIRCRAFT data base     ");
  ui::centre_text(c, 5, "on any logical drive from A-G. It creates the index    ");
  ui::centre_text(c, 6, "files for the AIRCRAFT DATA BASE. If you used the new  ");
  ui::centre_text(c, 7, "INSTALL program then this is unnecessary. You are ready");
  ui::centre_text(c, 8, "to begin entering your own aircraft data base.         ");
  ui::centre_text(c, 9, "  C:\\VLR\\AIRCRAFT\\  ");

  const std::string blanks50(50, ' '), blanks60(60, ' ');
  for (int row = 12; row <= 14; ++row) ui::centre_text(c, row, blanks50);
  ui::centre_text(c, 13, "Please input complete path");
  console::move_cursor(c, 13, 56);
  const std::string answer = ui::read_line(ctx);
  if (answer.empty()) return;
  const std::string p = directory_of(answer);

  ui::centre_text(c, 15, "Ready to install " + p);
  ui::centre_text(c, 17, "Do you wish to continue Y-N");
  if (ui::wait_allowed_key(c, "YN") == 'N') return;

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
  use_colours(ctx);
  ui::centre_text(c, 12, "PREPARING DIRECTORY");

  // Another copy of the program adding to this directory waits until the new data base stands.
  console::DirectoryLock lock(p);
  // What the installation deletes or overwrites is kept first, so a mistaken Y loses nothing.
  const std::string host = console::map_path(p) + "/";
  const std::vector<std::string> old_files = with_import_journal(host, index_and_data_files(host));
  if (!old_files.empty()) back_up_files(host, old_files);
  const std::string journal = p + std::string(import_journal_name);
  if (console::file_exists(journal)) console::delete_files(journal);
  if (console::file_exists(p + "A.IDX")) {
    console::delete_files(p + "*.IDX");
    try {
      console::delete_files(p + "*.DAT");
    } catch (const console::Error& e) {
      // A directory with indexes but no AIRCRAFT.DAT is still a directory to install into.
      if (e.number != console::err::file_not_found) throw;
    }
  }
  ui::centre_text(c, 23, blanks50);

  write_new_files(ctx, st, p, true, [&](char letter) {
    if (letter == record_index_step) {
      console::set_colours(c, ctx.params.background, ctx.params.foreground);
      ui::centre_text(c, 14, "CREATING " + p + "RECORD.IDX");
      use_colours(ctx);
      return;
    }
    if (letter == 'A') {
      ui::centre_text(c, 14, blanks60);
      console::move_cursor(c, 14, 12);
      console::write_text(c, "CREATING INDEX FILE  .IDX");
      console::write_spaces(c, 20);
    }
    console::move_cursor(c, 14, 32);
    console::write_text(c, std::string(1, letter));
  });
}

NewDataBase make_data_base(const std::string& host_dir, bool with_sample, bool replace_existing) {
  std::string dir = host_dir;
  if (dir.empty() || dir.back() != '/') dir += '/';
  console::make_host_directories(dir);
  console::DirectoryLock lock(dir);
  NewDataBase result;
  const std::vector<std::string> old_files = detail::data_base_file_names(dir);
  if (!old_files.empty() && !replace_existing) {
    result.refused = true;
    return result;
  }
  const std::vector<std::string> replaced = with_import_journal(dir, old_files);
  if (!old_files.empty()) result.backup = back_up_files(dir, replaced);
  try {
    for (const std::string& name : replaced) console::delete_files(dir + name);
    console::Console con;
    ui::Context ctx{con, {}, {}, {}};
    ctx.params.aircraft_path = dir;
    Store st;
    write_new_files(ctx, st, dir, with_sample, [](char) {});
  } catch (const console::Error& e) {
    if (result.backup.empty()) throw;
    throw StoppedAfterBackup(e, dir, result.backup, StoppedAfterBackup::Left::part_written);
  }
  return result;
}

void disk_error_notice(ui::Context& ctx, Store& st) {
  console::Console& c = ctx.con;
  use_colours(ctx);
  console::clear_screen(c);
  window(ctx, 8, 8, 10, 72, grow, " Notice ");
  ui::centre_text(c, 8, "Please check your floppy disk for open door or bad floppy.");
  ui::centre_text(c, 10, "Do you wish to continue Y-N");
  if (ui::wait_allowed_key(c, "YN") == 'Y') install_data_base(ctx, st);
}

}  // namespace store
