#pragma once
// Shared by the fuzz targets: failed invariants abort (libFuzzer then keeps the input as a crash),
// a scratch directory for the file targets, and a cursor that takes values off the fuzz input.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// An invariant the code under test must keep whatever the input; a break is reported as a crash.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// A directory of the target's own for the files an input becomes. It is emptied before each input
// and removed when the process ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    // The store flushes every write to the disk; in memory that costs nothing and the runs go faster.
    const char* tmp = std::getenv("TMPDIR");
    const char* base = tmp && *tmp ? tmp : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/velair_fuzz_XXXXXX";
    if (!mkdtemp(templ.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = templ;
  }
  ~ScratchDirectory() {
    clear();
    ::rmdir(path_.c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Removes every file the last input left (the targets create no subdirectories).
  void clear() const {
    DIR* d = ::opendir(path_.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      ::unlink(file(name).c_str());
    }
    ::closedir(d);
  }

  void write(std::string_view name, std::string_view bytes) const {
    std::FILE* f = std::fopen(file(name).c_str(), "wb");
    require(f != nullptr, "scratch file can be created");
    if (!bytes.empty())
      require(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "scratch file written");
    std::fclose(f);
  }

  // The whole file, or "" when it is missing.
  std::string read(std::string_view name) const {
    std::string out;
    std::FILE* f = std::fopen(file(name).c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
  }

 private:
  std::string path_;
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
