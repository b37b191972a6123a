/*
 * Starts children with posix_spawn and collects them with wait4, each once: waited_ is set by the
 * first wait() and keeps the destructor from waiting again. spawn() and wait_for() are free
 * functions, so a child can also be run by bare process id.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "posix/spawn.h"

extern char** environ;

namespace test_support {

pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
            posix_spawn_file_actions_t& actions) {
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into `all`, which must not change until posix_spawn returns.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program.string());
  return pid;
}

ChildEnd wait_for(pid_t pid) {
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Exit code 3 gives 3, an end by SIGKILL gives -1; Linux counts ru_maxrss in KiB.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

ChildProcess::ChildProcess(const ChildStart& start) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, start.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, start.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, start.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Comes last, so relative stream paths are opened from the test's own directory.
  posix_spawn_file_actions_addchdir_np(&actions, start.cwd.c_str());
  id_ = spawn(start.program, start.args, actions);
}

ChildProcess::~ChildProcess() {
  if (!waited_) wait();
}

bool ChildProcess::ended() {
  siginfo_t info{};
  // WNOWAIT leaves the child for wait() to collect; si_pid stays 0 while it runs.
  return waited_ ||
         (waitid(P_PID, static_cast<id_t>(id_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0);
}

void ChildProcess::kill() {
  // Once waited for, the id may belong to another process.
  if (!waited_) ::kill(static_cast<pid_t>(id_), SIGKILL);
}

ChildEnd ChildProcess::wait() {
  if (waited_) throw std::logic_error("the child was waited for already");
  waited_ = true;
  return wait_for(static_cast<pid_t>(id_));
}

void set_environment(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace test_support
