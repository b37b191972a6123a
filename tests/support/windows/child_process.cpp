#include "child_process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#include <stdlib.h>

#include <stdexcept>
#include <vector>

namespace test_support {

namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  if (n <= 0) throw std::runtime_error("an argument is not UTF-8");
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                      n);
  return out;
}

// One argument as the C runtime's parsing of a command line gives it back: quoted when it is empty
// or holds a blank or a quote, a quote escaped with a backslash, and the backslashes before a quote
// (the closing one too) doubled.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L'"';
}

// A handle the child inherits: the file opened for reading, or made anew for writing.
HANDLE inheritable(const std::filesystem::path& file, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE h = CreateFileW(file.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                               write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + file.string());
  return h;
}

// Handles this process holds for as long as it needs them.
struct Handles {
  std::vector<HANDLE> held;
  ~Handles() {
    for (HANDLE h : held) CloseHandle(h);
  }
};

}  // namespace

ChildProcess::ChildProcess(const ChildStart& start) {
  std::wstring command_line = quoted(start.program.wstring());
  for (const std::string& a : start.args) command_line += L" " + quoted(wide(a));

  Handles streams;
  streams.held = {inheritable(start.input, false)};
  streams.held.push_back(inheritable(start.output, true));
  streams.held.push_back(inheritable(start.error, true));
  // Only these three are inherited, whatever else this process holds open that could be.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
    throw std::runtime_error("cannot start " + start.program.string());
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = streams.held[0];
  info.StartupInfo.hStdOutput = streams.held[1];
  info.StartupInfo.hStdError = streams.held[2];
  info.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  // Detached: the program gets no console of its own (a console would start a console host beside
  // it); what it writes goes to the files.
  const auto create = [&] {
    return CreateProcessW(start.program.wstring().c_str(), command_line.data(), nullptr, nullptr, TRUE,
                          DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                          start.cwd.wstring().c_str(), &info.StartupInfo, &process) != 0;
  };
  bool started = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, streams.held.data(),
                                           streams.held.size() * sizeof(HANDLE), nullptr, nullptr) &&
                 create();
  DWORD error = started ? ERROR_SUCCESS : GetLastError();
  // Wine now and then fails a start with ERROR_INTERNAL_ERROR while its server is busy with the
  // other tests' processes; the same start a moment later goes through. Any other failure stands.
  for (int again = 0; !started && error == ERROR_INTERNAL_ERROR && again < 5; ++again) {
    Sleep(100);
    started = create();
    error = started ? ERROR_SUCCESS : GetLastError();
  }
  DeleteProcThreadAttributeList(list);
  if (!started)
    throw std::runtime_error("cannot start " + start.program.string() + " (error " + std::to_string(error) +
                             ")");
  CloseHandle(process.hThread);
  handle_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  id_ = static_cast<long>(process.dwProcessId);
}

ChildProcess::~ChildProcess() {
  if (!waited_) wait();
}

bool ChildProcess::ended() {
  return waited_ || WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) == WAIT_OBJECT_0;
}

void ChildProcess::kill() {
  if (!waited_ && TerminateProcess(reinterpret_cast<HANDLE>(handle_), 1)) killed_ = true;
}

ChildEnd ChildProcess::wait() {
  if (waited_) throw std::logic_error("the child was waited for already");
  waited_ = true;
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  // The peak working set is read while the child runs too: wine answers 0 for a process that has
  // ended, so there it is the peak the child had reached 10 ms before its end at the latest.
  std::size_t peak = 0;
  for (bool running = true; running;) {
    running = WaitForSingleObject(h, 10) == WAIT_TIMEOUT;
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(h, &memory, sizeof memory) && memory.PeakWorkingSetSize > peak)
      peak = memory.PeakWorkingSetSize;
  }
  ChildEnd end;
  end.peak_kib = static_cast<long>(peak / 1024);
  DWORD code = 0;
  if (GetExitCodeProcess(h, &code) && !killed_) end.status = static_cast<int>(code);
  CloseHandle(h);
  return end;
}

void set_environment(const std::string& name, const std::optional<std::string>& value) {
  // The runtime's copy and the process's environment block, which CreateProcessW passes on.
  _putenv_s(name.c_str(), value.value_or("").c_str());
  SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

}  // namespace test_support
