/*
 * Carries text and error codes between the program's side, UTF-8 strings and negative errno
 * values, and the Windows calls' side, UTF-16 and Windows error codes. Both text directions call
 * the system converter twice, first to learn the length and then to fill a string of exactly that
 * size. They differ on bad input: widening reports it as nothing, while narrowing still returns a
 * string.
 */
#include "console/windows/wide.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "console/files/host_io.h"

namespace console::windows {

std::optional<std::wstring> wide(std::string_view utf8) {
  // The converter fails on a length of zero, so without this an empty string would come back as
  // nothing, like invalid UTF-8.
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                      n);
  return out;
}

std::optional<std::wstring> wide_path(std::string_view utf8_path) {
  std::optional<std::wstring> path = wide(utf8_path);
  const auto separator = [&](std::size_t i) { return (*path)[i] == L'/' || (*path)[i] == L'\\'; };
  // The test on path comes first because separator dereferences it, and the size test keeps the
  // indexes 0 to 3 in range. Thus //?/C:/A becomes \\?\C:\A, while C:/A keeps its slashes.
  if (path && path->size() >= 4 && separator(0) && separator(1) && (*path)[2] == L'?' && separator(3))
    std::replace(path->begin(), path->end(), L'/', L'\\');
  return path;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                    nullptr, nullptr);
  // With flags of 0 an unpaired surrogate becomes U+FFFD instead of failing the call; a failed
  // count gives an empty string.
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

int errno_of(unsigned long windows_error) {
  switch (windows_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return -ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return -ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return -ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
      return -ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return -EACCES;
    case ERROR_WRITE_PROTECT:
      return -EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return -EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return -ENOTEMPTY;
    case ERROR_TOO_MANY_OPEN_FILES:
      return -EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return -ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return -EFBIG;
    case ERROR_NOT_SAME_DEVICE:
      return -EXDEV;
    case ERROR_INVALID_HANDLE:
      return -EBADF;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
      return -EIO;
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
      return -EPIPE;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
      return -EINVAL;
    default:
      // A code without a case of its own counts as an I/O error, so the result is never 0 or
      // positive.
      return -EIO;
  }
}

}  // namespace console::windows
