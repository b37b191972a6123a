/*
 * Loads the two files of a data base into memory as one pair. After the directory check, a single
 * lambda reads both, either under the reader lock or through store::read_leaving_no_file. It only
 * notes a failure in failed and why; the report is written once the read is over.
 */
#include "commands/data_base.h"

#include <ostream>

#include "commands/commands.h"
#include "commands/messages.h"
#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "store/batch.h"
#include "store/file_names.h"

namespace commands {

std::string data_base_file(const std::string& dir, const std::string& name) {
  return console::map_path(dir + name);
}

std::optional<DataBaseBytes> read_data_base(const std::string& dir, std::ostream& err, LockFile lock_file) {
  if (!console::is_host_directory(dir)) {
    report(err, visible_path(dir), error_text(console::err::path_not_found));
    return std::nullopt;
  }
  DataBaseBytes bytes;
  std::string failed, why;  // the file that could not be read, and why
  // Clearing failed first lets the lambda run again without keeping an earlier pass's failure.
  // Console errors are caught inside it, so the first file that fails ends the pass by a plain
  // return.
  const auto read = [&] {
    failed.clear();
    for (auto [name, into] : {std::pair{store::record_index_name, &bytes.record_index},
                              std::pair{store::data_file_name, &bytes.data}}) {
      const std::string path = data_base_file(dir, std::string(name));
      try {
        std::optional<std::string> found = console::read_host_file(path);
        if (!found) {
          failed = path;
          why = "no such file (" + std::string(no_data_base_text) + ")";
          return;
        }
        *into = std::move(*found);
      } catch (const console::Error& e) {
        failed = path;
        why = error_text(e.number);
        return;
      }
    }
  };
  if (lock_file == LockFile::made) {
    // Held to the end of this block, so both files are read under one lock and the report below
    // comes after its release.
    console::DirectoryLock lock(dir, console::LockUse::reader);
    read();
  } else {
    store::read_leaving_no_file(console::Directory(dir), read);
  }
  if (!failed.empty()) {
    report(err, visible_path(failed), why);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace commands
