#pragma once
// Diagnostics of the commands: one line each on standard error, "velair-aircraft: " first, then the
// file (and for input the line and column), then what is wrong.
#include <iosfwd>
#include <string>
#include <string_view>

namespace store {
struct BackupFailed;
}

namespace commands {

// "velair-aircraft: FILE: WHAT"
void report(std::ostream& err, std::string_view file, std::string_view what);
// "velair-aircraft: FILE:LINE:COLUMN: WHAT" (column 0 leaves the column out)
void report_at(std::ostream& err, std::string_view file, long line, long column, std::string_view what);
// A text from the input or the command line as a message may quote it: printable UTF-8 kept, every
// control character (C0, DEL, C1) and every byte that is not UTF-8 written as an escape (\x1b,
// \u0085), and a backslash doubled, so that no byte of the input reaches the terminal as itself.
std::string visible(std::string_view text);
// A host path as a message quotes it: as visible, written as the system's users write paths, and on
// a system whose folders a backslash separates, with the backslashes as they are, but for one that
// would read as an escape with what follows ("\x1b" as a name), which is "\x5c".
std::string visible_path(std::string_view path);
// The words for a numbered file error of the console ("no such directory", "disk full", ...).
std::string error_text(int number);
// The words for what the host found wrong with a path named on the command line where the numbered
// errors have none (a loop of links, a file where a folder must be); empty for any other errno value.
std::string path_error_text(int errno_value);
// "velair-aircraft: PATH: WHAT; the backup could not be made, nothing changed", PATH where the backup
// failed, and the folder named when it could not be removed again.
void report_backup_failure(std::ostream& err, const store::BackupFailed& e);
// What a command says of a directory that holds no data base.
inline constexpr std::string_view no_data_base_text = "no data base here; install makes one";
// Makes the data base lock say on err that it waits for another copy, after a second, and that a
// reader reads without it where the lock file cannot be made.
void tell_lock_notices(std::ostream& err);
// "; the old files are in BACKUP", the end of the message of a command stopped after its backup.
std::string old_files_text(const std::string& backup);

}  // namespace commands
