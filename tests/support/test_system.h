#pragma once
// What the tests ask of the system they run on, in one place for every test program.
#include <string>
#include <string_view>

namespace test_support {

// A new empty directory in the system's temporary folder, its name starting with stem; its path.
std::string make_temp_dir(std::string_view stem);
// The files, pipes and other handles this process holds open now (descriptors on POSIX, handles on
// Windows): a leak shows as a count that grows across an operation.
int open_descriptors();
// Whether a file of that name in an aircraft directory is the system's data base lock file (on
// Windows, where a directory cannot be locked, the lock is taken on a file in it).
bool is_lock_file(std::string_view name);
// What the full-screen program says when its standard input and output are not what it draws on.
std::string_view no_terminal_message();

}  // namespace test_support
