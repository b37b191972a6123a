// The POSIX answers: drive C: (or none) is the working directory, the lock is taken on the directory
// itself, and standard streams carry bytes as they are.
#include "console/system.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "console/error.h"
#include "console/files/host_io.h"

namespace console::system {

std::string host_path_start(std::string_view& rest) {
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    if (rest[0] != 'C' && rest[0] != 'c') report_error(err::disk_not_ready);
    rest.remove_prefix(2);
    return "";
  }
  return !rest.empty() && rest[0] == '/' ? "/" : "";
}

std::size_t root_length(std::string_view host_path) {
  return !host_path.empty() && host_path[0] == '/' ? 1 : 0;
}

std::string absolute_path(const std::string& host_path) {
  return std::filesystem::absolute(host_path).lexically_normal().string();
}

char current_drive() {
  return 'C';
}

int open_earlier_lock_target(const std::string& host_directory) {
  return host_io().open(host_directory, O_RDONLY | O_DIRECTORY, 0);
}

long process_id() {
  return static_cast<long>(::getpid());
}

std::tm local_time_of(std::time_t t) {
  std::tm out{};
  ::localtime_r(&t, &out);
  return out;
}

std::tm utc_time_of(std::time_t t) {
  std::tm out{};
  ::gmtime_r(&t, &out);
  return out;
}

std::time_t utc_seconds_of(std::tm utc) {
  return ::timegm(&utc);
}

void prepare_standard_streams() {}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool slash_question_is_help() {
  return false;
}

}  // namespace console::system
