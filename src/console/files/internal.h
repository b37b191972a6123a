#pragma once
// What the file services share inside the console: the mapping of host failures onto the numbered
// errors, whole writes, flushes and the DOS path split. Not for use above the console.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::detail {

bool same_name(std::string_view a, std::string_view b);
bool is_separator(char c);
std::string join(const std::string& dir, std::string_view name);
// The directory a host path names its file in ("." for a bare name); '/' separates.
std::string parent_of(std::string path);

[[noreturn]] void raise_open_error(int e);
[[noreturn]] void raise_write_error(int e);
[[noreturn]] void raise_read_error(int e);

// Writes all of `bytes` at the file's position (offset < 0) or at `offset`.
void write_all(int fd, std::string_view bytes, int64_t offset);
// Flushes written data to the disk; a file that has nothing to flush (a device, a pipe) is no failure.
void sync_data(int fd);
void close_checked(int fd);
// A descriptor of host, or the negative errno.
int open_host(const std::string& host, int flags);
// Opens host with flags, creating the file when it is missing; a file created here has its
// directory entry synced at once.
int open_or_create(const std::string& host, int flags);

// A DOS path split into its host start (what the system makes of its drive and root) and its
// components.
struct SplitPath {
  std::string host;
  std::vector<std::string_view> parts;
};
SplitPath split_path(std::string_view dos_path);
// The host path with every component as written.
std::string direct_path(const SplitPath& p);

}  // namespace console::detail
