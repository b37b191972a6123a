// The Windows host file system: descriptors are this layer's own numbers for Windows handles (0, 1
// and 2 the standard ones), names are UTF-8 turned into UTF-16, and every failure is the errno value
// the POSIX layer would give for it, so the services above map both onto the same numbered errors.
#include "console/host_io.h"

#include <windows.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "console/windows/wide.h"

namespace console {

namespace {

using windows::errno_of;
using windows::narrow;
using windows::wide;

int last_errno() {
  return errno_of(GetLastError());
}

struct Slot {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool append = false;
  bool standard = false;  // one of the process's standard handles: never closed here
};

// Opens every name for reading or writing with every kind of sharing, so that a file another copy
// holds open can still be renamed over or removed, as on POSIX.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The region the data base lock covers: far past any end of file, so that the lock never stands in
// the way of a read or a write of the lock file itself.
constexpr DWORD lock_offset_high = 0x7fffffff, lock_length = 1;

HostStat stat_of(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info) {
  HostStat st;
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_DISK) {
    st.type =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? HostFileType::directory : HostFileType::regular;
  }
  st.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  st.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (st.type == HostFileType::directory) st.mode |= 0111;
  st.device = info.dwVolumeSerialNumber;
  st.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return st;
}

int stat_handle(HANDLE h, HostStat& out) {
  if (GetFileType(h) != FILE_TYPE_DISK) {
    out = HostStat{};
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return last_errno();
  out = stat_of(h, info);
  return 0;
}

class WindowsHostIo final : public HostIo {
 public:
  int open(const std::string& path, int flags, unsigned mode) override {
    const std::optional<std::wstring> name = wide(path);
    if (!name) return -ENOENT;
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
      case O_WRONLY:
        access = GENERIC_WRITE;
        break;
      case O_RDWR:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
      default:
        access = GENERIC_READ;
    }
    DWORD disposition = OPEN_EXISTING;
    if (flags & O_CREAT) {
      disposition = (flags & O_EXCL) ? CREATE_NEW : (flags & O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    } else if (flags & O_TRUNC) {
      disposition = TRUNCATE_EXISTING;
    }
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if ((flags & O_CREAT) && !(mode & 0200)) attributes = FILE_ATTRIBUTE_READONLY;
    if (flags & O_DIRECTORY) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
    HANDLE h = CreateFileW(name->c_str(), access, share_all, nullptr, disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      // A directory opened as a file: what POSIX says of it.
      const DWORD a = GetFileAttributesW(name->c_str());
      if (e == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
        return (flags & (O_WRONLY | O_RDWR)) ? -EISDIR : open(path, flags | O_DIRECTORY, mode);
      return errno_of(e);
    }
    if (flags & O_DIRECTORY) {
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return -ENOTDIR;
      }
    }
    return add(Slot{h, (flags & O_APPEND) != 0, false});
  }

  int close(int fd) override {
    std::lock_guard<std::mutex> guard(mutex_);
    Slot* s = slot(fd);
    if (!s) return -EBADF;
    const bool ok = s->standard || CloseHandle(s->handle);
    *s = Slot{};
    return ok ? 0 : last_errno();
  }

  int64_t read(int fd, void* buffer, std::size_t n) override {
    HANDLE h = handle(fd);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    DWORD got = 0;
    if (!ReadFile(h, buffer, clamp(n), &got, nullptr)) {
      const DWORD e = GetLastError();
      // The writer of a pipe has gone: the end of the input, as on POSIX.
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
      if (e == ERROR_ACCESS_DENIED && is_directory(h)) return -EISDIR;
      return errno_of(e);
    }
    return got;
  }

  int64_t pread(int fd, void* buffer, std::size_t n, int64_t offset) override {
    HANDLE h = handle(fd);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    if (offset < 0) return -EINVAL;
    OVERLAPPED at = at_offset(offset);
    DWORD got = 0;
    if (!ReadFile(h, buffer, clamp(n), &got, &at)) {
      const DWORD e = GetLastError();
      if (e == ERROR_HANDLE_EOF) return 0;
      if (e == ERROR_ACCESS_DENIED && is_directory(h)) return -EISDIR;
      return errno_of(e);
    }
    return got;
  }

  int64_t write(int fd, const void* bytes, std::size_t n) override {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool append = false;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (Slot* s = slot(fd)) {
        h = s->handle;
        append = s->append;
      }
    }
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    if (append) {
      LARGE_INTEGER zero{};
      if (GetFileType(h) == FILE_TYPE_DISK && !SetFilePointerEx(h, zero, nullptr, FILE_END))
        return last_errno();
    }
    DWORD put = 0;
    if (!WriteFile(h, bytes, clamp(n), &put, nullptr)) return last_errno();
    return put;
  }

  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    HANDLE h = handle(fd);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    if (offset < 0) return -EINVAL;
    OVERLAPPED at = at_offset(offset);
    DWORD put = 0;
    if (!WriteFile(h, bytes, clamp(n), &put, &at)) return last_errno();
    return put;
  }

  int ftruncate(int fd, int64_t length) override {
    HANDLE h = handle(fd);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    if (length < 0) return -EINVAL;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return last_errno();
    return 0;
  }

  int fstat(int fd, HostStat& out) override {
    HANDLE h = handle(fd);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    return stat_handle(h, out);
  }

