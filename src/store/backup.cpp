// Backup folders inside the aircraft directory.
#include "store/backup.h"

#include <ctime>
#include <optional>
#include <string>

#include "console/error.h"
#include "console/files/host_files.h"
#include "store/data_base_image.h"

namespace store {

namespace {

bool ends_with(const std::string& name, const std::string& tail) {
  return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Removes what a failed backup made, names[0, made) and the folder, and raises BackupFailed.
[[noreturn]] void give_up(const console::Error& e, const std::string& at, const std::string& folder,
                          const std::vector<std::string>& names, std::size_t made) {
  bool left = false;
  try {
    for (std::size_t i = 0; i < made; ++i) console::remove_host_file(folder + "/" + names[i]);
    console::remove_host_directory(folder);
  } catch (const console::Error&) {
    left = true;
  }
  throw BackupFailed(e, at, folder, left);
}

}  // namespace

std::string back_up_files(const std::string& host_dir, const std::vector<std::string>& names) {
  const std::tm now = console::host_local_time();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "BACKUP-%Y%m%d-%H%M%S", &now);
  // Two backups within one second get -2, -3 ...: a name is taken by making the folder, so two
  // programs never share one.
  constexpr int tries = 100;
  for (int k = 1;; ++k) {
    const std::string folder = host_dir + stamp + (k > 1 ? "-" + std::to_string(k) : std::string());
    try {
      console::make_host_directory(folder);
    } catch (const console::Error& e) {
      if (e.number == console::err::path_file_access && k < tries) continue;
      // Made, perhaps, and only its parent's flush failed; a folder taken by another is not ours.
      if (e.number == console::err::path_file_access) throw BackupFailed(e, folder, folder, false);
      give_up(e, folder, folder, names, 0);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string from = host_dir + names[i], to = folder + "/" + names[i];
      std::optional<std::string> bytes;
      try {
        bytes = console::read_host_file(from);
        if (!bytes) console::report_error(console::err::file_not_found);
      } catch (const console::Error& e) {
        give_up(e, from, folder, names, i);
      }
      try {
        console::write_new_host_file(to, *bytes);
      } catch (const console::Error& e) {
        give_up(e, to, folder, names, i + 1);  // a copy whose directory flush failed is there
      }
    }
    return folder;
  }
}

std::vector<std::string> index_and_data_files(const std::string& host_dir) {
  std::vector<std::string> out;
  for (const std::string& name : console::list_host_directory(host_dir)) {
    if (name[0] == '.') continue;  // hidden files are never part of a data base
    const std::string u = detail::upper_case_name(name);
    if ((ends_with(u, ".IDX") || ends_with(u, ".DAT")) && console::is_host_file(host_dir + name))
      out.push_back(name);
  }
  return out;
}

}  // namespace store
