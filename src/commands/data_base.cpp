#include "commands/data_base.h"

#include <ostream>

#include "commands/commands.h"
#include "commands/messages.h"
#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "store/file_names.h"

namespace commands {

std::string data_base_file(const std::string& dir, const std::string& name) {
  return console::map_path(dir + name);
}

std::optional<DataBaseBytes> read_data_base(const std::string& dir, std::ostream& err) {
  if (!console::is_host_directory(dir)) {
    report(err, visible_path(dir), error_text(console::err::path_not_found));
    return std::nullopt;
  }
  DataBaseBytes bytes;
  console::DirectoryLock lock(dir, console::LockUse::reader);
  for (auto [name, into] :
       {std::pair{store::record_index_name, &bytes.record_index}, std::pair{store::data_file_name, &bytes.data}}) {
    const std::string path = data_base_file(dir, std::string(name));
    try {
      std::optional<std::string> read = console::read_host_file(path);
      if (!read) {
        report(err, visible_path(path), "no such file (" + std::string(no_data_base_text) + ")");
        return std::nullopt;
      }
      *into = std::move(*read);
    } catch (const console::Error& e) {
      report(err, visible_path(path), error_text(e.number));
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace commands
