// Whole-file services on host paths. Every write is flushed, and every new name or rename has its
// directory flushed, before the call returns.
#include "console/files/host_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "console/error.h"
#include "console/files/host_io.h"
#include "console/files/internal.h"
#include "console/system.h"

namespace console {

using detail::parent_of;

namespace {

// Turns a positive errno into the numbered error the callers expect. HostIo returns failures as
// negative errno values, so callers negate the result before passing it here. Neither this
// function nor report_error returns, which is why the cases need no break and callers need no
// return after it.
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

// A descriptor (or the negative errno of a failed open), closed when the scope ends however it ends.
struct Descriptor {
  // A struct holds its descriptor alone: a copy would close the same number twice, so helpers are
  // handed fd and not the struct.
  int fd = -1;
  ~Descriptor() {
    // The result of this close is dropped, since a destructor must not throw; paths that wrote
    // data call close_checked to learn of a late failure.
    if (fd >= 0) host_io().close(fd);
  }
  void close_checked() {
    int f = fd;
    // Cleared before the close, so that the destructor does not close the same number again when
    // raise_for throws.
    fd = -1;
    if (const int r = host_io().close(f); r < 0) raise_for(-r);
  }
};

int open_host(const std::string& path, int flags, unsigned mode = 0666) {
  return host_io().open(path, flags, mode);
}

// A write may take fewer bytes than asked. With 10 bytes of which the first call takes 4, done
// becomes 4 and the next call offers the remaining 6. Empty input makes no call at all.
void write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int64_t n = host_io().write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) raise_for(static_cast<int>(-n));
    // A write that takes nothing would repeat this loop forever, so it counts as a full disk.
    if (n == 0) report_error(err::disk_full);
    done += static_cast<std::size_t>(n);
  }
}

void sync_fd(int fd) {
  const int e = -host_io().fdatasync(fd);
  // EINVAL and EROFS mean that the target has no flush to offer, as with a pipe or a terminal that
  // write_host_output writes to; they are no loss of data.
  if (e > 0 && e != EINVAL && e != EROFS) raise_for(e);
}

// Makes a new, renamed or removed name durable. It runs after the change itself, so an error
// raised here does not undo that change.
void sync_directory(const std::string& dir) {
  Descriptor d{open_host(dir, O_RDONLY | O_DIRECTORY)};
  if (d.fd < 0) return;  // a directory without read right cannot be flushed
  const int e = -host_io().fsync(d.fd);
  if (e > 0 && e != EINVAL && e != EROFS) raise_for(e);
}

// Writes a new file (which must not exist) with bytes, flushed.
void write_new_file(const std::string& path, std::string_view bytes, unsigned mode) {
  // O_EXCL makes an existing name fail here, before the try block, so the cleanup below can only
  // remove a file that this call created.
  Descriptor f{open_host(path, O_WRONLY | O_CREAT | O_EXCL, mode)};
  if (f.fd < 0) raise_for(-f.fd);
  try {
    write_all(f.fd, bytes);
    sync_fd(f.fd);
    // Inside the try block because some file systems report a failed write only at close; the file
    // is then removed too. By that time fd is -1, hence the test in the handler.
    f.close_checked();
  } catch (const Error&) {
    // Closed first: on Windows a file removed while a handle holds it keeps its name until then.
    if (f.fd >= 0) host_io().close(std::exchange(f.fd, -1));
    // The result is ignored so that the error that began the cleanup is the one raised.
    host_io().unlink(path);
    throw;
  }
}

HostLinkEnd link_end(const std::string& path) {
  HostLinkEnd end;
  if (const int e = -host_io().link_end(path, end); e > 0) raise_for(e);
  return end;
}

// Replaces the file at path, which is no link.
void replace_file_at(const std::string& path, std::string_view bytes) {
  // Beside the target, so that the rename stays within one file system: "data/a.dat" is written
  // first as "data/a.dat.new~".
  const std::string temporary = path + ".new~";
  HostIo& io = host_io();
  io.unlink(temporary);  // left by an earlier run that was cut off
  unsigned mode = 0666;
  HostStat st;
  // The replacement is created with the old file's permission bits as its mode; 0666 serves when
  // there is no old file to ask.
  if (io.stat(path, st) == 0) mode = st.mode;
  write_new_file(temporary, bytes, mode);
  // The bytes are already flushed and closed, so the name moves from the complete old file to the
  // complete new one. Until this line the target is untouched.
  if (const int e = -io.rename(temporary, path); e > 0) {
    io.unlink(temporary);
    raise_for(e);
  }
  sync_directory(parent_of(path));
}

}  // namespace

