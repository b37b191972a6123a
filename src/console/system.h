#pragma once
// What each system does its own way under the shared console code: where a DOS path starts on the
// host, what the data base lock is taken on, the process's identity and its standard streams. Each
// system's folder (posix/, windows/) defines these; the build links one.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::system {

// Takes a DOS path's drive and root off `rest` and returns the host path its components are joined
// onto ("" for the working directory). Raises 71 (disk not ready) for a drive that is not there.
std::string host_path_start(std::string_view& rest);
// The drive letter of the working directory, upper case.
char current_drive();
// A descriptor the data base lock of the directory host_directory is taken on (with flock), or the
// negative errno. Every process that uses the directory opens the same file.
int open_lock_target(const std::string& host_directory);
// The process's number: a child process must not count its parent's locks as its own.
long process_id();
// The broken-down time of t in the local zone, in UTC, and UTC's inverse.
std::tm local_time_of(std::time_t t);
std::tm utc_time_of(std::time_t t);
std::time_t utc_seconds_of(std::tm utc);
// Puts standard input and output into the state the commands expect (binary, on a system that has
// a text mode) before any byte goes through them.
void prepare_standard_streams();
// The program's arguments in UTF-8, whatever the system hands main (Windows hands it the ANSI code
// page's bytes).
std::vector<std::string> utf8_arguments(int argc, char** argv);
// An environment variable's value in UTF-8; nothing when it is not set.
std::optional<std::string> environment_variable(const char* name);
// Whether "/?" on the command line asks for help, as it does of the system's own programs.
bool slash_question_is_help();

}  // namespace console::system
