// The file services' shared pieces: host failures mapped onto the numbered errors, whole writes,
// flushes, creation with a durable name, and the DOS path split.
#include "console/files/internal.h"

#include <cerrno>

#include "console/error.h"
#include "console/files/host_io.h"
#include "console/system.h"
#include "console/text/ascii.h"

namespace console::detail {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

std::string parent_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void raise_open_error(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      report_error(err::path_not_found);
    case ENOSPC:
    case EDQUOT:
      report_error(err::disk_full);
    case EROFS:
    case EACCES:
    case EPERM:
      report_error(err::permission_denied);
    case EMFILE:
    case ENFILE:
      report_error(err::too_many_files);
    case EIO:
      report_error(err::device_io);
    case ENAMETOOLONG:
      report_error(err::bad_file_name);
    default:
      report_error(err::path_file_access);
  }
}

[[noreturn]] void raise_write_error(int e) {
  switch (e) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      report_error(err::disk_full);
    case EROFS:
    case EACCES:
    case EPERM:
      report_error(err::permission_denied);
    case EBADF:
      report_error(err::bad_file_number);
    default:
      report_error(err::device_io);
  }
}

[[noreturn]] void raise_read_error(int e) {
  switch (e) {
    case EISDIR:
      report_error(err::path_file_access);
    case EBADF:
      report_error(err::bad_file_number);
    default:
      report_error(err::device_io);
  }
}

void write_all(int fd, std::string_view bytes, int64_t offset) {
  HostIo& io = host_io();
  std::size_t done = 0;
  while (done < bytes.size()) {
    int64_t n = offset < 0 ? io.write(fd, bytes.data() + done, bytes.size() - done)
                           : io.pwrite(fd, bytes.data() + done, bytes.size() - done,
                                       offset + static_cast<int64_t>(done));
    if (n < 0) raise_write_error(static_cast<int>(-n));
    // A write that stores nothing and reports no error: the medium took no more.
    if (n == 0) report_error(err::disk_full);
    done += static_cast<std::size_t>(n);
  }
}

// Flushes written data to the disk. Files that cannot be synchronised (devices, pipes) report EINVAL
// or EROFS-like refusals that mean there is nothing to flush; those are not failures.
void sync_data(int fd) {
  const int e = -host_io().fdatasync(fd);
  if (e <= 0 || e == EINVAL || e == EROFS) return;
  host_io().close(fd);
  if (e == ENOSPC || e == EDQUOT) report_error(err::disk_full);
  report_error(err::device_io);
}

void close_checked(int fd) {
  const int e = -host_io().close(fd);
  if (e <= 0) return;
  if (e == ENOSPC || e == EDQUOT) report_error(err::disk_full);
  report_error(err::device_io);
}

// Makes a new directory entry durable: syncing the file's data alone does not record its name.
// A directory that cannot be opened for reading (write and search rights only) cannot be synced.
void sync_parent_directory(const std::string& host, int file_fd) {
  std::size_t slash = host.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  HostIo& io = host_io();
  const int dfd = io.open(dir, O_RDONLY | O_DIRECTORY, 0);
  if (dfd < 0) return;
  const int e = -io.fsync(dfd);
  io.close(dfd);
  if (e > 0 && e != EINVAL && e != EROFS) {
    io.close(file_fd);
    report_error(err::device_io);
  }
}

int open_host(const std::string& host, int flags) {
  return host_io().open(host, flags, 0666);
}

// Opens host with flags, creating the file when it is missing; a file created here has its
// directory entry synced at once.
int open_or_create(const std::string& host, int flags) {
  int fd = open_host(host, flags);
  if (fd >= 0) return fd;
  if (fd != -ENOENT) raise_open_error(-fd);
  fd = open_host(host, flags | O_CREAT | O_EXCL);
  if (fd < 0) {
    if (fd != -EEXIST) raise_open_error(-fd);
    // Created by someone else meanwhile, or a link to a missing file: open it, creating what the
    // link names.
    fd = open_host(host, flags | O_CREAT);
    if (fd < 0) raise_open_error(-fd);
  }
  sync_parent_directory(host, fd);
  return fd;
}

SplitPath split_path(std::string_view dos_path) {
  if (dos_path.find('\0') != std::string_view::npos) report_error(err::bad_file_name);
  std::string_view rest = dos_path;
  SplitPath p;
  p.host = system::host_path_start(rest);
  while (!rest.empty()) {
    std::size_t cut = 0;
    while (cut < rest.size() && !is_separator(rest[cut])) ++cut;
    if (cut > 0) p.parts.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut < rest.size() ? cut + 1 : cut);
  }
  return p;
}

std::string direct_path(const SplitPath& p) {
  std::string direct = p.host;
  for (std::string_view part : p.parts) direct = join(direct, part);
  return direct;
}

}  // namespace console::detail
