// Record files: fixed-length records read and written in place, each write flushed on close.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "console/error.h"
#include "console/files/dos_files.h"
#include "console/files/host_io.h"
#include "console/files/internal.h"

namespace console {

using namespace detail;

namespace {

// Error numbers of the BASIC run time that the table of file errors does not name; the trap treats
// them as fatal. They only arise from a caller's mistake or from a value that cannot be held.
constexpr int illegal_function_call = 5, field_overflow = 50;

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

}  // namespace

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

RecordFile open_record_file(std::string_view dos_path, int record_length, SourcePlace where) try {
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
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void set_field_list(RecordFile& f, std::vector<int> widths, SourcePlace where) try {
  require_open(f);
  int64_t total = 0;
  for (int w : widths) {
    if (w < 0) report_error(illegal_function_call);
    total += w;
  }
  if (total > f.length) report_error(field_overflow);
  f.fields = std::move(widths);
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void read_record(RecordFile& f, long n, SourcePlace where) try {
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
} catch (Error& e) {
  e.called_at(where);
  throw;
}

std::size_t read_at(const RecordFile& f, int64_t offset, char* into, std::size_t length, SourcePlace where) try {
  require_open(f);
  if (offset < 0) report_error(err::bad_record_number);
  const int64_t r = host_io().pread(f.fd, into, length, offset);
  if (r < 0) raise_read_error(static_cast<int>(-r));
  return static_cast<std::size_t>(r);
} catch (Error& e) {
  e.called_at(where);
  throw;
}

long records_in_file(const RecordFile& f, SourcePlace where) try {
  require_open(f);
  HostStat st;
  if (const int e = -host_io().fstat(f.fd, st); e > 0) raise_read_error(e);
  if (st.size <= 0) return 0;
  const int64_t size = st.size;
  return static_cast<long>((size + f.length - 1) / f.length);
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void write_record(RecordFile& f, long n, SourcePlace where) try {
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
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void truncate_file(RecordFile& f, int64_t length, SourcePlace where) try {
  require_open(f);
  f.written = true;
  if (const int e = -host_io().ftruncate(f.fd, length); e > 0) raise_write_error(e);
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void set_field(RecordFile& f, int k, std::string_view text, SourcePlace where) try {
  require_open(f);
  std::size_t start = field_start(f, k);
  std::size_t width = static_cast<std::size_t>(f.fields[static_cast<std::size_t>(k - 1)]);
  std::size_t copied = std::min(text.size(), width);
  f.buffer.resize(static_cast<std::size_t>(f.length), '\0');
  std::copy_n(text.data(), copied, f.buffer.begin() + static_cast<std::ptrdiff_t>(start));
  std::fill_n(f.buffer.begin() + static_cast<std::ptrdiff_t>(start + copied), width - copied, ' ');
} catch (Error& e) {
  e.called_at(where);
  throw;
}

std::string field_text(const RecordFile& f, int k, SourcePlace where) try {
  require_open(f);
  std::size_t start = field_start(f, k);
  std::size_t width = static_cast<std::size_t>(f.fields[static_cast<std::size_t>(k - 1)]);
  std::string text = f.buffer.substr(std::min(start, f.buffer.size()), width);
  text.resize(width, '\0');
  return text;
} catch (Error& e) {
  e.called_at(where);
  throw;
}

void close_file(RecordFile& f, SourcePlace where) try {
  require_open(f);
  int fd = f.fd;
  bool written = f.written;
  f.fd = -1;
  f.written = false;
  f.buffer.clear();
  f.fields.clear();
  if (written) sync_data(fd);
  close_checked(fd);
} catch (Error& e) {
  e.called_at(where);
  throw;
}

}  // namespace console
