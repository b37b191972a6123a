// The POSIX host file system: each operation is its system call (link_end: readlink along the
// chain), retried while interrupted.
#include "console/files/host_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/files/internal.h"

namespace console {

using detail::parent_of;

namespace {

// The system call's result, or the negative errno of its failure; retried while interrupted.
template <typename Call>
auto retried(Call call) {
  for (;;) {
    auto r = call();
    if (r >= 0) return static_cast<decltype(r)>(r);
    // The cast back to the call's own type keeps its width: a read stays a ssize_t, an open an
    // int.
    if (errno != EINTR) return static_cast<decltype(r)>(-errno);
  }
}

HostStat host_stat_of(const struct stat& st) {
  HostStat out;
  out.type = S_ISREG(st.st_mode)   ? HostFileType::regular
             : S_ISDIR(st.st_mode) ? HostFileType::directory
                                   : HostFileType::other;
  out.size = static_cast<int64_t>(st.st_size);
  // 07777 drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes
  // 0644.
  out.mode = static_cast<unsigned>(st.st_mode & 07777);
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  return out;
}

// Callers make the system call inside the argument list; st goes by reference, so it is read only
// here, after the call has filled it. On failure st is uninitialised and out stays as it was.
int stat_with(int r, const struct stat& st, HostStat& out) {
  if (r < 0) return -errno;
  out = host_stat_of(st);
  return 0;
}

// The text of the link at path, or the negative errno (EINVAL: no link).
int read_link(const std::string& path, std::string& text) {
  for (std::size_t room = 256;; room *= 2) {
    text.resize(room);
    const ssize_t n = ::readlink(path.c_str(), text.data(), room);
    if (n < 0) return -errno;
    // readlink cuts a long text silently and adds no terminator, so a full buffer counts as cut: a
    // text of exactly 256 bytes is read again with room for 512.
    if (static_cast<std::size_t>(n) < room) {
      text.resize(static_cast<std::size_t>(n));
      return 0;
    }
  }
}

// /dev/fd/N and /proc/PID/fd/N (where /dev/stdout leads).
bool names_a_descriptor(const std::string& path) {
  const std::string dir = parent_of(path);
  // The first slash after "/proc/" must be the one of "/fd", which leaves one component between:
  // "/proc/12/fd" has it at 8 = 11 - 3, while "/proc/12/task/12/fd" has it at 8, not 16, and
  // fails.
  return dir == "/dev/fd" ||
         (dir.rfind("/proc/", 0) == 0 && dir.size() > 9 && dir.compare(dir.size() - 3, 3, "/fd") == 0 &&
          dir.find('/', 6) == dir.size() - 3);
}

class PosixHostIo final : public HostIo {
 public:
  constexpr PosixHostIo() = default;

