#pragma once
// The host file system under the console's file services. Every host file operation of the record
// files, the item line, the path mapping, the data base lock and the whole-file services goes through
// the one HostIo set for the process: the system's own unless a test or a fuzz target sets another (a
// file system in memory, or a wrapper that records each operation and passes it on).
//
// The operations (but link_end) are the system calls of the same names with two differences: a failure
// returns the negative errno value (errno itself is not part of the interface), and an interrupted call is
// retried below the interface, so no caller sees EINTR. Flags and modes are the POSIX O_*, LOCK_* and
// permission bits (the system's system_names.h gives the names it lacks); every descriptor is opened
// close-on-exec.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include VELAIR_SYSTEM_NAMES

namespace console {

enum class HostFileType { regular, directory, other };

struct HostStat {
  HostFileType type = HostFileType::other;
  int64_t size = 0;
  unsigned mode = 0;  // permission bits
  uint64_t device = 0, inode = 0;
};

// What a chain of symbolic links ends at: the path itself when it names no link (or nothing), else
// a name of the file the last link leads to, which need not exist.
struct HostLinkEnd {
  std::string path;
  // A name the system gives an open descriptor of the process (/dev/fd/N, /proc/PID/fd/N where
  // /dev/stdout leads), which ends the chain as it is: what it shows as a link's text is no path
  // ("pipe:[17]"), and what it names is written in place, never replaced.
  bool descriptor = false;
};

// The region of the lock file that the data base lock covers: far past any end of file, so that it
// never stands in the way of a read or a write of the file itself. Both systems' builds lock these
// bytes, so that each waits for the other.
inline constexpr int64_t lock_region_start = int64_t{0x7fffffff} << 32;
inline constexpr int64_t lock_region_length = 1;

class HostIo {
 public:
  constexpr HostIo() = default;
  virtual ~HostIo() = default;
  HostIo(const HostIo&) = delete;
  HostIo& operator=(const HostIo&) = delete;

  virtual int open(const std::string& path, int flags, unsigned mode) = 0;  // a descriptor
  virtual int close(int fd) = 0;
  virtual int64_t read(int fd, void* buffer, std::size_t n) = 0;
  virtual int64_t pread(int fd, void* buffer, std::size_t n, int64_t offset) = 0;
  virtual int64_t write(int fd, const void* bytes, std::size_t n) = 0;
  virtual int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) = 0;
  virtual int ftruncate(int fd, int64_t length) = 0;
  virtual int fstat(int fd, HostStat& st) = 0;
  virtual int stat(const std::string& path, HostStat& st) = 0;
  virtual int lstat(const std::string& path, HostStat& st) = 0;
  // Where the chain of symbolic links that starts at path ends. The one operation that is no
  // system call of its name: POSIX reads each link's text, Windows asks for the path of the file
  // it opens.
  virtual int link_end(const std::string& path, HostLinkEnd& end) = 0;
  virtual int fdatasync(int fd) = 0;
  virtual int fsync(int fd) = 0;  // on a directory's descriptor: makes its entries durable
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  virtual int mkdir(const std::string& path, unsigned mode) = 0;
  virtual int rmdir(const std::string& path) = 0;
  // The names in a directory without "." and "..", in the order the directory lists them.
  virtual int list_directory(const std::string& path, std::vector<std::string>& names) = 0;
  virtual int flock(int fd, int operation) = 0;
  // A byte-range lock of the data base lock's region of the file fd: LOCK_EX (fd open for writing)
  // or LOCK_SH, with LOCK_NB to fail at once with -EWOULDBLOCK; or LOCK_UN. It belongs to the open
  // file, as a flock does: it excludes every other open of the file, in this process or another,
  // and the locks the other system's build takes on the same file (through wine, or a network file
  // system, which carries byte-range locks to its server).
  virtual int lock_region(int fd, int operation) = 0;
};

// Passes every operation on to another HostIo; a wrapper overrides only what it watches.
class ForwardingHostIo : public HostIo {
 public:
  explicit ForwardingHostIo(HostIo& inner) : inner_(inner) {}
  HostIo& inner() const { return inner_; }

  int open(const std::string& path, int flags, unsigned mode) override {
    return inner_.open(path, flags, mode);
  }
  int close(int fd) override { return inner_.close(fd); }
  int64_t read(int fd, void* buffer, std::size_t n) override { return inner_.read(fd, buffer, n); }
  int64_t pread(int fd, void* buffer, std::size_t n, int64_t offset) override {
    return inner_.pread(fd, buffer, n, offset);
  }
  int64_t write(int fd, const void* bytes, std::size_t n) override { return inner_.write(fd, bytes, n); }
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    return inner_.pwrite(fd, bytes, n, offset);
  }
  int ftruncate(int fd, int64_t length) override { return inner_.ftruncate(fd, length); }
  int fstat(int fd, HostStat& st) override { return inner_.fstat(fd, st); }
  int stat(const std::string& path, HostStat& st) override { return inner_.stat(path, st); }
  int lstat(const std::string& path, HostStat& st) override { return inner_.lstat(path, st); }
  int link_end(const std::string& path, HostLinkEnd& end) override { return inner_.link_end(path, end); }
  int fdatasync(int fd) override { return inner_.fdatasync(fd); }
  int fsync(int fd) override { return inner_.fsync(fd); }
  int rename(const std::string& from, const std::string& to) override { return inner_.rename(from, to); }
  int unlink(const std::string& path) override { return inner_.unlink(path); }
  int mkdir(const std::string& path, unsigned mode) override { return inner_.mkdir(path, mode); }
  int rmdir(const std::string& path) override { return inner_.rmdir(path); }
  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    return inner_.list_directory(path, names);
  }
  int flock(int fd, int operation) override { return inner_.flock(fd, operation); }
  int lock_region(int fd, int operation) override { return inner_.lock_region(fd, operation); }

 private:
  HostIo& inner_;
};

// The system's own implementation (POSIX or Windows, chosen by the build), the process's default.
HostIo& system_host_io();

namespace detail {
extern HostIo* current_host_io;
}

// The implementation every file service uses.
inline HostIo& host_io() {
  return *detail::current_host_io;
}

// Sets the implementation for the whole process (nullptr: the system's own) and returns the one it
// replaces. Set it while no file service is running; descriptors do not move between implementations.
HostIo* set_host_io(HostIo* io);

// Sets an implementation for one scope, as a test does.
class ScopedHostIo {
 public:
  explicit ScopedHostIo(HostIo& io) : previous_(set_host_io(&io)) {}
  ~ScopedHostIo() { set_host_io(previous_); }
  ScopedHostIo(const ScopedHostIo&) = delete;
  ScopedHostIo& operator=(const ScopedHostIo&) = delete;

 private:
  HostIo* previous_;
};

}  // namespace console
