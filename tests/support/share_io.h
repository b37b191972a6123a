#pragma once
// A network share as the file services meet it: every file-system call on a path under one folder, or
// on a descriptor opened there, is counted by its kind and may be held back by a round trip, as a
// share's client sends each of them to its server (the client caches nothing once two machines use
// the same files). Calls elsewhere (the working folder, an export's output) pass untouched.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/files/host_io.h"

namespace test_support {

struct CallCounts {
  long opens = 0, closes = 0, reads = 0, writes = 0, flushes = 0, locks = 0, renames = 0;
  long looks = 0;   // stat, fstat, lstat, the links followed, the directory listed
  long others = 0;  // unlink, mkdir, rmdir, ftruncate
  long total() const { return opens + closes + reads + writes + flushes + locks + renames + looks + others; }
  CallCounts operator-(const CallCounts& o) const {
    return {opens - o.opens, closes - o.closes,   reads - o.reads, writes - o.writes, flushes - o.flushes,
            locks - o.locks, renames - o.renames, looks - o.looks, others - o.others};
  }
};

class ShareIo : public console::ForwardingHostIo {
 public:
  // folder: the share's host path; round_trip: the time each call on it is held back.
  ShareIo(console::HostIo& inner, const std::string& folder,
          std::chrono::microseconds round_trip = std::chrono::microseconds(0))
      : ForwardingHostIo(inner), folder_(absolute(folder)), round_trip_(round_trip) {}

  CallCounts counts;
  // Each call on the share as "kind name" (the name of its file, or of the file its descriptor was
  // opened on), while set: what a count is made of.
  std::vector<std::string>* log = nullptr;
  void set_round_trip(std::chrono::microseconds t) { round_trip_ = t; }

  int open(const std::string& path, int flags, unsigned mode) override {
    const bool shared = on_share(path);
    if (shared) call(counts.opens, "open", path);
    const int fd = inner().open(path, flags, mode);
    if (shared && fd >= 0) descriptors_[fd] = path;
    return fd;
  }
  int close(int fd) override {
    on(fd, counts.closes, "close");
    descriptors_.erase(fd);
    return inner().close(fd);
  }
  int64_t read(int fd, void* buffer, std::size_t n) override {
    on(fd, counts.reads, "read");
    return inner().read(fd, buffer, n);
  }
  int64_t pread(int fd, void* buffer, std::size_t n, int64_t offset) override {
    on(fd, counts.reads, "pread");
    return inner().pread(fd, buffer, n, offset);
  }
  int64_t write(int fd, const void* bytes, std::size_t n) override {
    on(fd, counts.writes, "write");
    return inner().write(fd, bytes, n);
  }
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    on(fd, counts.writes, "pwrite");
    return inner().pwrite(fd, bytes, n, offset);
  }
  int ftruncate(int fd, int64_t length) override {
    on(fd, counts.others, "ftruncate");
    return inner().ftruncate(fd, length);
  }
  int fstat(int fd, console::HostStat& st) override {
    on(fd, counts.looks, "fstat");
    return inner().fstat(fd, st);
  }
  int stat(const std::string& path, console::HostStat& st) override {
    at(path, counts.looks, "stat");
    return inner().stat(path, st);
  }
  int lstat(const std::string& path, console::HostStat& st) override {
    at(path, counts.looks, "lstat");
    return inner().lstat(path, st);
  }
  int link_end(const std::string& path, console::HostLinkEnd& end) override {
    at(path, counts.looks, "link_end");
    return inner().link_end(path, end);
  }
  int fdatasync(int fd) override {
    on(fd, counts.flushes, "fdatasync");
    return inner().fdatasync(fd);
  }
  int fsync(int fd) override {
    on(fd, counts.flushes, "fsync");
    return inner().fsync(fd);
  }
  int rename(const std::string& from, const std::string& to) override {
    if (on_share(from) || on_share(to)) call(counts.renames, "rename", from);
    return inner().rename(from, to);
  }
  int unlink(const std::string& path) override {
    at(path, counts.others, "unlink");
    return inner().unlink(path);
  }
  int mkdir(const std::string& path, unsigned mode) override {
    at(path, counts.others, "mkdir");
    return inner().mkdir(path, mode);
  }
  int rmdir(const std::string& path) override {
    at(path, counts.others, "rmdir");
    return inner().rmdir(path);
  }
  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    at(path, counts.looks, "list_directory");
    return inner().list_directory(path, names);
  }
  int flock(int fd, int operation) override {
    on(fd, counts.locks, "flock");
    return inner().flock(fd, operation);
  }
  int lock_region(int fd, int operation) override {
    on(fd, counts.locks, "lock_region");
    return inner().lock_region(fd, operation);
  }

 private:
  static std::string absolute(const std::string& path) {
    std::string out =
        std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().generic_string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
  }
  bool on_share(const std::string& path) const {
    const std::string p = absolute(path);
    return p.compare(0, folder_.size(), folder_) == 0 &&
           (p.size() == folder_.size() || p[folder_.size()] == '/');
  }
  void call(long& count, const char* kind, const std::string& path) {
    ++count;
    if (log)
      log->push_back(std::string(kind) + " " + std::filesystem::path(path).filename().generic_string());
    if (round_trip_.count() == 0) return;
    // Waited out rather than slept: a sleep overshoots a fraction of a millisecond by about as much.
    const auto until = std::chrono::steady_clock::now() + round_trip_;
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  void on(int fd, long& count, const char* kind) {
    if (auto it = descriptors_.find(fd); it != descriptors_.end()) call(count, kind, it->second);
  }
  void at(const std::string& path, long& count, const char* kind) {
    if (on_share(path)) call(count, kind, path);
  }

  std::string folder_;
  std::chrono::microseconds round_trip_;
  std::map<int, std::string> descriptors_;  // the path each was opened on
};

}  // namespace test_support
