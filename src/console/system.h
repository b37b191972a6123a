#pragma once
// What each system does its own way under the shared console code: where a DOS path starts on the
// host, what earlier versions took the data base lock on, the process's identity and its standard streams. Each
// system's folder (posix/, windows/) defines these; the build links one.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::system {

// Takes a DOS path's drive and root off `rest` and returns the host path its components are joined
// onto ("" for the working directory). Raises 71 (disk not ready) for a drive that is not there.
std::string host_path_start(std::string_view& rest);
// How much of a host path is its root, in which no folder is looked for or made: "/" on POSIX; on
// Windows a drive's "C:/" (or "C:"), a share's "//server/share/", "//?/C:/" and the like (either
// separator). 0 for a path from the working directory.
std::size_t root_length(std::string_view host_path);
// The absolute form of a host path a user named: from the working directory, "." and ".." taken
// out, "/" between the folders. Raises 71 (disk not ready) for a drive that is not there.
std::string absolute_path(const std::string& host_path);
// The drive letter of the working directory, upper case.
char current_drive();
// The descriptor of the directory host_directory that copies of the program's earlier versions
// lock with flock, so that they are still kept out; the negative errno, or -ENOSYS on a system
// where no version took such a lock.
int open_earlier_lock_target(const std::string& host_directory);
// The process's number: a child process must not count its parent's locks as its own.
long process_id();
// The broken-down time of t in the local zone, in UTC, and UTC's inverse.
std::tm local_time_of(std::time_t t);
std::tm utc_time_of(std::time_t t);
std::time_t utc_seconds_of(std::tm utc);
// Puts standard input and output into the state the commands expect (binary, on a system that has
// a text mode; text that reaches a console shown as the characters it is) before any byte goes
// through them.
void prepare_standard_streams();
// The program's arguments in UTF-8, whatever the system hands main (Windows hands it the ANSI code
// page's bytes).
std::vector<std::string> utf8_arguments(int argc, char** argv);
// An environment variable's value in UTF-8; nothing when it is not set.
std::optional<std::string> environment_variable(const char* name);
// Whether "/?" on the command line asks for help, as it does of the system's own programs.
bool slash_question_is_help();

}  // namespace console::system
