// Record files, the item line, existence, wild-card deletion, the DOS path mapping and the data base
// lock. Every host failure is turned into the numbered error the trap reacts to; nothing is returned
// as a status.
#include "console/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "console/console.h"
#include "console/host_io.h"

namespace console {

namespace {

// Error numbers of the BASIC run time that the table of file errors does not name; the trap treats
// them as fatal. They only arise from a caller's mistake or from a value that cannot be held.
constexpr int illegal_function_call = 5, overflow = 6, field_overflow = 50;

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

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

// The name in `dir` that equals `name` without regard to case. Of several, the smallest in byte
// order wins, so that every operation settles on the same file whatever order the directory lists.
std::optional<std::string> find_caseless(const std::string& dir, std::string_view name) {
  std::vector<std::string> entries;
  if (host_io().list_directory(dir.empty() ? "." : dir, entries) < 0) return std::nullopt;
  std::optional<std::string> best;
  for (std::string& entry : entries)
    if (same_name(entry, name) && (!best || entry < *best)) best = std::move(entry);
  return best;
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

// Writes all of `bytes` at the file's position (offset < 0) or at `offset`.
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

// A descriptor of host, or the negative errno.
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

void require_open(const RecordFile& f) {
  if (f.fd < 0) report_error(err::bad_file_number);
}

// Byte offset of record n, or nothing when it cannot be represented as a file position.
std::optional<int64_t> record_offset(long n, int length) {
  if (n <= 0) return std::nullopt;
  // Record n ends at byte n * length: it fits exactly when that product does (no division on the
  // path every read takes).
  int64_t end = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(n), static_cast<int64_t>(length), &end))
    return std::nullopt;
  return end - length;
}

// Start of field k (1-based) in the buffer.
std::size_t field_start(const RecordFile& f, int k) {
  if (k < 1 || static_cast<std::size_t>(k) > f.fields.size()) report_error(illegal_function_call);
  std::size_t start = 0;
  for (int i = 0; i < k - 1; ++i) start += static_cast<std::size_t>(f.fields[i]);
  return start;
}

int16_t item_integer(std::string_view text) {
  double v = std::nearbyint(text_value(text));  // halves go to the even neighbour
  if (!std::isfinite(v) || v < -32768.0 || v > 32767.0) report_error(overflow);
  return static_cast<int16_t>(v);
}

// Glob matching without regard to case: * any run of characters, ? exactly one.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A name without an extension matches as if it ended in a dot, so "*.*" takes every file.
bool dos_match(std::string_view pattern, const std::string& name) {
  if (wildcard_match(pattern, name)) return true;
  return name.find('.') == std::string::npos && wildcard_match(pattern, name + ".");
}

}  // namespace

namespace {

// A DOS path split into its host start ("" or "/") and its components.
struct SplitPath {
  std::string host;
  std::vector<std::string_view> parts;
};

SplitPath split_path(std::string_view dos_path) {
  if (dos_path.find('\0') != std::string_view::npos) report_error(err::bad_file_name);
  std::string_view rest = dos_path;
  SplitPath p;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    if (ascii_upper(rest[0]) != 'C') report_error(err::disk_not_ready);
    rest.remove_prefix(2);
  } else if (!rest.empty() && rest[0] == '/') {
    p.host = "/";
  }
  while (!rest.empty()) {
    std::size_t cut = 0;
    while (cut < rest.size() && !is_separator(rest[cut])) ++cut;
    if (cut > 0) p.parts.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut < rest.size() ? cut + 1 : cut);
  }
  return p;
}

// The host path with every component as written.
std::string direct_path(const SplitPath& p) {
  std::string direct = p.host;
  for (std::string_view part : p.parts) direct = join(direct, part);
  return direct;
}

}  // namespace

