// check and repair: the store's examination and repair of a data base directory, one line a problem.
#include "store/check.h"

#include <ostream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/messages.h"
#include "console/error.h"
#include "console/files/dos_files.h"
#include "store/backup.h"

namespace commands {

namespace {

// For entry 3 of A.IDX the line is the path, then "entry 3: ", then what is wrong. A problem whose
// place is neither an entry nor a slot shows no number. dir must end in "/", since the file name
// is appended to it directly.
std::string problem_line(const std::string& dir, const store::Problem& p) {
  std::string line = visible_path(dir + p.file) + ": ";
  if (p.place == store::Place::entry) line += "entry " + std::to_string(p.number) + ": ";
  if (p.place == store::Place::slot) line += "slot " + std::to_string(p.number) + ": ";
  return line + p.what;
}

// Only 1 takes the singular: 0 gives "0 problems".
std::string problems_text(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " problem" : " problems");
}

void list_problems(const std::string& dir, const std::vector<store::Problem>& problems, std::ostream& out) {
  for (const store::Problem& p : problems) out << problem_line(dir, p) << '\n';
}

}  // namespace

int run_check(const std::string& dir, std::ostream& out, std::ostream& err) {
  std::vector<store::Problem> problems;
  try {
    // A folder without a data base is told so, and left as it is: not even the lock file is made.
    if (!store::holds_data_base_files(dir)) {
      report(err, visible_path(dir), no_data_base_text);
      return exit_unsound;
    }
    // Under the lock, so that an add of a running copy, or an import, is seen whole or not at all.
    console::DirectoryLock lock(dir, console::LockUse::reader);
    problems = store::check_data_base(dir);
  } catch (const console::Error& e) {
    report(err, visible_path(dir), error_text(e.number));
    return exit_failed;
  }
  list_problems(dir, problems, out);
  out << problems_text(problems.size()) << '\n';
  return problems.empty() ? exit_done : exit_unsound;
}

int run_repair(const std::string& dir, std::ostream& out, std::ostream& err) {
  store::RepairResult r;
  try {
    r = store::repair_data_base(dir);
  } catch (const store::BackupFailed& e) {
    report_backup_failure(err, e);
    return exit_failed;
  } catch (const store::StoppedAfterBackup& e) {
    // Each run starts again from what the files hold, so the next one finishes the job.
    report(err, visible_path(e.path),
           error_text(e.number) +
               (e.left == store::StoppedAfterBackup::Left::import_unfinished
                    ? "; the repair stopped before the unfinished import was taken back"
                    : "; the repair stopped with each file whole, as it was or mended") +
               " (repair again to finish)" + old_files_text(e.backup));
    return exit_failed;
  } catch (const console::Error& e) {
    // The caught error is read only for its number, so the message names the directory, not a file
    // in it.
    report(err, visible_path(dir),
           e.number == console::err::file_not_found ? "holds no data base (install makes one)"
                                                    : error_text(e.number));
    return exit_failed;
  }
  if (r.mended.empty()) {
    out << "no problems; nothing changed\n";
    return exit_done;
  }
  out << "backup of the old files: " << visible_path(r.backup) << '\n';
  list_problems(dir, r.mended, out);
  out << problems_text(r.mended.size()) << " mended\n";
  // With three mended and one left, out gets the backup path, three lines, "3 problems mended" and
  // the line of the one left; err gets "1 problem left after the repair", and the status is 1.
  if (!r.remaining.empty()) {
    list_problems(dir, r.remaining, out);
    report(err, visible_path(dir), problems_text(r.remaining.size()) + " left after the repair");
    return exit_unsound;
  }
  return exit_done;
}

}  // namespace commands
