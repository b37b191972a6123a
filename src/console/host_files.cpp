// Whole-file services on host paths. Every write is flushed, and every new name or rename has its
// directory flushed, before the call returns.
#include "console/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/error.h"

namespace console {

namespace {

// Reads, replaces, copies and lists files through direct POSIX calls, and turns their errno
// failures into numbered errors by way of raise_for, which does not return. New files go through
// write_new_file, which creates, writes, syncs and closes, and unlinks its file when one of those
// steps raises. Its callers then sync the parent directory, so the bytes are flushed before the
// name that leads to them. A Descriptor closes its file when a raised error unwinds the scope.
// Opens, reads, writes and syncs broken off by a signal are tried again.
[[noreturn]] void raise_for(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      report_error(err::path_not_found);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      report_error(err::disk_full);
    case EROFS:
    case EACCES:
    case EPERM:
      report_error(err::permission_denied);
    case EMFILE:
    case ENFILE:
      report_error(err::too_many_files);
    case ENAMETOOLONG:
      report_error(err::bad_file_name);
    case EEXIST:
    case EISDIR:
      report_error(err::path_file_access);
    default:
      report_error(err::device_io);
  }
}

// Closes a descriptor when the scope ends, however it ends.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // The number is given up before the close, so the destructor cannot close it again when it may
  // already belong to another file. EINTR is not retried for the same reason: on Linux the
  // descriptor is gone by then.
  void close_checked() {
    int f = fd;
    fd = -1;
    if (::close(f) != 0 && errno != EINTR) raise_for(errno);
  }
};

// Returns -1 on failure with the reason still in errno, so a caller must read errno before any
// other call.
int open_host(const std::string& path, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// One write may store less than it was given, so done advances by what was taken and the loop goes
// on from there.
void write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_for(errno);
    }
    if (n == 0) report_error(err::disk_full);
    done += static_cast<std::size_t>(n);
  }
}

void sync_fd(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    // The descriptor's kind cannot be synced, which counts as done.
    if (errno == EINVAL || errno == EROFS) return;
    raise_for(errno);
  }
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "b" gives ".".
std::string parent_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void sync_directory(const std::string& dir) {
  Descriptor d{open_host(dir, O_RDONLY | O_DIRECTORY)};
  if (d.fd < 0) return;  // a directory without read right cannot be flushed
  while (::fsync(d.fd) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) return;
    raise_for(errno);
  }
}

// Writes a new file (which must not exist) with bytes, flushed.
void write_new_file(const std::string& path, std::string_view bytes, mode_t mode) {
  Descriptor f{open_host(path, O_WRONLY | O_CREAT | O_EXCL, mode)};
  // O_EXCL makes an existing name fail here, outside the try, so the unlink below only ever
  // removes a file this call created.
  if (f.fd < 0) raise_for(errno);
  try {
    write_all(f.fd, bytes);
    sync_fd(f.fd);
    // Closed inside the try because a close can still report a failed write.
    f.close_checked();
  } catch (const Error&) {
    ::unlink(path.c_str());
    throw;
  }
}

}  // namespace

std::optional<std::string> read_host_file(const std::string& host_path) {
  Descriptor f{open_host(host_path, O_RDONLY)};
  if (f.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    raise_for(errno);
  }
  std::string data;
  char chunk[65536];
  for (;;) {
    ssize_t r = ::read(f.fd, chunk, sizeof chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      raise_for(errno);
    }
    if (r == 0) break;
    data.append(chunk, static_cast<std::size_t>(r));
  }
  return data;
}

std::optional<int64_t> host_file_size(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    raise_for(errno);
  }
  if (!S_ISREG(st.st_mode)) report_error(err::path_file_access);
  return static_cast<int64_t>(st.st_size);
}

void replace_host_file(const std::string& host_path, std::string_view bytes) {
  const std::string temporary = host_path + ".new~";
  ::unlink(temporary.c_str());  // left by an earlier run that was cut off
  mode_t mode = 0666;
  struct stat st;
  // The new file takes over the old one's permission bits, less what the umask removes; without an
  // old file 0666 stands.
  if (::stat(host_path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  write_new_file(temporary, bytes, mode);
  if (::rename(temporary.c_str(), host_path.c_str()) != 0) {
    // Saved first, since the unlink may overwrite errno.
    int e = errno;
    ::unlink(temporary.c_str());
    raise_for(e);
  }
  sync_directory(parent_of(host_path));
}

// Holds the whole file in memory. An existing target raises path_file_access, and the source's
// mode is not carried over.
void copy_host_file(const std::string& from, const std::string& to) {
  std::optional<std::string> bytes = read_host_file(from);
  if (!bytes) report_error(err::file_not_found);
  write_new_file(to, *bytes, 0666);
  sync_directory(parent_of(to));
}

void make_host_directory(const std::string& host_path) {
  if (::mkdir(host_path.c_str(), 0777) != 0) raise_for(errno);
  sync_directory(parent_of(host_path));
}

std::vector<std::string> list_host_directory(const std::string& host_path) {
  DIR* d = ::opendir(host_path.c_str());
  if (!d) raise_for(errno);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  // readdir gives names in no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

bool is_host_directory(const std::string& host_path) {
  struct stat st;
  // A path that cannot be examined answers false instead of raising.
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::tm host_local_time() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local;
}

}  // namespace console