std::string map_path(std::string_view dos_path) {
  SplitPath split = split_path(dos_path);
  std::string host = split.host;
  const std::vector<std::string_view>& parts = split.parts;

  // Nearly every path names an existing file exactly as written: one stat settles it, and the
  // component walk below (a listing per unmatched name) runs only when it fails.
  {
    std::string direct = direct_path(split);
    HostStat st;
    if (!direct.empty() && host_io().stat(direct, st) == 0) return direct;
  }

  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool last = i + 1 == parts.size();
    // "." and ".." are the directory navigation the user typed; they go to the host as they stand and
    // are never matched against a listed name.
    if (part == ".") {
      if (last && host.empty()) host = ".";
      continue;
    }
    std::string name(part);
    if (part != "..") {
      HostStat st;
      if (const int e = -host_io().lstat(join(host, name), st); e > 0) {
        if (e == EACCES) report_error(err::permission_denied);
        if (e == ENAMETOOLONG) report_error(err::bad_file_name);
        std::optional<std::string> found = (e == ENOENT) ? find_caseless(host, part) : std::nullopt;
        if (found) {
          name = *found;
        } else if (!last) {
          report_error(err::path_not_found);
        }
      }
    }
    host = join(host, name);
    if (!last) {
      HostStat st;
      if (host_io().stat(host, st) != 0 || st.type != HostFileType::directory)
        report_error(err::path_not_found);
    }
  }
  return host.empty() ? std::string(".") : host;
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : path(std::move(other.path)),
      host_path(std::move(other.host_path)),
      length(other.length),
      buffer(std::move(other.buffer)),
      fields(std::move(other.fields)),
      fd(std::exchange(other.fd, -1)),
      written(std::exchange(other.written, false)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    this->~RecordFile();
    new (this) RecordFile(std::move(other));
  }
  return *this;
}

RecordFile::~RecordFile() {
  if (fd < 0) return;
  if (written) host_io().fdatasync(fd);
  host_io().close(fd);
}

RecordFile open_record_file(std::string_view dos_path, int record_length) {
  if (record_length <= 0) report_error(illegal_function_call);
  RecordFile f;
  f.path = std::string(dos_path);
  f.length = record_length;
  // The data files are opened once per record read: an existing file named exactly as written is
  // opened straight away, and only a failure takes the mapping walk (and creation).
  std::string direct = direct_path(split_path(dos_path));
  f.fd = direct.empty() ? -1 : open_host(direct, O_RDWR);
  if (f.fd >= 0) {
    f.host_path = std::move(direct);
  } else {
    f.host_path = map_path(dos_path);
    f.fd = open_or_create(f.host_path, O_RDWR);
  }
  f.buffer.assign(static_cast<std::size_t>(record_length), '\0');
  return f;
}

void set_field_list(RecordFile& f, std::vector<int> widths) {
  require_open(f);
  int64_t total = 0;
  for (int w : widths) {
    if (w < 0) report_error(illegal_function_call);
    total += w;
  }
  if (total > f.length) report_error(field_overflow);
  f.fields = std::move(widths);
}

void read_record(RecordFile& f, long n) {
  require_open(f);
  std::optional<int64_t> offset = record_offset(n, f.length);
  if (!offset) report_error(err::bad_record_number);
  // Read into the buffer itself: a walk over thousands of records allocates nothing per read.
  std::string& data = f.buffer;
  data.resize(static_cast<std::size_t>(f.length));
  std::size_t got = 0;
  while (got < data.size()) {
    int64_t r =
        host_io().pread(f.fd, data.data() + got, data.size() - got, *offset + static_cast<int64_t>(got));
    if (r < 0) raise_read_error(static_cast<int>(-r));
    if (r == 0) break;  // end of file: the rest is 00h
    got += static_cast<std::size_t>(r);
  }
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(got), data.end(), '\0');
}

long records_in_file(const RecordFile& f) {
  require_open(f);
  HostStat st;
  if (const int e = -host_io().fstat(f.fd, st); e > 0) raise_read_error(e);
  if (st.size <= 0) return 0;
  const int64_t size = st.size;
  return static_cast<long>((size + f.length - 1) / f.length);
}

void write_record(RecordFile& f, long n) {
  require_open(f);
  std::optional<int64_t> offset = record_offset(n, f.length);
  if (!offset) report_error(err::bad_record_number);
  // A record is exactly L bytes on the disk whatever was done to the buffer, so a write never reaches
  // into the next record.
  f.buffer.resize(static_cast<std::size_t>(f.length), '\0');
  f.written = true;
  // A record appended at the end that fails part-way (a full disk) is cut off again, so the file keeps
  // its old state instead of a partial record.
  HostIo& io = host_io();
  HostStat before;
  const bool regular = io.fstat(f.fd, before) == 0 && before.type == HostFileType::regular;
  try {
    write_all(f.fd, f.buffer, *offset);
  } catch (const Error&) {
    HostStat after;
    if (regular && io.fstat(f.fd, after) == 0 && after.size > before.size && *offset >= before.size)
      io.ftruncate(f.fd, before.size);
    throw;
  }
}

void truncate_file(RecordFile& f, int64_t length) {
  require_open(f);
  f.written = true;
  if (const int e = -host_io().ftruncate(f.fd, length); e > 0) raise_write_error(e);
}

