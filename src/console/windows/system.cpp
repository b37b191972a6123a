// The Windows answers: a DOS path's drive is the machine's drive of that letter, the data base lock
// is taken on a lock file in the directory (a directory's handle cannot be locked), and standard
// input and output carry bytes as they are, with no text mode between.
#include "console/system.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "console/error.h"
#include "console/host_io.h"
#include "console/windows/wide.h"

namespace console::system {

namespace {

// The lock file every copy of the program takes the directory's lock on; it holds nothing.
constexpr const char* lock_file_name = "VELAIR.LCK";

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::string host_path_start(std::string_view& rest) {
  if (rest.size() >= 2 && rest[1] == ':' && is_letter(rest[0])) {
    const char drive = static_cast<char>(rest[0] & ~0x20);
    if (!(GetLogicalDrives() & (1u << (drive - 'A')))) report_error(err::disk_not_ready);
    rest.remove_prefix(2);
    // A drive without a root ("C:DATA") is taken from the drive's root, as the parameters' paths mean.
    return std::string(1, drive) + ":/";
  }
  if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    // A network path: \\server\share\... stays as it is.
    rest.remove_prefix(2);
    return "//";
  }
  if (rest.empty() || !is_separator(rest[0])) return "";
  // Rooted without a drive: the root of the working directory's drive (or share), spelt out, since
  // a name that begins with "/" may be taken for another system's path (wine takes it so).
  wchar_t root[MAX_PATH];
  const DWORD n = GetFullPathNameW(L"\\", MAX_PATH, root, nullptr);
  if (n == 0 || n >= MAX_PATH) return "/";
  std::string start = windows::narrow(std::wstring_view(root, n));
  for (char& c : start)
    if (c == '\\') c = '/';
  if (start.back() != '/') start += '/';
  return start;
}

char current_drive() {
  const int drive = _getdrive();
  return drive >= 1 && drive <= 26 ? static_cast<char>('A' + drive - 1) : 'C';
}

int open_lock_target(const std::string& host_directory) {
  std::string path = host_directory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return host_io().open(path + lock_file_name, O_RDWR | O_CREAT, 0666);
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