  int stat(const std::string& path, HostStat& out) override { return stat_path(path, out, 0); }

  int lstat(const std::string& path, HostStat& out) override {
    return stat_path(path, out, FILE_FLAG_OPEN_REPARSE_POINT);
  }

  // Windows follows links inside every call that takes a name: none is followed by hand.
  int readlink(const std::string& path, std::string&) override {
    HostStat st;
    const int r = lstat(path, st);
    return r < 0 ? r : -EINVAL;
  }

  int fdatasync(int fd) override { return fsync(fd); }

  // A directory, the console and a pipe have nothing to flush (a pipe's flush would wait for its
  // reader): the POSIX answer for those is EINVAL.
  int fsync(int fd) override {
    HANDLE h = handle(fd);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    if (GetFileType(h) != FILE_TYPE_DISK || is_directory(h)) return -EINVAL;
    if (!FlushFileBuffers(h)) return last_errno();
    return 0;
  }

  int rename(const std::string& from, const std::string& to) override {
    const std::optional<std::wstring> a = wide(from), b = wide(to);
    if (!a || !b) return -ENOENT;
    if (!MoveFileExW(a->c_str(), b->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return last_errno();
    return 0;
  }

  int unlink(const std::string& path) override {
    const std::optional<std::wstring> name = wide(path);
    if (!name) return -ENOENT;
    if (!DeleteFileW(name->c_str())) {
      const DWORD a = GetFileAttributesW(name->c_str());
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return -EISDIR;
      return last_errno();
    }
    return 0;
  }

  int mkdir(const std::string& path, unsigned) override {
    const std::optional<std::wstring> name = wide(path);
    if (!name) return -ENOENT;
    if (!CreateDirectoryW(name->c_str(), nullptr)) return last_errno();
    return 0;
  }

  int rmdir(const std::string& path) override {
    const std::optional<std::wstring> name = wide(path);
    if (!name) return -ENOENT;
    if (!RemoveDirectoryW(name->c_str())) return last_errno();
    return 0;
  }

  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    HostStat st;
    if (const int r = stat(path, st); r < 0) return r;
    if (st.type != HostFileType::directory) return -ENOTDIR;
    std::string pattern = path;
    if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
    const std::optional<std::wstring> name = wide(pattern + "*");
    if (!name) return -ENOENT;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(name->c_str(), &found);
    names.clear();
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      return e == ERROR_FILE_NOT_FOUND ? 0 : errno_of(e);
    }
    do {
      const std::wstring_view n = found.cFileName;
      if (n == L"." || n == L"..") continue;
      names.push_back(narrow(n));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return 0;
  }

  int flock(int fd, int operation) override {
    HANDLE h = handle(fd);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    OVERLAPPED at{};
    at.OffsetHigh = lock_offset_high;
    if (operation & LOCK_UN) {
      if (!UnlockFileEx(h, 0, lock_length, 0, &at)) return last_errno();
      return 0;
    }
    DWORD how = (operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (operation & LOCK_NB) how |= LOCKFILE_FAIL_IMMEDIATELY;
    if (!LockFileEx(h, how, 0, lock_length, 0, &at)) {
      const DWORD e = GetLastError();
      return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? -EWOULDBLOCK : errno_of(e);
    }
    return 0;
  }

 private:
  static DWORD clamp(std::size_t n) { return n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n); }

  static OVERLAPPED at_offset(int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
  }

  static bool is_directory(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  int stat_path(const std::string& path, HostStat& out, DWORD extra) {
    const std::optional<std::wstring> name = wide(path);
    if (!name) return -ENOENT;
    HANDLE h = CreateFileW(name->c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | extra, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_errno();
    const int r = stat_handle(h, out);
    CloseHandle(h);
    return r;
  }

  // Must hold mutex_.
  Slot* slot(int fd) {
    if (fd < 0) return nullptr;
    if (fd <= 2 && slots_.size() < 3) slots_.resize(3);
    if (static_cast<std::size_t>(fd) >= slots_.size()) return nullptr;
    Slot& s = slots_[static_cast<std::size_t>(fd)];
    if (fd <= 2 && s.handle == INVALID_HANDLE_VALUE) {
      static constexpr DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
      HANDLE h = GetStdHandle(which[fd]);
      if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
      s = Slot{h, false, true};
    }
    return s.handle == INVALID_HANDLE_VALUE ? nullptr : &s;
  }

  HANDLE handle(int fd) {
    std::lock_guard<std::mutex> guard(mutex_);
    Slot* s = slot(fd);
    return s ? s->handle : INVALID_HANDLE_VALUE;
  }

  int add(Slot s) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (slots_.size() < 3) slots_.resize(3);
    for (std::size_t i = 3; i < slots_.size(); ++i) {
      if (slots_[i].handle == INVALID_HANDLE_VALUE) {
        slots_[i] = s;
        return static_cast<int>(i);
      }
    }
    slots_.push_back(s);
    return static_cast<int>(slots_.size() - 1);
  }

  std::mutex mutex_;
  std::vector<Slot> slots_;
};

WindowsHostIo windows_io;

}  // namespace

namespace detail {
HostIo* current_host_io = &windows_io;
}

HostIo& system_host_io() {
  return windows_io;
}

}  // namespace console
