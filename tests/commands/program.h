#pragma once
// The built program run as a subprocess on a temporary directory: arguments, standard input, and the
// exit status, standard output and standard error it leaves. Shared with the end-to-end tests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/files/directory.h"
#include "console/files/dos_files.h"
#include "store/store.h"
#include "support/child_process.h"
#include "support/test_system.h"

namespace commands_test {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;  // -1 when the program was ended from outside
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
  Scratch() : path(test_support::make_temp_dir("commands_test_")) {}
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path path;
};

// A message with every path separator in it spelled '/', to be compared with generic paths: on
// Windows a message names a path as its users write it, with backslashes. For messages that quote
// no control character (whose escape begins with a backslash too).
inline std::string slashed(std::string message) {
  if (console::backslash_separates()) std::replace(message.begin(), message.end(), '\\', '/');
  return message;
}

// A generic path as a message names it.
inline std::string as_written(std::string path) {
  if (console::backslash_separates()) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The program started in `cwd` with `input` on standard input; wait() gives what it left.
class StartedProgram {
 public:
  StartedProgram(const fs::path& cwd, const std::vector<std::string>& args, const std::string& input = "") {
    write_file(io_.path / "in", input);
    child_ = std::make_unique<test_support::ChildProcess>(test_support::ChildStart{
        VELAIR_PROGRAM, args, cwd, io_.path / "in", io_.path / "out", io_.path / "err"});
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  long pid() const { return child_->id(); }
  bool ended() { return child_->ended(); }
  // Ends the program at once (kill -9, TerminateProcess): its exit status is then -1.
  void kill() { child_->kill(); }

  ProgramRun wait() {
    const test_support::ChildEnd end = child_->wait();
    return {end.status, read_file(io_.path / "out"), read_file(io_.path / "err"), end.peak_kib};
  }

 private:
  Scratch io_;  // outlives the child, which the destructor waits for
  std::unique_ptr<test_support::ChildProcess> child_;
};

inline ProgramRun run_program(const fs::path& cwd, const std::vector<std::string>& args,
                              const std::string& input = "") {
  return StartedProgram(cwd, args, input).wait();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The first two fields of each line of an export (the number and the name for the records).
inline std::vector<std::string> numbers_and_names(const std::string& csv) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(csv))
    out.push_back(line.substr(0, line.find(',', line.find(',') + 1)));
  return out;
}

// The numbers a letter index lists: entries 2 up to its count.
inline std::vector<int> listed_numbers(const fs::path& index) {
  const std::string bytes = read_file(index);
  const auto entry = [&](std::size_t k) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * k - 2]) |
                                (static_cast<uint8_t>(bytes[2 * k - 1]) << 8));
  };
  std::vector<int> out;
  const std::size_t count = bytes.size() < 2 ? 0 : static_cast<std::size_t>(std::max<int>(entry(1), 0));
  for (std::size_t k = 2; k <= count && 2 * k <= bytes.size(); ++k) out.push_back(entry(k));
  return out;
}

// Every file of a directory and its bytes, but the system's lock file (which stays on Windows).
inline std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!test_support::is_lock_file(name)) out[name] = read_file(e.path());
  }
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
  const console::Directory data_base(dir.string() + "/");
  store::Store st;
  for (const auto& [n, fields] : records) {
    st.record = {};
    for (std::size_t k = 0; k < fields.size(); ++k) st.record.fields[k] = fields[k];
    store::add_record(data_base, st, n);
  }
}

}  // namespace commands_test
