// install: a new data base, as the installation screen makes it, without a terminal.
#include <ostream>
#include <string>

#include "commands/commands.h"
#include "commands/messages.h"
#include "console/error.h"
#include "store/backup.h"
#include "store/create.h"

namespace commands {

// Writes to out only after success; each failure goes to err and gives exit_failed.
int run_install(const std::string& dir, bool force, bool empty, std::ostream& out, std::ostream& err) {
  store::NewDataBase r;
  try {
    // The flag is turned round: the call is told whether to put the sample record in, the command
    // whether to leave it out.
    r = store::make_data_base(dir, !empty, force);
  } catch (const store::BackupFailed& e) {
    report_backup_failure(err, e);
    return exit_failed;
  } catch (const store::StoppedAfterBackup& e) {
    // Unlike a failed backup, this stop can leave the directory half made, so the message names
    // the backup that holds the old files.
    report(err, visible_path(e.path),
           error_text(e.number) + "; the installation stopped part-way (install --force again to finish)" +
               old_files_text(e.backup));
    return exit_failed;
  } catch (const console::Error& e) {
    report(err, visible_path(dir), error_text(e.number));
    return exit_failed;
  }
  // A refusal comes back in the result, not as an exception, so it must be tested before success
  // is reported.
  if (r.refused) {
    report(err, visible_path(dir), "holds a data base already (--force replaces it, after a backup)");
    return exit_failed;
  }
  if (!r.backup.empty()) out << "backup of the old files: " << visible_path(r.backup) << '\n';
  out << "installed a new data base in " << visible_path(dir)
      << (empty ? " (no records)" : " (the sample record 2)") << '\n';
  return exit_done;
}

}  // namespace commands
