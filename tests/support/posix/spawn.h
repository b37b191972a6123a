#pragma once
// The POSIX start of a child process, for the tests of what only POSIX systems give a child (a
// descriptor of the parent's as its own, a pipe as its output).
#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace test_support {

// `program` started with `args` after its name and the file actions given (which it destroys); its
// process id. Throws std::runtime_error when it cannot start.
pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
            posix_spawn_file_actions_t& actions);
// Waits for the process until it has ended.
ChildEnd wait_for(pid_t pid);

}  // namespace test_support
