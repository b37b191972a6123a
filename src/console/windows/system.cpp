// The Windows answers: a DOS path's drive is the machine's drive of that letter (and a path may start
// at a share or a \\?\ root too), every version took the data base lock on the lock file alone, and
// standard input and output carry bytes as they are, with no text mode between, but to a console,
// which gets text.
#include "console/system.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "console/error.h"
#include "console/files/host_io.h"
#include "console/files/internal.h"
#include "console/windows/console_text.h"
#include "console/windows/wide.h"

namespace console::system {

namespace {

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool drive_is_there(char drive) {
  return (GetLogicalDrives() & (1u << (drive - 'A'))) != 0;
}

// The root of a Windows path, which no folder is looked for or made in: a drive's "C:\" (or "C:",
// which is taken from the drive's root), a share's \\server\share\, a \\?\ or \\.\ path's
// drive, UNC share or volume, or a lone "\" (the working directory's drive). Either separator.
struct Root {
  std::size_t length = 0;
  char drive = 0;  // the drive letter it names, upper case; 0 for none
};

Root root_of(std::string_view path) {
  const auto separator_at = [&](std::size_t i) { return i < path.size() && is_separator(path[i]); };
  const auto drive_at = [&](std::size_t i) {
    return i + 1 < path.size() && path[i + 1] == ':' && is_letter(path[i]);
  };
  // Past the name that starts at i and the separator after it.
  const auto past_name = [&](std::size_t i) {
    while (i < path.size() && !is_separator(path[i])) ++i;
    return separator_at(i) ? i + 1 : i;
  };
  const auto drive_root = [&](std::size_t i) {
    return Root{separator_at(i + 2) ? i + 3 : i + 2, static_cast<char>(path[i] & ~0x20)};
  };
  if (drive_at(0)) return drive_root(0);
  if (!separator_at(0)) return {};
  if (!separator_at(1)) return {1, 0};
  if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && separator_at(3)) {
    if (drive_at(4)) return drive_root(4);
    // \\?\UNC\server\share\, else a volume's name (\\?\Volume{...}\).
    const std::size_t after = past_name(4);
    const bool unc = detail::same_name(path.substr(4, 3), "UNC") && (after == 7 || after == 8);
    return {unc ? past_name(past_name(after)) : after, 0};
  }
  return {past_name(past_name(2)), 0};
}

}  // namespace

std::string host_path_start(std::string_view& rest) {
  const Root root = root_of(rest);
  if (root.drive && !drive_is_there(root.drive)) report_error(err::disk_not_ready);
  if (root.length == 0) return "";
  if (root.length == 1) {
    // Rooted without a drive: the root of the working directory's drive (or share), spelt out,
    // since a name that begins with "/" may be taken for another system's path (wine takes it so).
    wchar_t working_root[MAX_PATH];
    const DWORD n = GetFullPathNameW(L"\\", MAX_PATH, working_root, nullptr);
    if (n == 0 || n >= MAX_PATH) return "/";
    rest.remove_prefix(1);
    std::string start = windows::narrow(std::wstring_view(working_root, n));
    std::replace(start.begin(), start.end(), '\\', '/');
    if (start.back() != '/') start += '/';
    return start;
  }
  std::string start(rest.substr(0, root.length));
  rest.remove_prefix(root.length);
  std::replace(start.begin(), start.end(), '\\', '/');
  // A drive without a root ("C:DATA") is taken from the drive's root, as the parameters' paths mean.
  if (start.back() != '/') start += '/';
  if (root.drive && start.size() == 3) start[0] = root.drive;
  return start;
}

std::size_t root_length(std::string_view host_path) {
  return root_of(host_path).length;
}

std::string absolute_path(const std::string& path) {
  const Root root = root_of(path);
  if (root.drive && !drive_is_there(root.drive)) report_error(err::disk_not_ready);
  const std::optional<std::wstring> name = windows::wide_path(path);
  if (!name) return path;  // no UTF-8: the call on it fails with its own reason
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(name->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return path;
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  std::string out = windows::narrow(full);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

char current_drive() {
  const int drive = _getdrive();
  return drive >= 1 && drive <= 26 ? static_cast<char>('A' + drive - 1) : 'C';
}

int open_earlier_lock_target(const std::string&) {
  return -ENOSYS;  // a directory's handle cannot be locked: every version took the lock file's
}

long process_id() {
  return static_cast<long>(GetCurrentProcessId());
}

std::tm local_time_of(std::time_t t) {
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

std::tm utc_time_of(std::time_t t) {
  std::tm out{};
  gmtime_s(&out, &t);
  return out;
}

std::time_t utc_seconds_of(std::tm utc) {
  return _mkgmtime(&utc);
}

void prepare_standard_streams() {
  // Text mode would end the input at a Ctrl+Z and put CR before every LF of the output.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  windows::write_text_to_consoles();
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide_arguments == nullptr || count != argc) {
    if (wide_arguments != nullptr) LocalFree(wide_arguments);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(windows::narrow(wide_arguments[i]));
  LocalFree(wide_arguments);
  return out;
}

std::optional<std::string> environment_variable(const char* name) {
  const std::optional<std::wstring> wide_name = windows::wide(name);
  if (!wide_name) return std::nullopt;
  const wchar_t* value = _wgetenv(wide_name->c_str());
  if (value == nullptr) return std::nullopt;
  return windows::narrow(value);
}

bool slash_question_is_help() {
  return true;
}

}  // namespace console::system