  int open(const std::string& path, int flags, unsigned mode) override {
    return retried([&] { return ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
  }
  int close(int fd) override {
    // After EINTR the descriptor is gone on Linux: closing again could close someone else's.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return -errno;
  }
  int64_t read(int fd, void* buffer, std::size_t n) override {
    return retried([&] { return ::read(fd, buffer, n); });
  }
  int64_t pread(int fd, void* buffer, std::size_t n, int64_t offset) override {
    return retried([&] { return ::pread(fd, buffer, n, static_cast<off_t>(offset)); });
  }
  int64_t write(int fd, const void* bytes, std::size_t n) override {
    return retried([&] { return ::write(fd, bytes, n); });
  }
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    return retried([&] { return ::pwrite(fd, bytes, n, static_cast<off_t>(offset)); });
  }
  int ftruncate(int fd, int64_t length) override {
    return retried([&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
  }
  int fstat(int fd, HostStat& out) override {
    struct stat st;
    return stat_with(::fstat(fd, &st), st, out);
  }
  int stat(const std::string& path, HostStat& out) override {
    struct stat st;
    return stat_with(::stat(path.c_str(), &st), st, out);
  }
  int lstat(const std::string& path, HostStat& out) override {
    struct stat st;
    return stat_with(::lstat(path.c_str(), &st), st, out);
  }
  int link_end(const std::string& path, HostLinkEnd& end) override {
    constexpr int most_links = 40;  // as the kernel follows before ELOOP
    end = HostLinkEnd{path, false};
    for (int links = 0;; ++links) {
      // Tested before reading the link, whose text for a pipe or socket, such as "pipe:[7]", is no
      // path to follow.
      if (names_a_descriptor(end.path)) {
        end.descriptor = true;
        return 0;
      }
      std::string text;
      const int e = read_link(end.path, text);
      // A name that is no link and a name that does not exist both end the chain, so a dangling
      // link gives its missing target.
      if (e == -EINVAL || e == -ENOENT) return 0;
      if (e < 0) return e;
      // Forty links are followed; reading a 41st gives ELOOP, which also ends a cycle.
      if (links == most_links) return -ELOOP;
      // A relative text counts from the link's own directory: "c" read at "/a/b" leads to "/a/c".
      end.path = !text.empty() && text.front() == '/' ? text : parent_of(end.path) + "/" + text;
    }
  }
  int fdatasync(int fd) override {
    return retried([&] { return ::fdatasync(fd); });
  }
  int fsync(int fd) override {
    return retried([&] { return ::fsync(fd); });
  }
  int rename(const std::string& from, const std::string& to) override {
    return retried([&] { return ::rename(from.c_str(), to.c_str()); });
  }
  int unlink(const std::string& path) override {
    return retried([&] { return ::unlink(path.c_str()); });
  }
  int mkdir(const std::string& path, unsigned mode) override {
    return retried([&] { return ::mkdir(path.c_str(), static_cast<mode_t>(mode)); });
  }
  int rmdir(const std::string& path) override {
    return retried([&] { return ::rmdir(path.c_str()); });
  }
  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    DIR* d = ::opendir(path.c_str());
    if (!d) return -errno;
    // Cleared only once the directory is open, so a failed open leaves the caller's list alone.
    names.clear();
    while (dirent* e = ::readdir(d)) {
      const char* name = e->d_name;
      // Only "." and ".." are skipped; ".x" and "..x" are kept.
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      names.emplace_back(name);
    }
    ::closedir(d);
    return 0;
  }
  int flock(int fd, int operation) override {
    return retried([&] { return ::flock(fd, operation); });
  }
  int lock_region(int fd, int operation) override {
    struct flock region{};
    // Unlocking wins over the other bits, and anything without LOCK_EX is a shared lock.
    region.l_type = (operation & LOCK_UN) ? F_UNLCK : (operation & LOCK_EX) ? F_WRLCK : F_RDLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(lock_region_start);
    region.l_len = static_cast<off_t>(lock_region_length);
    const bool wait = !(operation & (LOCK_NB | LOCK_UN));
    // Stands as the answer where F_OFD_SETLK is not defined, so that the process lock below is
    // tried.
    int r = -EINVAL;
#ifdef F_OFD_SETLK
    // An open file description's lock: held by the descriptor, not the process, so that closing
    // another descriptor of the file does not drop it.
    r = retried([&] { return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &region); });
#endif
    // A system or file system without them: the process's lock on the same bytes.
    if (r == -EINVAL) r = retried([&] { return ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &region); });
    // fcntl may report a conflicting lock as EAGAIN or EACCES; callers get one value for both, as
    // flock gives.
    return r == -EAGAIN || r == -EACCES ? -EWOULDBLOCK : r;
  }
};

constinit PosixHostIo posix_io;

}  // namespace

namespace detail {
// Both are constant-initialised, so code running in another file's static initialisers already
// finds a working host here.
constinit HostIo* current_host_io = &posix_io;
}

HostIo& system_host_io() {
  return posix_io;
}

}  // namespace console
