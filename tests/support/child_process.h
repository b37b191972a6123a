#pragma once
// A program started as a child process of the test, its standard streams on files, the system's own
// way (posix_spawn on POSIX, CreateProcessW on Windows): what the tests of the built program need of
// the system they run on.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ChildStart {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program's own name, UTF-8
  std::filesystem::path cwd;
  // Standard input is read from the file `input`; standard output and error are written into the
  // files `output` and `error`, made anew. Files, not pipes: under wine a background process the
  // program starts may hold an inherited pipe open after the program has ended.
  std::filesystem::path input, output, error;
};

struct ChildEnd {
  int status = -1;    // the exit code; -1 when the child was ended from outside (a signal, kill())
  long peak_kib = 0;  // the most memory the child held resident (its peak working set on Windows)
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildStart& start);  // throws std::runtime_error when it cannot start
  ~ChildProcess();                                 // waits for the child when nobody did
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  long id() const { return id_; }  // the system's process id
  // Whether the child has ended; it can still be waited for.
  bool ended();
  // Ends the child at once, as kill -9 does: it runs none of its own code to the end.
  void kill();
  ChildEnd wait();

 private:
  long id_ = -1;
  std::intptr_t handle_ = -1;  // the process handle on Windows
  bool waited_ = false, killed_ = false;
};

// Sets the variable in this process's environment, which the children started after inherit, or
// takes it out of it (nullopt).
void set_environment(const std::string& name, const std::optional<std::string>& value);

}  // namespace test_support