std::optional<std::string> read_host_file(const std::string& host_path, SourcePlace where) try {
  Descriptor f{open_host(host_path, O_RDONLY)};
  if (f.fd < 0) {
    // Only ENOENT counts as absent; a path that runs through something other than a folder
    // (ENOTDIR) raises an error.
    if (f.fd == -ENOENT) return std::nullopt;
    raise_for(-f.fd);
  }
  std::string data;
  char chunk[65536];
  for (;;) {
    const int64_t r = host_io().read(f.fd, chunk, sizeof chunk);
    if (r < 0) raise_for(static_cast<int>(-r));
    if (r == 0) break;
    data.append(chunk, static_cast<std::size_t>(r));
  }
  return data;
} catch (Error& e) {
  // By default where is the place of the caller's own call. The error is caught by reference, so
  // the bare throw passes on the same object with the place noted.
  e.called_at(where);
  throw;
}

std::optional<std::string> read_regular_host_file(const std::string& host_path, SourcePlace where) try {
  // Non-blocking, so that a FIFO without a writer answers at once.
  Descriptor f{open_host(host_path, O_RDONLY | O_NONBLOCK)};
  if (f.fd < 0) {
    // A failed open gives nothing when the path is no regular file, whatever the errno; a regular
    // file that cannot be opened raises its reason.
    if (f.fd == -ENOENT || !is_host_file(host_path)) return std::nullopt;
    raise_for(-f.fd);
  }
  HostStat st;
  if (const int e = -host_io().fstat(f.fd, st); e > 0) raise_for(e);
  // Asked of the open descriptor, so the answer is about the very file that is read even if the
  // name changes meanwhile.
  if (st.type != HostFileType::regular) return std::nullopt;
  std::string data(static_cast<std::size_t>(st.size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const int64_t r = host_io().read(f.fd, data.data() + got, data.size() - got);
    if (r < 0) raise_for(static_cast<int>(-r));
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  // Drops the zero filling when the file ended early: a size of 100 with 60 bytes read leaves 60.
  // Bytes added after the fstat are not read.
  data.resize(got);
  return data;
} catch (Error& e) {
  e.called_at(where);
  throw;
}

std::optional<int64_t> host_file_size(const std::string& host_path, SourcePlace where) try {
  HostStat st;
  if (const int e = -host_io().stat(host_path, st); e > 0) {
    if (e == ENOENT) return std::nullopt;
    raise_for(e);
  }
  if (st.type != HostFileType::regular) report_error(err::path_file_access);
  return st.size;
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void replace_host_file(const std::string& host_path, std::string_view bytes, SourcePlace where) try {
  // The link is resolved first, so the temporary file is made beside the real file and the rename
  // does not replace the link.
  replace_file_at(link_end(host_path).path, bytes);
} catch (Error& e) {
  e.called_at(where);
  throw;
}

std::string host_link_end(const std::string& host_path, SourcePlace where) try {
  return link_end(host_path).path;
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void write_host_output(const std::string& host_path, std::string_view bytes, SourcePlace where) try {
  const HostLinkEnd end = link_end(host_path);
  HostStat st;
  const int e = -host_io().stat(end.path, st);
  if (e == 0 && st.type == HostFileType::directory) raise_for(EISDIR);
  // A missing name or a regular file is replaced, while /dev/null has type other and is written in
  // place. A descriptor name is written in place even when it leads to a regular file.
  if (!end.descriptor && (e != 0 || st.type == HostFileType::regular)) {
    replace_file_at(end.path, bytes);  // a failed stat other than ENOENT fails here with its reason
    return;
  }
  // There is no O_CREAT, so this path never makes a file. O_NOCTTY keeps a terminal opened here
  // from becoming the controlling terminal of the process.
  Descriptor f{open_host(end.path, O_WRONLY | O_TRUNC | O_NOCTTY)};
  if (f.fd == -ENOENT) report_error(err::file_not_found);  // a descriptor that is not open
  if (f.fd < 0) raise_for(-f.fd);
  write_all(f.fd, bytes);
  sync_fd(f.fd);
  f.close_checked();
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void remove_host_file(const std::string& host_path, SourcePlace where) try {
  // A missing file still goes on to the flush, so a removal that an earlier call did not get to
  // flush becomes durable.
  if (const int e = -host_io().unlink(host_path); e > 0 && e != ENOENT) raise_for(e);
  sync_directory(parent_of(host_path));
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void write_new_host_file(const std::string& host_path, std::string_view bytes, SourcePlace where) try {
  write_new_file(host_path, bytes, 0666);
  // A failure here leaves the complete new file in place; only a failure inside write_new_file
  // removes it.
  sync_directory(parent_of(host_path));
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void copy_host_file(const std::string& from, const std::string& to, SourcePlace where) try {
  // The source is read whole into memory before the target is created, so a missing or unreadable
  // source leaves no target behind.
  std::optional<std::string> bytes = read_host_file(from);
  if (!bytes) report_error(err::file_not_found);
  write_new_host_file(to, *bytes);
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void make_host_directory(const std::string& host_path, SourcePlace where) try {
  if (const int e = -host_io().mkdir(host_path, 0777); e > 0) raise_for(e);
  sync_directory(parent_of(host_path));
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void make_host_directories(const std::string& host_path, SourcePlace where) try {
  const std::string separators{'/', system_path_separator};
  for (std::size_t start = system::root_length(host_path); start < host_path.size();) {
    // For "a//b" the folders tried are "a" and "a//b": the empty part between the separators gives
    // end == start and is skipped. Without a further separator, min turns npos into the path's
    // length, which makes the last part a folder too.
    const std::size_t end = std::min(host_path.find_first_of(separators, start), host_path.size());
    if (end > start) {
      const std::string folder = host_path.substr(0, end);
      if (!is_host_directory(folder)) {
        try {
          make_host_directory(folder);
        } catch (const Error&) {
          if (!is_host_directory(folder)) throw;  // else another process made it meanwhile
        }
      }
    }
    start = end + 1;
  }
} catch (Error& e) {
  e.called_at(where);
  throw;
}

std::string absolute_host_path(const std::string& path, SourcePlace where) try {
  return system::absolute_path(path);
} catch (Error& e) {
  e.called_at(where);
  throw;
}

// Splits at the last separator outside the root. "dir/a.txt" gives "dir" and "a.txt", "/a.txt"
// gives "/" and "a.txt" because its only separator belongs to the root, and "dir/" gives "dir" and
// an empty name.
HostPathParts split_host_path(const std::string& host_path) {
  const std::size_t root = system::root_length(host_path);
  const std::size_t cut = host_path.find_last_of(std::string{'/', system_path_separator});
  if (cut == std::string::npos || cut < root) {
    if (root == 0) return {".", host_path};
    return {host_path.substr(0, root), host_path.substr(root)};
  }
  return {host_path.substr(0, cut), host_path.substr(cut + 1)};
}

void remove_host_directory(const std::string& host_path, SourcePlace where) try {
  if (const int e = -host_io().rmdir(host_path); e > 0 && e != ENOENT) raise_for(e);
  sync_directory(parent_of(host_path));
} catch (Error& e) {
  e.called_at(where);
  throw;
}

std::vector<std::string> list_host_directory(const std::string& host_path, SourcePlace where) try {
  std::vector<std::string> names;
  if (const int e = -host_io().list_directory(host_path, names); e > 0) raise_for(e);
  // The host lists names in no promised order; sorting gives callers the same list for the same
  // contents.
  std::sort(names.begin(), names.end());
  return names;
} catch (Error& e) {
  e.called_at(where);
  throw;
}

// Any failed stat answers false, not only a missing path. The stat follows links, so a link to a
// directory counts as one.
bool is_host_directory(const std::string& host_path) {
  HostStat st;
  return host_io().stat(host_path, st) == 0 && st.type == HostFileType::directory;
}

bool is_host_file(const std::string& host_path) {
  HostStat st;
  return host_io().stat(host_path, st) == 0 && st.type == HostFileType::regular;
}

std::tm host_local_time() {
  return system::local_time_of(std::time(nullptr));
}

}  // namespace console
