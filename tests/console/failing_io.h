#pragma once
// Host file layers for tests of what a failure part-way leaves behind: a disk that fills up at a
// chosen write, and a power cut at a chosen operation. Both pass everything else on.
#include <cerrno>
#include <set>
#include <string>

#include "console/files/host_io.h"

namespace test_io {

inline std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// From the `first`-th write (counted from 0) to a file named `name` on, the disk is full: that write
// fails with ENOSPC, and so does every later one that would lengthen a file (or, with `in_place_too`,
// every later write to that file at all). With `at_flush`, it is instead the first flush of that file
// that reports the full disk, once, as a file system that allocates late does.
class FullDisk : public console::ForwardingHostIo {
 public:
  struct Options {
    bool at_flush = false;
    bool in_place_too = false;
  };
  FullDisk(console::HostIo& inner, std::string name, int first, Options options)
      : ForwardingHostIo(inner), name_(std::move(name)), first_(first), options_(options) {}
  FullDisk(console::HostIo& inner, std::string name, int first)
      : FullDisk(inner, std::move(name), first, {}) {}

  bool tripped() const { return tripped_; }

  int open(const std::string& path, int flags, unsigned mode) override {
    const int fd = inner().open(path, flags, mode);
    if (fd >= 0 && base_name(path) == name_) watched_.insert(fd);
    return fd;
  }
  int close(int fd) override {
    watched_.erase(fd);
    return inner().close(fd);
  }
  int64_t write(int fd, const void* bytes, std::size_t n) override {
    if (refuses(fd, -1, n)) return -ENOSPC;
    return inner().write(fd, bytes, n);
  }
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    if (refuses(fd, offset, n)) return -ENOSPC;
    return inner().pwrite(fd, bytes, n, offset);
  }
  int fdatasync(int fd) override {
    if (options_.at_flush && !tripped_ && watched_.count(fd)) {
      tripped_ = true;
      return -ENOSPC;
    }
    return inner().fdatasync(fd);
  }

 private:
  bool refuses(int fd, int64_t offset, std::size_t n) {
    const bool watched = watched_.count(fd) > 0;
    if (!tripped_) {
      if (options_.at_flush || !watched || writes_++ < first_) return false;
      tripped_ = true;
      return true;
    }
    if (options_.at_flush) return false;
    if (watched && options_.in_place_too) return true;
    console::HostStat st;
    if (inner().fstat(fd, st) < 0) return true;
    return offset < 0 || offset + static_cast<int64_t>(n) > st.size;
  }

  std::string name_;
  int first_;
  Options options_;
  std::set<int> watched_;
  int writes_ = 0;
  bool tripped_ = false;
};

// What a power cut throws: past every handler of the program's numbered errors, as a process that
// stops dead never reaches them.
struct PowerCut {};

// Cuts the power at the `at`-th operation (counted from 0) that changes a file: a write, truncation,
// flush, rename or removal. That operation is not done and PowerCut is thrown; every later one fails
// quietly, so that the clean-up on the way out changes nothing either.
//
// A process that stops dead holds no handle afterwards, but PowerCut leaves the code between the
// cut and its catch half run: a descriptor opened there may never be closed (the cut can come
// between an open and the statement that takes charge of its descriptor). The end of this layer is
// the end of the process: it closes every descriptor opened through it and still open. That
// matters where a removed file keeps its name while a handle to it is open (Windows without POSIX
// delete semantics): a journal the repair removes would otherwise stay, named, after it.
class PowerCutAt : public console::ForwardingHostIo {
 public:
  PowerCutAt(console::HostIo& inner, int at) : ForwardingHostIo(inner), at_(at) {}
  ~PowerCutAt() override {
    for (int fd : open_) inner().close(fd);
  }
  PowerCutAt(const PowerCutAt&) = delete;
  PowerCutAt& operator=(const PowerCutAt&) = delete;
  bool cut() const { return cut_; }
  int changes() const { return count_; }  // the changing operations seen so far

  int open(const std::string& path, int flags, unsigned mode) override {
    const int fd = inner().open(path, flags, mode);
    if (fd >= 0) open_.insert(fd);
    return fd;
  }
  int close(int fd) override {
    open_.erase(fd);
    return inner().close(fd);
  }

  int64_t write(int fd, const void* bytes, std::size_t n) override {
    change();
    return cut_ ? -EIO : inner().write(fd, bytes, n);
  }
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    change();
    return cut_ ? -EIO : inner().pwrite(fd, bytes, n, offset);
  }
  int ftruncate(int fd, int64_t length) override {
    change();
    return cut_ ? -EIO : inner().ftruncate(fd, length);
  }
  int fdatasync(int fd) override {
    change();
    return cut_ ? -EIO : inner().fdatasync(fd);
  }
  int fsync(int fd) override {
    change();
    return cut_ ? -EIO : inner().fsync(fd);
  }
  int rename(const std::string& from, const std::string& to) override {
    change();
    return cut_ ? -EIO : inner().rename(from, to);
  }
  int unlink(const std::string& path) override {
    change();
    return cut_ ? -EIO : inner().unlink(path);
  }

 private:
  void change() {
    if (cut_ || count_++ < at_) return;
    cut_ = true;
    throw PowerCut{};
  }
  int at_;
  int count_ = 0;
  bool cut_ = false;
  std::set<int> open_;
};

}  // namespace test_io
