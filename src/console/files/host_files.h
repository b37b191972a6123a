#pragma once
// Whole-file services on host paths, for the commands and the data base tools: reading a file,
// replacing one safely, copying, making and listing directories. Failures raise the numbered errors
// of the trap, as the record file services do, each naming the call of the service that failed.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/error.h"

namespace console {

// The whole file; nothing when it does not exist.
std::optional<std::string> read_host_file(const std::string& host_path,
                                          SourcePlace where = SourcePlace::here());
// A regular file whole, as long as it is when opened: its length asked first, then read in one call
// where the system gives that many bytes at once; nothing when the path names no regular file (none
// at all, a directory, a FIFO, a device). For a reader that holds the data base lock, which keeps
// the writers out.
std::optional<std::string> read_regular_host_file(const std::string& host_path,
                                                  SourcePlace where = SourcePlace::here());
// The size of a regular file; nothing when it does not exist.
std::optional<int64_t> host_file_size(const std::string& host_path, SourcePlace where = SourcePlace::here());
// Writes bytes to a new file beside host_path, flushes it, renames it into place and flushes the
// directory: whatever fails, host_path holds its old bytes or the new ones, never part of them. A
// symbolic link is followed to the file it names, which is replaced; the link stays.
void replace_host_file(const std::string& host_path, std::string_view bytes,
                       SourcePlace where = SourcePlace::here());
// Writes bytes where a command's output goes. A regular file, or a name that does not exist yet, is
// replaced as replace_host_file replaces it. Anything else - a device, a FIFO, a terminal, an open
// descriptor named as /dev/fd/N or /dev/stdout - is opened as it is and written in place, each write,
// the flush and the close checked: renaming over it would take it from whoever else uses it. A
// directory raises 75.
void write_host_output(const std::string& host_path, std::string_view bytes,
                       SourcePlace where = SourcePlace::here());
// The file a chain of symbolic links ends at: host_path itself when it is no link, and a name of an
// open descriptor (/dev/fd/N) as it is. The end need not exist.
std::string host_link_end(const std::string& host_path, SourcePlace where = SourcePlace::here());
// Removes a file and flushes its directory, so that the removal is on the disk when the call
// returns; a file that is not there is no error.
void remove_host_file(const std::string& host_path, SourcePlace where = SourcePlace::here());
// Writes a new file (a name that must not exist), flushed to the disk with its directory; a write
// that fails removes what it began.
void write_new_host_file(const std::string& host_path, std::string_view bytes,
                         SourcePlace where = SourcePlace::here());
// Copies a file to a new name (which must not exist), flushed to the disk.
void copy_host_file(const std::string& from, const std::string& to, SourcePlace where = SourcePlace::here());
// Makes a new directory (an existing one raises 75) and flushes its parent.
void make_host_directory(const std::string& host_path, SourcePlace where = SourcePlace::here());
// Makes every missing folder of a host path, from the top (its root is taken as there).
void make_host_directories(const std::string& host_path, SourcePlace where = SourcePlace::here());
// The absolute form of a path a user named on the command line, as the system's users write paths
// (on Windows a drive's, a share's or a \\?\ path too): from the working directory, "." and ".."
// taken out, "/" between the folders. Raises 71 for a drive that is not there.
std::string absolute_host_path(const std::string& path, SourcePlace where = SourcePlace::here());
// The folder a host path names its file in ("." for a bare name) and the file's name; on Windows a
// backslash separates too. The root stays whole ("/" on POSIX, "C:/" or "//server/share/").
struct HostPathParts {
  std::string folder, name;
};
HostPathParts split_host_path(const std::string& host_path);
// Removes an empty directory and flushes its parent; one that is not there is no error.
void remove_host_directory(const std::string& host_path, SourcePlace where = SourcePlace::here());
// The names in a directory, without "." and "..", in byte order.
std::vector<std::string> list_host_directory(const std::string& host_path,
                                             SourcePlace where = SourcePlace::here());
bool is_host_directory(const std::string& host_path);
// A regular file (not a directory, FIFO or device).
bool is_host_file(const std::string& host_path);
// The local date and time now.
std::tm host_local_time();

}  // namespace console
