#pragma once
// The system's host file layer in a temporary directory, and a layer over it that writes down what it
// is asked to do, for the tests of every system and those of one.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/error.h"
#include "console/files/host_io.h"
#include "support/error_of.h"
#include "support/test_system.h"

namespace host_io_test {

namespace fs = std::filesystem;

// Writes down every operation that changes what the disk holds, with the path of its descriptor.
class Recorder : public console::ForwardingHostIo {
 public:
  using ForwardingHostIo::ForwardingHostIo;
  std::vector<std::string> log;

  int open(const std::string& path, int flags, unsigned mode) override {
    int fd = ForwardingHostIo::open(path, flags, mode);
    if (fd >= 0) paths_[fd] = fs::path(path).filename().string();
    if (fd >= 0 && (flags & O_CREAT)) log.push_back("create " + name(fd));
    return fd;
  }
  int close(int fd) override {
    paths_.erase(fd);
    return ForwardingHostIo::close(fd);
  }
  int64_t write(int fd, const void* bytes, std::size_t n) override {
    log.push_back("write " + name(fd) + " " + std::to_string(n));
    return ForwardingHostIo::write(fd, bytes, n);
  }
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    log.push_back("pwrite " + name(fd) + " " + std::to_string(offset) + " " + std::to_string(n));
    return ForwardingHostIo::pwrite(fd, bytes, n, offset);
  }
  int fdatasync(int fd) override {
    log.push_back("fdatasync " + name(fd));
    return ForwardingHostIo::fdatasync(fd);
  }
  int fsync(int fd) override {
    log.push_back("fsync " + name(fd));
    return ForwardingHostIo::fsync(fd);
  }
  int rename(const std::string& from, const std::string& to) override {
    log.push_back("rename " + fs::path(from).filename().string() + " " + fs::path(to).filename().string());
    return ForwardingHostIo::rename(from, to);
  }

 private:
  std::string name(int fd) const {
    auto it = paths_.find(fd);
    return it == paths_.end() ? "?" : it->second;
  }
  std::map<int, std::string> paths_;
};

class HostIoTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = test_support::make_temp_dir("host_io_test_"); }
  void TearDown() override { fs::remove_all(root_); }
  // A host path as the file services make one, with '/' between the names on every system.
  std::string path(const std::string& name) const { return (root_ / name).generic_string(); }

  fs::path root_;
};

}  // namespace host_io_test
