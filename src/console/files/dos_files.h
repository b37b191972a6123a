#pragma once
// Record files, the item line and the other file services. DOS paths of the parameters file are
// mapped onto the host here: drive C: (or no drive) is the working directory, "\" and "/" both
// separate, components match existing names without regard to case, and new files get the
// upper-case names the system uses. Failures raise the numbered errors of the trap, each naming the
// call of the service that failed (`where`, the caller's place when left out).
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

RecordFile open_record_file(std::string_view dos_path, int record_length,
                            SourcePlace where = SourcePlace::here());
void set_field_list(RecordFile& f, std::vector<int> widths, SourcePlace where = SourcePlace::here());
void read_record(RecordFile& f, long n, SourcePlace where = SourcePlace::here());
void write_record(RecordFile& f, long n, SourcePlace where = SourcePlace::here());
void set_field(RecordFile& f, int k, std::string_view text, SourcePlace where = SourcePlace::here());
std::string field_text(const RecordFile& f, int k, SourcePlace where = SourcePlace::here());
// Flushes written data to the disk before closing.
void close_file(RecordFile& f, SourcePlace where = SourcePlace::here());
// Cuts the file to `length` bytes (or lengthens it with NUL bytes); flushed on close, as a write is.
void truncate_file(RecordFile& f, int64_t length, SourcePlace where = SourcePlace::here());
// How many records the file reaches into now, a last partial record included.
long records_in_file(const RecordFile& f, SourcePlace where = SourcePlace::here());
// One read of up to `length` bytes from byte `offset` on into `into`: how many it gave, fewer where
// the file ends (or where the system gives fewer at once), 0 from its end on.
std::size_t read_at(const RecordFile& f, int64_t offset, char* into, std::size_t length,
                    SourcePlace where = SourcePlace::here());

std::string int_to_bytes(int16_t value);       // 2 bytes, low byte first
int16_t bytes_to_int(std::string_view bytes);  // the first 2 bytes

using Item = std::variant<std::string, int16_t>;
enum class ItemKind { text, integer };
void write_items(std::string_view dos_path, const std::vector<Item>& items,
                 SourcePlace where = SourcePlace::here());
std::vector<Item> read_items(std::string_view dos_path, const std::vector<ItemKind>& kinds,
                             SourcePlace where = SourcePlace::here());

bool file_exists(std::string_view dos_path);
void delete_files(std::string_view dos_pattern, SourcePlace where = SourcePlace::here());
char current_drive();

// The host path of a DOS path (existing components matched without regard to case; a missing last
// component keeps its name as given). Raises 71 for a drive other than C:, 76 when a directory is missing.
std::string map_path(std::string_view dos_path, SourcePlace where = SourcePlace::here());
// A host path as the system's own users write it, for messages: on Windows every "/" a backslash.
std::string path_text(std::string_view host_path);
// Whether a backslash separates folders in the system's paths (on Windows), so that a message may
// show it as it is.
bool backslash_separates();
// The words for a drive letter that names no drive here.
std::string_view drive_not_ready_text();

// The data base lock: an advisory lock on a whole data base directory, held for one store
// operation. It is a byte-range lock of VELAIR.LCK in the directory, the same bytes on every system,
// so that both systems' builds (and two machines on a network file system) wait for each other; on
// POSIX the directory's flock, which earlier versions took, is held as well. A lock held elsewhere
// is waited for. A reader takes it too, so that it never sees a batch half-written; where the lock
// file cannot be made (read-only media, a share this user may only read), a reader goes on without it.
enum class LockUse { writer, reader };

class DirectoryLock {
 public:
  explicit DirectoryLock(std::string_view dos_directory, LockUse use = LockUse::writer,
                         SourcePlace where = SourcePlace::here());
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Whether the lock is held (a reader's may not be).
  bool held() const { return held_; }

 private:
  bool held_ = false;
  uint64_t device_ = 0, inode_ = 0;  // the lock file's
};

// The name of the lock file in an aircraft directory.
inline constexpr std::string_view lock_file_name = "VELAIR.LCK";

// What the lock says while the process goes on, once a lock: that it has waited a second for
// another copy and goes on waiting, and that a reader reads without the lock. Given the DOS
// directory. The commands say so on stderr; unset (the full-screen program), nothing is said.
struct LockNotices {
  void (*waiting)(std::string_view dos_directory) = nullptr;
  void (*reading_unlocked)(std::string_view dos_directory) = nullptr;
};
void set_lock_notices(LockNotices notices);

}  // namespace console
