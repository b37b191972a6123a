#pragma once
// A directory whose files are reached by their names: the path put before each name, as the
// parameters file gives it (a DOS path) or as a command resolved it (a host path, which the mapping
// takes as it stands). Made once from that path; the path of a file in it is mapped onto the host by
// the file services at every use and never kept, so that a folder another copy makes, renames or
// removes between two uses is seen, and a missing one raises 76 at the use that meets it.
#include <string>
#include <string_view>
#include <utility>

#include "console/files/dos_files.h"

namespace console {

class Directory {
 public:
  explicit Directory(std::string path) : path_(std::move(path)) {}

  // The path as given, its last separator included: the lock takes it so.
  const std::string& path() const { return path_; }
  // The path of the file `name` in it, which the file services map at their use.
  std::string file(std::string_view name) const {
    std::string out;
    out.reserve(path_.size() + name.size());
    out += path_;
    out += name;
    return out;
  }
  // Where that file lives on the host now (map_path).
  std::string host_file(std::string_view name) const { return map_path(file(name)); }

 private:
  std::string path_;
};

}  // namespace console
