#pragma once
// Whole-file services on host paths, for the commands and the data base tools: reading a file,
// replacing one safely, copying, making and listing directories. Failures raise the numbered errors
// of the trap, as the record file services do.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The whole file; nothing when it does not exist.
std::optional<std::string> read_host_file(const std::string& host_path);
// The size of a regular file; nothing when it does not exist.
std::optional<int64_t> host_file_size(const std::string& host_path);
// Writes bytes to a new file beside host_path, flushes it, renames it into place and flushes the
// directory: whatever fails, host_path holds its old bytes or the new ones, never part of them.
void replace_host_file(const std::string& host_path, std::string_view bytes);
// Removes a file and flushes its directory, so that the removal is on the disk when the call
// returns; a file that is not there is no error.
void remove_host_file(const std::string& host_path);
// Copies a file to a new name (which must not exist), flushed to the disk.
void copy_host_file(const std::string& from, const std::string& to);
// Makes a new directory (an existing one raises 75) and flushes its parent.
void make_host_directory(const std::string& host_path);
// The names in a directory, without "." and "..", in byte order.
std::vector<std::string> list_host_directory(const std::string& host_path);
bool is_host_directory(const std::string& host_path);
// A regular file (not a directory, FIFO or device).
bool is_host_file(const std::string& host_path);
// The local date and time now.
std::tm host_local_time();

}  // namespace console
