#pragma once
// Shared by the fuzz targets: failed invariants abort (libFuzzer then keeps the input as a crash),
// a scratch directory for the file targets, and a cursor that takes values off the fuzz input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/host_io.h"

namespace fuzz {

// An invariant the code under test must keep whatever the input; a break is reported as a crash.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// A directory of the target's own for the files an input becomes, reached through the console's
// host file interface: in the file system in memory when the target links it (fuzz/support/), else a
// new directory on the host. It is emptied before each input and removed when the process ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    if (&console::host_io() != &console::system_host_io()) {
      path_ = "/velair_fuzz";
      require(console::host_io().mkdir(path_, 0777) == 0, "scratch directory in memory can be made");
      return;
    }
    const char* tmp = std::getenv("TMPDIR");
    const char* base = tmp && *tmp ? tmp : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/velair_fuzz_XXXXXX";
    if (!mkdtemp(templ.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = templ;
    on_host_ = true;
  }
  ~ScratchDirectory() {
    clear();
    if (on_host_) ::rmdir(path_.c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Removes every file the last input left (the targets create no subdirectories).
  void clear() const {
    std::vector<std::string> names;
    if (console::host_io().list_directory(path_, names) < 0) return;
    for (const std::string& name : names) console::host_io().unlink(file(name));
  }

  void write(std::string_view name, std::string_view bytes) const {
    console::HostIo& io = console::host_io();
    const int fd = io.open(file(name), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    require(fd >= 0, "scratch file can be created");
    for (std::size_t done = 0; done < bytes.size();) {
      const int64_t n = io.write(fd, bytes.data() + done, bytes.size() - done);
      require(n > 0, "scratch file written");
      done += static_cast<std::size_t>(n);
    }
    io.close(fd);
  }

  // The whole file, or "" when it is missing.
  std::string read(std::string_view name) const {
    console::HostIo& io = console::host_io();
    std::string out;
    const int fd = io.open(file(name), O_RDONLY, 0);
    if (fd < 0) return out;
    char buf[4096];
    int64_t n;
    while ((n = io.read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    io.close(fd);
    return out;
  }

 private:
  std::string path_;
  bool on_host_ = false;
};

// Reads the fuzz input front to back; past its end every value is zero and every text empty.
class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() {
    const uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
  std::string_view bytes(std::size_t n) {
    const std::size_t take = n < size_ - pos_ ? n : size_ - pos_;
    std::string_view out(reinterpret_cast<const char*>(data_) + pos_, take);
    pos_ += take;
    return out;
  }
  std::string_view rest() { return bytes(size_ - pos_); }
  template <typename T>
  T value() {
    T v{};
    std::string_view b = bytes(sizeof v);
    __builtin_memcpy(&v, b.data(), b.size());
    return v;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace fuzz
