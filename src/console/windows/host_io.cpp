// The Windows host file system: descriptors are this layer's own numbers for Windows handles (0, 1
// and 2 the standard ones), names are UTF-8 turned into UTF-16, and every failure is the errno value
// the POSIX layer would give for it, so the services above map both onto the same numbered errors.
#include "console/files/host_io.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "console/windows/wide.h"

namespace console {

namespace {

using windows::errno_of;
using windows::narrow;
using windows::wide_path;

int last_errno() {
  return errno_of(GetLastError());
}

// The errno value of a failed call on a name. Windows says "path not found" both for a folder of
// the path that is missing and for one that is a file; POSIX tells ENOENT from ENOTDIR, and so does
// this, by looking at the path's folders in turn.
int name_errno(const std::wstring& name, DWORD e) {
  if (e != ERROR_PATH_NOT_FOUND) return errno_of(e);
  // A network path's \\server\share is its root, never looked at on its own.
  std::size_t start = 0;
  const auto is_separator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
  if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1])) {
    int separators = 0;
    for (start = 2; start < name.size() && separators < 2; ++start)
      if (is_separator(name[start])) ++separators;
  }
  for (std::size_t i = start; i < name.size(); ++i) {
    if (!is_separator(name[i]) || i == 0 || name[i - 1] == L':' || is_separator(name[i - 1])) continue;
    const DWORD a = GetFileAttributesW(name.substr(0, i).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return -ENOENT;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return -ENOTDIR;
  }
  return -ENOENT;
}

struct Slot {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool append = false;
  bool standard = false;  // one of the process's standard handles: never closed here
};

// Opens every name for reading or writing with every kind of sharing, so that a file another copy
// holds open can still be renamed over or removed, as on POSIX.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The information classes of POSIX deletes and renames (Windows 10 1607 and later), which the
// headers name only for later Windows versions than the build targets.
constexpr auto file_disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr auto file_rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The answers of a system or file system that has no POSIX semantics for a delete or a rename.
bool without_posix_semantics(DWORD e) {
  return e == ERROR_INVALID_PARAMETER || e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION;
}

// The full path of a name, as a rename by handle needs it.
std::optional<std::wstring> full_path(const std::wstring& name) {
  const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring out(n, L'\0');
  const DWORD got = GetFullPathNameW(name.c_str(), n, out.data(), nullptr);
  if (got == 0 || got >= n) return std::nullopt;
  out.resize(got);
  return out;
}

// A path as the program writes host paths: '/' between the parts, without the \\?\ prefix of the
// long form ("\\?\UNC\server\share" is "//server/share").
std::string host_path_of(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path.erase(0, 8);
    path.insert(0, L"\\\\");
  } else if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\??\\", 0) == 0) {
    path.erase(0, 4);
  }
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return narrow(path);
}

// The path of the file a handle of a disk file has open; nothing for a console, a pipe or a device.
std::optional<std::string> final_path(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_DISK) return std::nullopt;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;  // a volume without a drive letter: the name as given
    if (n < buffer.size()) {
      buffer.resize(n);
      return host_path_of(std::move(buffer));
    }
    buffer.resize(n);
  }
}

// The directory a path names its file in; both separators separate.
std::string directory_of(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return ".";
  return path.substr(0, cut == 0 || (cut == 2 && path[1] == ':') ? cut + 1 : cut);
}

bool is_absolute(std::string_view path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) ||
         (!path.empty() && (path[0] == '/' || path[0] == '\\'));
}

// The layout of a symbolic link's reparse data (the driver kit's REPARSE_DATA_BUFFER).
struct SymbolicLinkData {
  ULONG tag;
  USHORT data_length, reserved;
  USHORT substitute_offset, substitute_length, print_offset, print_length;
  ULONG flags;  // 1: relative to the link's directory
  WCHAR names[1];
};
constexpr ULONG symbolic_link_tag = 0xA000000C, relative_link = 1;

// The text of a symbolic link that leads to a missing file; nothing for a name that is no such link.
std::optional<std::string> link_text(const std::wstring& name) {
  HANDLE h = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const bool ok = DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                  static_cast<DWORD>(data.size()), &got, nullptr);
  CloseHandle(h);
  const auto* link = reinterpret_cast<const SymbolicLinkData*>(data.data());
  if (!ok || got < offsetof(SymbolicLinkData, names) || link->tag != symbolic_link_tag) return std::nullopt;
  // The name shown to users, else the name the system substitutes (\??\C:\...).
  const bool shown = link->print_length > 0;
  const std::size_t offset = shown ? link->print_offset : link->substitute_offset;
  const std::size_t length = shown ? link->print_length : link->substitute_length;
  if (offsetof(SymbolicLinkData, names) + offset + length > got) return std::nullopt;
  std::wstring text(link->names + offset / sizeof(WCHAR), length / sizeof(WCHAR));
  if (link->flags & relative_link) {
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return narrow(text);
  }
  return host_path_of(std::move(text));
}

