#pragma once
// The built program run as a subprocess on a temporary directory: arguments, standard input, and the
// exit status, standard output and standard error it leaves. Shared with the end-to-end tests.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/headless.h"
#include "store/store.h"
#include "ui/context.h"

extern char** environ;

namespace commands_test {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out, err;
  long peak_kib = 0;  // the most resident memory the program held
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh directory, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    std::string templ = (fs::temp_directory_path() / "commands_test_XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path = templ;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path path;
};

// Starts the program with the file actions given (which it destroys) and gives its process id.
inline pid_t spawn_program(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions) {
  std::vector<std::string> all{VELAIR_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, VELAIR_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " VELAIR_PROGRAM);
  return pid;
}

// The program started in `cwd` with `input` on standard input (and, when it is given, descriptor
// `fd_3` of this process as its descriptor 3); wait() gives what it left.
class StartedProgram {
 public:
  StartedProgram(const fs::path& cwd, const std::vector<std::string>& args, const std::string& input = "",
                 int fd_3 = -1) {
    write_file(io_.path / "in", input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (io_.path / "in").c_str(), O_RDONLY, 0);
    if (fd_3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd_3, 3);
    posix_spawn_file_actions_addopen(&actions, 1, (io_.path / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, (io_.path / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_ = spawn_program(args, actions);
  }
  ~StartedProgram() {
    if (pid_ > 0) wait();
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }

  ProgramRun wait() {
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    ProgramRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peak_kib = usage.ru_maxrss;
    r.out = read_file(io_.path / "out");
    r.err = read_file(io_.path / "err");
    return r;
  }

 private:
  Scratch io_;
  pid_t pid_ = -1;
};

inline ProgramRun run_program(const fs::path& cwd, const std::vector<std::string>& args,
                              const std::string& input = "") {
  return StartedProgram(cwd, args, input).wait();
}

// Every file of a directory and its bytes.
inline std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = read_file(e.path());
  return out;
}

inline std::string entry_bytes(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// The empty data base as its description gives it: RECORD.IDX of 9999 entries with entry 1 = 1,
// A.IDX .. Z.IDX each holding 1, and an empty AIRCRAFT.DAT.
inline void write_empty_data_base(const fs::path& dir) {
  fs::create_directories(dir);
  write_file(dir / "RECORD.IDX", entry_bytes(1) + std::string(9998 * 2, '\0'));
  for (char c = 'A'; c <= 'Z'; ++c) write_file(dir / (std::string(1, c) + ".IDX"), entry_bytes(1));
  write_file(dir / "AIRCRAFT.DAT", "");
}

// Adds records through the form's own add, one at a time.
inline void add_through_the_form(const fs::path& dir,
                                 const std::map<int, std::vector<std::string>>& records) {
  console::HeadlessConsole hc;
  ui::Context ctx{hc.con, {}, {}, {}};
  ctx.params.aircraft_path = dir.string() + "/";
  store::Store st;
  for (const auto& [n, fields] : records) {
    st.record = {};
    for (std::size_t k = 0; k < fields.size(); ++k) st.record.fields[k] = fields[k];
    store::add_record(ctx, st, n);
  }
}

}  // namespace commands_test
