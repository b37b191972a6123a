#pragma once
// Record files, the item line and the other file services. DOS paths of the parameters file are
// mapped onto the host here: drive C: (or no drive) is the working directory, "\" and "/" both
// separate, components match existing names without regard to case, and new files get the
// upper-case names the system uses. Failures raise the numbered errors of the trap.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/error.h"

namespace console {

struct RecordFile {
  std::string path;         // the DOS path as given
  std::string host_path;    // where it lives on the host
  int length = 0;           // record length L
  std::string buffer;       // exactly L bytes
  std::vector<int> fields;  // field widths laid over the buffer
  int fd = -1;
  bool written = false;  // flushed to the disk on close when true

  RecordFile() = default;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  // A file still open here was left by an error between opening and close_file: it is flushed and
  // closed quietly, so no descriptor leaks however an operation ends.
  ~RecordFile();
};

RecordFile open_record_file(std::string_view dos_path, int record_length);
void set_field_list(RecordFile& f, std::vector<int> widths);
void read_record(RecordFile& f, long n);
void write_record(RecordFile& f, long n);
void set_field(RecordFile& f, int k, std::string_view text);
std::string field_text(const RecordFile& f, int k);
void close_file(RecordFile& f);  // flushes written data to the disk before closing
// Cuts the file to `length` bytes (or lengthens it with NUL bytes); flushed on close, as a write is.
void truncate_file(RecordFile& f, int64_t length);
// How many records the file reaches into now, a last partial record included.
long records_in_file(const RecordFile& f);

std::string int_to_bytes(int16_t value);       // 2 bytes, low byte first
int16_t bytes_to_int(std::string_view bytes);  // the first 2 bytes

using Item = std::variant<std::string, int16_t>;
enum class ItemKind { text, integer };
void write_items(std::string_view dos_path, const std::vector<Item>& items);
std::vector<Item> read_items(std::string_view dos_path, const std::vector<ItemKind>& kinds);

bool file_exists(std::string_view dos_path);
void delete_files(std::string_view dos_pattern);
char current_drive();

// The host path of a DOS path (existing components matched without regard to case; a missing last
// component keeps its name as given). Raises 71 for a drive other than C:, 76 when a directory is missing.
std::string map_path(std::string_view dos_path);
// A host path as the system's own users write it, for messages: on Windows every "/" a backslash.
std::string path_text(std::string_view host_path);
// Whether a backslash separates folders in the system's paths (on Windows), so that a message may
// show it as it is.
bool backslash_separates();
// The words for a drive letter that names no drive here.
std::string_view drive_not_ready_text();

// An advisory lock on a whole data base directory, held for one store operation.
class DirectoryLock {
 public:
  explicit DirectoryLock(std::string_view dos_directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace console
