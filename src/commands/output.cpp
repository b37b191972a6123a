// Where a command's result goes: standard output, or a file the user names - but never one of the
// data base's own files.
#include <cerrno>
#include <ostream>
#include <string_view>

#include "commands/commands.h"
#include "commands/data_base.h"
#include "commands/messages.h"
#include "console/error.h"
#include "console/files/host_files.h"
#include "console/files/host_io.h"
#include "console/text/ascii.h"
#include "store/file_names.h"

namespace commands {

namespace {

// AIRCRAFT.DAT with the journals kept beside it while a save or an import is unfinished, RECORD.IDX
// and the letter indexes, in any case: the names the data base's files may have.
bool is_data_base_name(std::string name) {
  name = console::ascii_upper(name);
  const std::string_view index = store::index_extension;
  return name == store::data_file_name || name == store::save_copy_name ||
         name == store::import_journal_name ||
         (name.size() > index.size() && name.compare(name.size() - index.size(), index.size(), index) == 0);
}

bool same_file(const console::HostStat& a, const console::HostStat& b) {
  return a.device == b.device && a.inode == b.inode;
}

// What keeps a command from writing its result to output, in words; empty when nothing does. A file of the
// data base is found by what it is (device and inode), so no other name of it - a link, another
// case, /dev/fd/N - gets past; and no file is made under such a name in the data base's directory,
// where the data base would find it as its own.
std::string output_problem(const std::string& dir, const std::string& output) {
  console::HostIo& io = console::host_io();
  console::HostStat target, directory, parent;
  if (const int e = -io.stat(output, target); e > 0) {
    if (e != ENOENT) return path_error_text(e);
    const console::HostPathParts end = console::split_host_path(console::host_link_end(output));
    if (io.stat(dir, directory) == 0 && io.stat(end.folder, parent) == 0 && same_file(directory, parent) &&
        is_data_base_name(end.name))
      return "is a name of the data base's files; no command writes one";
    return {};  // a missing file is made
  }
  if (target.type == console::HostFileType::directory) return path_error_text(EISDIR);
  for (const std::string& name : console::list_host_directory(dir)) {
    console::HostStat st;
    if (is_data_base_name(name) && io.stat(dir + name, st) == 0 && same_file(st, target))
      return "is the data base's " + visible(name) + "; no command writes over a file of the data base";
  }
  return {};
}

}  // namespace

int write_result(const std::string& dir, const std::string& text, const std::string& output,
                 std::ostream& out, std::ostream& err) {
  if (output.empty() || output == "-") {
    out << text << std::flush;
    if (!out) {
      report(err, "standard output", "cannot be written");
      return exit_failed;
    }
    return exit_done;
  }
  try {
    if (const std::string problem = output_problem(dir, output); !problem.empty()) {
      report(err, visible_path(output), problem);
      return exit_failed;
    }
    console::write_host_output(output, text);
  } catch (const console::Error& e) {
    report(err, visible_path(output), error_text(e.number));
    return exit_failed;
  }
  return exit_done;
}

}  // namespace commands