void set_field(RecordFile& f, int k, std::string_view text) {
  require_open(f);
  std::size_t start = field_start(f, k);
  std::size_t width = static_cast<std::size_t>(f.fields[static_cast<std::size_t>(k - 1)]);
  std::size_t copied = std::min(text.size(), width);
  f.buffer.resize(static_cast<std::size_t>(f.length), '\0');
  std::copy_n(text.data(), copied, f.buffer.begin() + static_cast<std::ptrdiff_t>(start));
  std::fill_n(f.buffer.begin() + static_cast<std::ptrdiff_t>(start + copied), width - copied, ' ');
}

std::string field_text(const RecordFile& f, int k) {
  require_open(f);
  std::size_t start = field_start(f, k);
  std::size_t width = static_cast<std::size_t>(f.fields[static_cast<std::size_t>(k - 1)]);
  std::string text = f.buffer.substr(std::min(start, f.buffer.size()), width);
  text.resize(width, '\0');
  return text;
}

void close_file(RecordFile& f) {
  require_open(f);
  int fd = f.fd;
  bool written = f.written;
  f.fd = -1;
  f.written = false;
  f.buffer.clear();
  f.fields.clear();
  if (written) sync_data(fd);
  close_checked(fd);
}

std::string int_to_bytes(int16_t value) {
  uint16_t u = static_cast<uint16_t>(value);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

int16_t bytes_to_int(std::string_view bytes) {
  // Missing bytes count as 00h, as a record read past the end of its file does.
  uint16_t lo = bytes.size() > 0 ? static_cast<uint8_t>(bytes[0]) : 0;
  uint16_t hi = bytes.size() > 1 ? static_cast<uint8_t>(bytes[1]) : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

void write_items(std::string_view dos_path, const std::vector<Item>& items) {
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += ',';
    if (const auto* s = std::get_if<std::string>(&items[i])) {
      line += '"';
      line += *s;
      line += '"';
    } else {
      line += std::to_string(std::get<int16_t>(items[i]));
    }
  }
  line += "\r\n";

  std::string host = map_path(dos_path);
  int fd = open_or_create(host, O_WRONLY | O_TRUNC);
  try {
    write_all(fd, line, -1);
  } catch (const Error&) {
    host_io().close(fd);
    throw;
  }
  sync_data(fd);
  close_checked(fd);
}

std::vector<Item> read_items(std::string_view dos_path, const std::vector<ItemKind>& kinds) {
  std::string host = map_path(dos_path);
  HostIo& io = host_io();
  const int fd = open_host(host, O_RDONLY);
  if (fd < 0) {
    if (fd == -ENOENT) report_error(err::file_not_found);
    raise_open_error(-fd);
  }
  std::string data;
  char chunk[4096];
  for (;;) {
    const int64_t r = io.read(fd, chunk, sizeof chunk);
    if (r < 0) {
      io.close(fd);
      raise_read_error(static_cast<int>(-r));
    }
    if (r == 0) break;
    data.append(chunk, static_cast<std::size_t>(r));
  }
  io.close(fd);
  // A DOS end-of-file mark ends the text, as it does for DOS programs that wrote one.
  if (std::size_t eof = data.find('\x1a'); eof != std::string::npos) data.resize(eof);

  auto line_end = [&](std::size_t p) { return data[p] == '\r' || data[p] == '\n'; };
  // Steps over the comma or line end (CR LF, CR or LF) that ends an item.
  auto take_separator = [&](std::size_t& p) {
    if (p >= data.size()) return;
    if (data[p] == '\r' && p + 1 < data.size() && data[p + 1] == '\n') {
      p += 2;
    } else {
      ++p;
    }
  };

  std::vector<Item> items;
  std::size_t p = 0;
  for (ItemKind kind : kinds) {
    while (p < data.size() && (data[p] == ' ' || data[p] == '\t')) ++p;
    if (p >= data.size()) report_error(err::input_past_end);
    std::string text;
    if (data[p] == '"') {
      std::size_t close = data.find('"', p + 1);
      if (close == std::string::npos) close = data.size();
      text = data.substr(p + 1, close - p - 1);
      p = std::min(close + 1, data.size());
      // Anything between the closing quote and the separator is not part of the item.
      while (p < data.size() && data[p] != ',' && !line_end(p)) ++p;
    } else {
      std::size_t start = p;
      while (p < data.size() && data[p] != ',' && !line_end(p)) ++p;
      text = data.substr(start, p - start);
    }
    take_separator(p);
    if (kind == ItemKind::integer) {
      items.emplace_back(item_integer(text));
    } else {
      items.emplace_back(std::move(text));
    }
  }
  return items;
}

bool file_exists(std::string_view dos_path) {
  std::string host;
  try {
    host = map_path(dos_path);
  } catch (const Error&) {
    return false;  // a path that cannot be mapped names no file
  }
  // Non-blocking, so that a FIFO without a writer answers at once.
  const int fd = open_host(host, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  HostStat st;
  const bool is_file = host_io().fstat(fd, st) == 0 && st.type != HostFileType::directory;
  host_io().close(fd);
  return is_file;
}

void delete_files(std::string_view dos_pattern) {
  std::size_t cut = dos_pattern.find_last_of("\\/");
  std::string_view dir_part, name_pattern;
  if (cut != std::string_view::npos) {
    dir_part = dos_pattern.substr(0, cut + 1);
    name_pattern = dos_pattern.substr(cut + 1);
  } else if (dos_pattern.size() >= 2 && dos_pattern[1] == ':') {
    dir_part = dos_pattern.substr(0, 2);
    name_pattern = dos_pattern.substr(2);
  } else {
    name_pattern = dos_pattern;
  }
  HostIo& io = host_io();
  std::string dir = map_path(dir_part);
  HostStat st;
  if (io.stat(dir, st) != 0 || st.type != HostFileType::directory) report_error(err::path_not_found);

  std::vector<std::string> names, matches;
  if (const int e = -io.list_directory(dir, names); e > 0) raise_open_error(e);
  for (std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;  // hidden files are never matched
    if (!dos_match(name_pattern, name)) continue;
    HostStat fst;
    if (io.stat(join(dir, name), fst) == 0 && fst.type == HostFileType::regular)
      matches.push_back(std::move(name));
  }
  if (matches.empty()) report_error(err::file_not_found);
  std::sort(matches.begin(), matches.end());
  for (const std::string& name : matches) {
    const int e = -io.unlink(join(dir, name));
    if (e <= 0) continue;
    switch (e) {
      case ENOENT:
        continue;  // already gone: what was asked for holds
      case EACCES:
      case EPERM:
        report_error(err::path_file_access);
      case EROFS:
        report_error(err::permission_denied);
      default:
        report_error(err::file_not_found);
    }
  }
}

char current_drive() {
  return 'C';
}

namespace {

// The directories this process holds locked. A flock belongs to one open file description, so a
// second lock of the same directory taken while the first is held would wait for itself forever;
// instead it counts as held and only the last release unlocks.
struct HeldLock {
  int count = 0;
  int fd = -1;  // the descriptor that holds the flock
};
std::mutex held_mutex;
pid_t held_pid = 0;
using FileId = std::pair<uint64_t, uint64_t>;  // device, inode
std::map<FileId, HeldLock> held_locks;

std::map<FileId, HeldLock>& held_here() {
  // A child process starts with none of its parent's locks counted.
  if (held_pid != ::getpid()) {
    held_locks.clear();
    held_pid = ::getpid();
  }
  return held_locks;
}

}  // namespace

DirectoryLock::DirectoryLock(std::string_view dos_directory) {
  HostIo& io = host_io();
  std::string host = map_path(dos_directory);
  const int fd = open_host(host, O_RDONLY | O_DIRECTORY);
  if (fd < 0) raise_open_error(-fd);
  HostStat st;
  if (io.fstat(fd, st) != 0) {
    io.close(fd);
    report_error(err::path_file_access);
  }
  std::lock_guard<std::mutex> guard(held_mutex);
  const FileId id{st.device, st.inode};
  HeldLock& held = held_here()[id];
  if (held.count == 0) {
    if (io.flock(fd, LOCK_EX) != 0) {
      io.close(fd);
      held_here().erase(id);
      report_error(err::path_file_access);
    }
    held.fd = fd;
  }
  ++held.count;
  fd_ = fd;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ < 0) return;
  HostIo& io = host_io();
  HostStat st;
  std::lock_guard<std::mutex> guard(held_mutex);
  auto& held = held_here();
  auto it = io.fstat(fd_, st) == 0 ? held.find({st.device, st.inode}) : held.end();
  if (it == held.end()) {
    io.close(fd_);
    return;
  }
  if (--it->second.count > 0) {
    if (fd_ != it->second.fd) io.close(fd_);
    return;
  }
  // The last one: closing the holding descriptor releases the flock.
  if (fd_ != it->second.fd) io.close(fd_);
  io.close(it->second.fd);
  held.erase(it);
}

}  // namespace console
