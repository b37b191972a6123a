#pragma once
// A file system in memory behind the host file interface, for fuzz targets and tests: directories and
// regular files with case-sensitive names as on the host, descriptors with positions, and the errno
// values the host gives for the same mistakes (ENOENT, ENOTDIR, EEXIST, EISDIR, ENOTEMPTY, EBADF,
// ENAMETOOLONG, ENOSPC ...), which the console maps to its numbered errors as it maps the host's.
//
// Relative paths start at the root "/", which always exists. There are no links, owners or
// permission checks. Flushes succeed at once; a lock is exclusive (shared ones too) and waits for the
// holder on another descriptor to release it. One mutex serialises every operation.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/files/host_io.h"

namespace console {

class MemoryHostIo final : public HostIo {
 public:
  MemoryHostIo();
  ~MemoryHostIo() override;

  int open(const std::string& path, int flags, unsigned mode) override;
  int close(int fd) override;
  int64_t read(int fd, void* buffer, std::size_t n) override;
  int64_t pread(int fd, void* buffer, std::size_t n, int64_t offset) override;
  int64_t write(int fd, const void* bytes, std::size_t n) override;
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override;
  int ftruncate(int fd, int64_t length) override;
  int fstat(int fd, HostStat& st) override;
  int stat(const std::string& path, HostStat& st) override;
  int lstat(const std::string& path, HostStat& st) override;
  int link_end(const std::string& path, HostLinkEnd& end) override;
  int fdatasync(int fd) override;
  int fsync(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int mkdir(const std::string& path, unsigned mode) override;
  int rmdir(const std::string& path) override;
  int list_directory(const std::string& path, std::vector<std::string>& names) override;
  int flock(int fd, int operation) override;
  // The region's lock is kept apart from the flock, as the systems keep the two kinds apart.
  int lock_region(int fd, int operation) override;

  // From now on files may grow by at most `bytes` more in all (nothing: without limit); a write that
  // meets the limit stores what fits, and the next one reports ENOSPC, as a disk that fills up does.
  void set_space_left(std::optional<int64_t> bytes);
  // Descriptors open now; a test checks with it that nothing was left open.
  std::size_t open_descriptors() const;

  struct Node;

 private:
  struct OpenFile {
    std::shared_ptr<Node> node;
    int flags = 0;
    int64_t position = 0;
    bool locked[2] = {false, false};  // holds the file's flock, its region's lock
  };
  enum LockKind { whole_file = 0, region = 1 };
  struct Parent;

  int lookup(const std::string& path, std::shared_ptr<Node>& found) const;
  int parent(const std::string& path, Parent& out) const;
  OpenFile* descriptor(int fd);
  int64_t store(OpenFile& f, const void* bytes, std::size_t n, int64_t offset);
  void release_lock(OpenFile& f, LockKind kind);
  int take_lock(int fd, int operation, LockKind kind);

  mutable std::mutex mutex_;
  std::condition_variable unlocked_;
  std::shared_ptr<Node> root_;
  std::map<int, OpenFile> open_;
  uint64_t next_inode_ = 1;
  std::optional<int64_t> space_left_;
};

}  // namespace console
