// The files of a new data base: those the installation screen makes, and the same without a screen.
#include <functional>
#include <string>
#include <vector>

#include "console/error.h"
#include "console/files/directory.h"
#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "store/backup.h"
#include "store/create.h"
#include "store/data_base_image.h"
#include "store/data_files.h"
#include "store/import_journal.h"
#include "store/store.h"

namespace store {

namespace {

constexpr int record_index_entries = last_record_number;

// RECORD.IDX of a new data base: slot count 1, then 9998 free record numbers. The whole table goes
// out as one record of the file's full length - the same bytes as writing the 9999 entries in turn,
// in one write and one flush.
void write_new_record_index(const console::Directory& dir) {
  std::string table(record_index_entries * 2, '\0');
  table.replace(0, 2, console::int_to_bytes(1));
  detail::OpenFile idx(detail::record_index_path(dir), static_cast<int>(table.size()),
                       {static_cast<int>(table.size())});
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
  r[Field::aircraft] = "SKYHAWK N1190F";
  r[Field::engines] = "1";
  r[Field::model] = "172N";
  r[Field::power_plant] = "LYCOMBING";
  r[Field::manufacturer] = "CESSNA";
  r[Field::fuel_capacity] = "42";
  return r;
}

// The files of a new data base in dir, in the order the installation screen shows them: RECORD.IDX,
// A.IDX .. Z.IDX, then the sample record added as record 2 (or an empty AIRCRAFT.DAT). `progress` is
// told each step before it is made.
void write_new_files(const console::Directory& dir, Store& st, bool with_sample,
                     const std::function<void(char)>& progress) {
  progress(record_index_step);
  write_new_record_index(dir);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    progress(letter);
    detail::IndexFile idx(letter_index_path(dir, static_cast<uint8_t>(letter)));
    idx.write_entry(1, 1);
    idx.close();
  }
  if (with_sample) {
    st.record = sample_record();
    add_record(dir, st, 2);
  } else {
    detail::OpenFile dat(detail::data_path(dir), record_length, {record_length});
    dat.close();
  }
}

}  // namespace

void install_new_data_base(const console::Directory& dir, Store& st,
                           const std::function<void(char)>& progress) {
  // Another copy of the program adding to this directory waits until the new data base stands.
  console::DirectoryLock lock(dir.path());
  // What the installation deletes or overwrites is kept first, so a mistaken Y loses nothing.
  const std::string host = console::map_path(dir.path()) + "/";
  const std::vector<std::string> old_files = with_import_journal(host, index_and_data_files(host));
  if (!old_files.empty()) back_up_files(host, old_files);
  const std::string journal = dir.file(import_journal_name);
  if (console::file_exists(journal)) console::delete_files(journal);
  if (console::file_exists(dir.file(letter_index_file('A')))) {
    console::delete_files(dir.file("*" + std::string(index_extension)));
    try {
      console::delete_files(dir.file("*.DAT"));
    } catch (const console::Error& e) {
      // A directory with indexes but no AIRCRAFT.DAT is still a directory to install into.
      if (e.number != console::err::file_not_found) throw;
    }
  }
  write_new_files(dir, st, true, progress);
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
    Store st;
    write_new_files(console::Directory(dir), st, with_sample, [](char) {});
  } catch (const console::Error& e) {
    if (result.backup.empty()) throw;
    throw StoppedAfterBackup(e, dir, result.backup, StoppedAfterBackup::Left::part_written);
  }
  return result;
}

}  // namespace store
