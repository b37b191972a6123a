#pragma once
// A new data base made without the installation screen, byte for byte the one the screen makes.
#include <string>

namespace store {

struct NewDataBase {
  bool refused = false;  // the directory holds a data base and replacing it was not asked for
  std::string backup;    // where the replaced files were copied (host path); empty when none
};

// Makes a new data base in host_dir, the directory and its parents made when missing: RECORD.IDX,
// A.IDX .. Z.IDX and AIRCRAFT.DAT with the sample record as record 2, or without it (slot count 1,
// every letter index empty, an empty AIRCRAFT.DAT). An existing data base (AIRCRAFT.DAT, RECORD.IDX
// or any letter index) is refused unless replace_existing; then its files are backed up and deleted
// first: a backup that cannot be finished raises BackupFailed with nothing changed, and a failure
// after it StoppedAfterBackup (store/backup.h). All of it under the directory lock.
NewDataBase make_data_base(const std::string& host_dir, bool with_sample, bool replace_existing);

}  // namespace store
