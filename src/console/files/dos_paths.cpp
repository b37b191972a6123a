// The DOS path mapping, existence and wild-card deletion.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "console/error.h"
#include "console/files/dos_files.h"
#include "console/files/host_io.h"
#include "console/files/internal.h"
#include "console/system.h"
#include "console/text/ascii.h"
#include VELAIR_SYSTEM_NAMES

namespace console {

using namespace detail;

namespace {

// The name in `dir` that equals `name` without regard to case. Of several, the smallest in byte
// order wins, so that every operation settles on the same file whatever order the directory lists.
std::optional<std::string> find_caseless(const std::string& dir, std::string_view name) {
  std::vector<std::string> entries;
  if (host_io().list_directory(dir.empty() ? "." : dir, entries) < 0) return std::nullopt;
  std::optional<std::string> best;
  for (std::string& entry : entries)
    if (same_name(entry, name) && (!best || entry < *best)) best = std::move(entry);
  return best;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A name without an extension matches as if it ended in a dot, so "*.*" takes every file.
bool dos_match(std::string_view pattern, const std::string& name) {
  if (wildcard_match(pattern, name)) return true;
  return name.find('.') == std::string::npos && wildcard_match(pattern, name + ".");
}

}  // namespace

std::string map_path(std::string_view dos_path, SourcePlace where) try {
  SplitPath split = split_path(dos_path);
  std::string host = split.host;
  const std::vector<std::string_view>& parts = split.parts;

  // Nearly every path names an existing file exactly as written: one stat settles it, and the
  // component walk below (a listing per unmatched name) runs only when it fails.
  {
    std::string direct = direct_path(split);
    HostStat st;
    const int e = direct.empty() ? -ENOENT : host_io().stat(direct, st);
    if (e == 0) return direct;
    // A new file, or one named in another case, in a folder that is there as written: its folder
    // needs no walk, only a listing for the name (the walk would keep every folder's name too, and
    // find the last name just so).
    const bool plain = !parts.empty() && std::none_of(parts.begin(), parts.end(), [](std::string_view p) {
      return p == "." || p == "..";  // navigation the walk takes as it stands
    });
    if (e == -ENOENT && plain) {
      const std::string_view last = parts.back();
      SplitPath folder = split;
      folder.parts.pop_back();
      const std::string dir = direct_path(folder);
      if (!dir.empty() && host_io().stat(dir, st) == 0 && st.type == HostFileType::directory) {
        std::vector<std::string> entries;
        std::optional<std::string> found;
        if (host_io().list_directory(dir, entries) == 0) {
          for (std::string& entry : entries) {
            if (entry == last) {
              found = std::move(entry);  // as lstat finds it: a link that leads nowhere
              break;
            }
            if (same_name(entry, last) && (!found || entry < *found)) found = std::move(entry);
          }
        }
        return join(dir, found ? *found : std::string(last));
      }
    }
  }

  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool last = i + 1 == parts.size();
    // "." and ".." are the directory navigation the user typed; they go to the host as they stand and
    // are never matched against a listed name.
    if (part == ".") {
      // (Assigned as a character: GCC 12 takes a literal here for an overlapping copy, -Wrestrict.)
      if (last && host.empty()) host.assign(1, '.');
      continue;
    }
    std::string name(part);
    if (part != "..") {
      HostStat st;
      if (const int e = -host_io().lstat(join(host, name), st); e > 0) {
        if (e == EACCES) report_error(err::permission_denied);
        if (e == ENAMETOOLONG) report_error(err::bad_file_name);
        std::optional<std::string> found = (e == ENOENT) ? find_caseless(host, part) : std::nullopt;
        if (found) {
          name = *found;
        } else if (!last) {
          report_error(err::path_not_found);
        }
      }
    }
    host = join(host, name);
    if (!last) {
      HostStat st;
      if (host_io().stat(host, st) != 0 || st.type != HostFileType::directory)
        report_error(err::path_not_found);
    }
  }
  return host.empty() ? std::string(".") : host;
} catch (Error& e) {
  e.called_at(where);
  throw;
}

std::string path_text(std::string_view host_path) {
  std::string text(host_path);
  if (backslash_separates()) std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

bool backslash_separates() {
  return system_path_separator == '\\';
}

std::string_view drive_not_ready_text() {
  return system_drive_not_ready;
}

bool file_exists(std::string_view dos_path) {
  std::string host;
  try {
    host = map_path(dos_path);
  } catch (const Error&) {
    return false;  // a path that cannot be mapped names no file
  }
  // Non-blocking, so that a FIFO without a writer answers at once.
  const int fd = open_host(host, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  HostStat st;
  const bool is_file = host_io().fstat(fd, st) == 0 && st.type != HostFileType::directory;
  host_io().close(fd);
  return is_file;
}

void delete_files(std::string_view dos_pattern, SourcePlace where) try {
  std::size_t cut = dos_pattern.find_last_of("\\/");
  std::string_view dir_part, name_pattern;
  if (cut != std::string_view::npos) {
    dir_part = dos_pattern.substr(0, cut + 1);
    name_pattern = dos_pattern.substr(cut + 1);
  } else if (dos_pattern.size() >= 2 && dos_pattern[1] == ':') {
    dir_part = dos_pattern.substr(0, 2);
    name_pattern = dos_pattern.substr(2);
  } else {
    name_pattern = dos_pattern;
  }
  HostIo& io = host_io();
  std::string dir = map_path(dir_part);
  HostStat st;
  if (io.stat(dir, st) != 0 || st.type != HostFileType::directory) report_error(err::path_not_found);

  std::vector<std::string> names, matches;
  if (const int e = -io.list_directory(dir, names); e > 0) raise_open_error(e);
  for (std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;  // hidden files are never matched
    if (!dos_match(name_pattern, name)) continue;
    HostStat fst;
    if (io.stat(join(dir, name), fst) == 0 && fst.type == HostFileType::regular)
      matches.push_back(std::move(name));
  }
  if (matches.empty()) report_error(err::file_not_found);
  std::sort(matches.begin(), matches.end());
  for (const std::string& name : matches) {
    const int e = -io.unlink(join(dir, name));
    if (e <= 0) continue;
    switch (e) {
      case ENOENT:
        continue;  // already gone: what was asked for holds
      case EACCES:
      case EPERM:
        report_error(err::path_file_access);
      case EROFS:
        report_error(err::permission_denied);
      default:
        report_error(err::file_not_found);
    }
  }
} catch (Error& e) {
  e.called_at(where);
  throw;
}

char current_drive() {
  return system::current_drive();
}

}  // namespace console
