// The numbered error and its places, out of line: a raise costs its caller no more than a call.
#include "console/error.h"

#include <string>

namespace console {

namespace {

std::string place_text(std::string_view file, int line) {
  return std::string(project_file(file)) + ":" + std::to_string(line);
}

}  // namespace

std::string_view project_file(std::string_view file) {
  constexpr std::string_view self = __builtin_FILE(), self_in_project = "src/console/error.cpp";
  if (!self.ends_with(self_in_project)) return file;
  const std::string_view top = self.substr(0, self.size() - self_in_project.size());
  return file.starts_with(top) ? file.substr(top.size()) : file;
}

Error::Error(int n, int l, const char* in_file) : std::runtime_error(""), number(n), line(l), file(in_file) {
  describe();
}

void Error::called_at(SourcePlace caller) {
  where = caller;
  describe();
}

// what(): "error 57 at tests/console/files_test.cpp:40 (raised at src/console/files/items.cpp:70)"; an
// error of no file service "error 57 at src/console/files/items.cpp:70", one of no known file "error 57 at
// line 70".
void Error::describe() {
  const std::string raised = *file ? place_text(file, line) : "line " + std::to_string(line);
  std::string text = "error " + std::to_string(number) + " at ";
  text += where.line == 0 ? raised : place_text(where.file, where.line) + " (raised at " + raised + ")";
  static_cast<std::runtime_error&>(*this) = std::runtime_error(text);
}

void report_error(int number, SourcePlace raised) {
  throw Error(number, raised.line, raised.file);
}

}  // namespace console
