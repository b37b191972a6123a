#pragma once
// A host file layer that records every operation changing the files below one directory (creations,
// writes with their offsets and bytes, truncations, renames, removals, new directories, data flushes
// and directory flushes) and passes everything on to the layer under it.
#include <map>
#include <set>
#include <string>

#include "console/files/host_io.h"
#include "crash_states.h"

namespace crash {

// The bytes of a host file; nothing when it cannot be read.
std::string read_whole(const std::string& path);
// What is in a host directory, below it, as a state (the lock file aside: the recording leaves it out).
DiskState read_tree(const std::string& host_dir);

// Makes a host directory hold exactly a state: everything else in it is removed.
void write_tree(const std::string& host_dir, const DiskState& state);

class Recorder : public console::ForwardingHostIo {
 public:
  // `root` is a host directory; what it holds now becomes the recording's starting files.
  Recorder(console::HostIo& inner, std::string root);

  const Recording& recording() const { return rec_; }
  std::size_t op_count() const { return rec_.ops.size(); }

  int open(const std::string& path, int flags, unsigned mode) override;
  int close(int fd) override;
  int64_t write(int fd, const void* bytes, std::size_t n) override;
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override;
  int ftruncate(int fd, int64_t length) override;
  int fdatasync(int fd) override;
  int fsync(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int mkdir(const std::string& path, unsigned mode) override;
  int64_t read(int fd, void* buffer, std::size_t n) override;

 private:
  struct Open {
    int file = -1;    // a file's id, or -1 for a directory
    std::string dir;  // a directory's path
    int64_t position = 0;
  };
  // The path below the root, or nothing for a path outside it.
  bool relative(const std::string& host, std::string& out) const;
  void snapshot(const std::string& host, const std::string& rel);
  void record_write(int fd, const void* bytes, int64_t n, int64_t offset);
  int sync(int fd, int result);

  std::string root_;
  Recording rec_;
  std::map<std::string, int> names_;  // path below the root -> file id
  std::set<std::string> dirs_;
  std::map<int, Open> open_;
  int next_id_ = 0;
};

}  // namespace crash
