#pragma once
// The command-line face of the program: export, import, check, repair and install on the data base
// of a directory, without a terminal. The full-screen program runs when no argument is given.
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace commands {

inline constexpr const char* program_name = "velair-aircraft";

// Exit statuses, as grep and diff use them.
inline constexpr int exit_done = 0, exit_unsound = 1, exit_failed = 1, exit_usage = 2;

// Starts the full-screen program, with the printer of --printer WHERE when one was given; gives the
// exit status.
using FullScreen = int (*)(std::optional<std::string_view> printer);

// Runs the command line (argc > 1) and returns the exit status; `--printer WHERE` alone starts the
// full-screen program.
int run_command_line(int argc, char** argv, FullScreen full_screen);

// The commands after the arguments are parsed. `dir` is the host directory of the data base with a
// trailing "/"; what they print goes to out, every diagnostic to err.
int run_export(const std::string& dir, const std::string& format, const std::string& output, std::ostream& out,
               std::ostream& err);
struct ImportOptions {
  bool update = false;   // a row whose number holds a record replaces it
  bool dry_run = false;  // everything read and checked, nothing written: what the import would do
  bool verbose = false;  // a line for each record added or replaced
};
int run_import(const std::string& dir, const std::string& format, const std::string& input, std::ostream& out,
               std::ostream& err, const ImportOptions& options = {});
int run_check(const std::string& dir, std::ostream& out, std::ostream& err);
int run_repair(const std::string& dir, std::ostream& out, std::ostream& err);
int run_install(const std::string& dir, bool force, bool empty, std::ostream& out, std::ostream& err);
// The pages of a listing (by "name", "manufacturer" or "engines") as the printer gets them, in UTF-8,
// to out or into the file output; or, with printer (a WHERE, or empty for the full-screen program's
// own choice), on that printer as one document.
int run_report(const std::string& dir, const std::string& by, const std::optional<std::string>& text,
               const std::string& output, const std::optional<std::string>& printer, std::ostream& out,
               std::ostream& err);

}  // namespace commands