// The data base lock's region, as LockFileEx takes it (wine locks the same bytes of the host's
// file with fcntl, which the POSIX build's lock meets).
constexpr DWORD lock_offset_low = static_cast<DWORD>(lock_region_start & 0xffffffff),
                lock_offset_high = static_cast<DWORD>(lock_region_start >> 32),
                lock_length = static_cast<DWORD>(lock_region_length);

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
    const std::optional<std::wstring> name = wide_path(path);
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
      return name_errno(*name, e);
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

  // A name that opens is asked for the path of the file it opened, every link on the way followed
  // (wine, which shows a Unix link as no link at all, answers so too). A name that does not open
  // may be a link to a missing file: its text is read, and followed as POSIX follows it.
  int link_end(const std::string& path, HostLinkEnd& end) override {
    constexpr int most_links = 40;
    end = HostLinkEnd{path, false};
    for (int links = 0;; ++links) {
      const std::optional<std::wstring> name = wide_path(end.path);
      if (!name) return 0;
      HANDLE h = CreateFileW(name->c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        if (std::optional<std::string> final = final_path(h)) end.path = std::move(*final);
        CloseHandle(h);
        return 0;
      }
      const DWORD e = GetLastError();
      if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return 0;  // the call on it tells why
      std::optional<std::string> text = link_text(*name);
      if (!text) return 0;
      if (links == most_links) return -ELOOP;
      end.path = is_absolute(*text) ? std::move(*text) : directory_of(end.path) + "/" + *text;
    }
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

  // With POSIX semantics where the file system has them (NTFS since Windows 10 1607): the new name
  // replaces a file that another handle holds open, as rename(2) does, where MoveFileExW is refused.
  // Elsewhere (FAT, wine) MoveFileExW, which needs the old file closed.
  int rename(const std::string& from, const std::string& to) override {
    const std::optional<std::wstring> a = wide_path(from), b = wide_path(to);
    if (!a || !b) return -ENOENT;
    // Written through, as MOVEFILE_WRITE_THROUGH asks: the new name is on the disk when the call returns.
    HANDLE h = CreateFileW(
        a->c_str(), DELETE | SYNCHRONIZE, share_all, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_errno();
    const std::optional<std::wstring> target = full_path(*b);
    DWORD e = ERROR_INVALID_PARAMETER;
    if (target) {
      // The name follows the structure in the same allocation.
      const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + (target->size() + 1) * sizeof(wchar_t);
      const auto info = std::make_unique<unsigned char[]>(size);
      auto* rename_info = reinterpret_cast<FILE_RENAME_INFO*>(info.get());
      rename_info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
      rename_info->RootDirectory = nullptr;
      rename_info->FileNameLength = static_cast<DWORD>(target->size() * sizeof(wchar_t));
      std::copy(target->begin(), target->end(), rename_info->FileName);
      e = SetFileInformationByHandle(h, file_rename_info_ex, rename_info, static_cast<DWORD>(size))
              ? ERROR_SUCCESS
              : GetLastError();
    }
    CloseHandle(h);
    if (e == ERROR_SUCCESS) return 0;
    if (!without_posix_semantics(e)) return errno_of(e);
    if (!MoveFileExW(a->c_str(), b->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return last_errno();
    return 0;
  }

  // With POSIX semantics where the file system has them: the name is gone when the call returns,
  // even while another handle (another copy of the program, a virus scanner) holds the file open.
  // Elsewhere the name stays until the last handle is closed, and no new file can take it meanwhile.
  int unlink(const std::string& path) override {
    const std::optional<std::wstring> name = wide_path(path);
    if (!name) return -ENOENT;
    HANDLE h = CreateFileW(name->c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD e = ERROR_SUCCESS;
    if (h == INVALID_HANDLE_VALUE) {
      e = GetLastError();
    } else {
      FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
      if (!SetFileInformationByHandle(h, file_disposition_info_ex, &posix, sizeof posix)) {
        e = GetLastError();
        FILE_DISPOSITION_INFO classic{TRUE};
        if (without_posix_semantics(e))
          e = SetFileInformationByHandle(h, FileDispositionInfo, &classic, sizeof classic) ? ERROR_SUCCESS
                                                                                           : GetLastError();
      }
      CloseHandle(h);
    }
    if (e == ERROR_SUCCESS) return 0;
    const DWORD a = GetFileAttributesW(name->c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return -EISDIR;
    return errno_of(e);
  }

  int mkdir(const std::string& path, unsigned) override {
    const std::optional<std::wstring> name = wide_path(path);
    if (!name) return -ENOENT;
    if (!CreateDirectoryW(name->c_str(), nullptr)) return name_errno(*name, GetLastError());
    return 0;
  }

  int rmdir(const std::string& path) override {
    const std::optional<std::wstring> name = wide_path(path);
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
    const std::optional<std::wstring> name = wide_path(pattern + "*");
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

  // A directory's handle cannot be locked: the data base lock is a region of a lock file only.
  int flock(int, int) override { return -ENOSYS; }

  int lock_region(int fd, int operation) override {
    HANDLE h = handle(fd);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    OVERLAPPED at{};
    at.Offset = lock_offset_low;
    at.OffsetHigh = lock_offset_high;
    if (operation & LOCK_UN) {
      if (!UnlockFileEx(h, 0, lock_length, 0, &at)) return last_errno();
      return 0;
    }
    // Always asked without waiting: a lock that a process outside wine holds on the host's file
    // (the POSIX build's) fails at once under wine even when waited for. A wait is a retry, a
    // little longer apart each time up to 50 ms, so that a lock given up is taken soon.
    const DWORD how = ((operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    DWORD pause = 2;
    for (;;) {
      if (LockFileEx(h, how, 0, lock_length, 0, &at)) return 0;
      const DWORD e = GetLastError();
      if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) return errno_of(e);
      if (operation & LOCK_NB) return -EWOULDBLOCK;
      Sleep(pause);
      pause = pause < 25 ? pause * 2 : 50;
    }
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
    const std::optional<std::wstring> name = wide_path(path);
    if (!name) return -ENOENT;
    HANDLE h = CreateFileW(name->c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | extra, nullptr);
    if (h == INVALID_HANDLE_VALUE) return name_errno(*name, GetLastError());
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
