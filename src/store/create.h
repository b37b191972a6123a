#pragma once
// A new data base: the files the installation screen makes, and the same made without the screen.
#include <functional>
#include <string>

#include "console/files/directory.h"
#include "store/store.h"

namespace store {

// The progress step before RECORD.IDX; the letter indexes follow as 'A' .. 'Z'.
inline constexpr char record_index_step = '\0';

// The installation screen's new data base in dir, once the user has said yes: under the directory
// lock, every .IDX and .DAT file there and an import's journal copied into a backup folder, the
// journal removed, the indexes and data files deleted when there is an A.IDX, then RECORD.IDX,
// A.IDX .. Z.IDX and the sample record added as record 2, which st holds afterwards. `progress` is
// told each step of the new files before it is made (record_index_step, then 'A' .. 'Z').
void install_new_data_base(const console::Directory& dir, Store& st,
                           const std::function<void(char)>& progress);

struct NewDataBase {
  bool refused = false;  // the directory holds a data base and replacing it was not asked for
  std::string backup;    // where the replaced files were copied (host path); empty when none
};

// Makes a new data base in host_dir, the directory and its parents made when missing: RECORD.IDX,
// A.IDX .. Z.IDX and AIRCRAFT.DAT with the sample record as record 2, or without it (slot count 1,
// every letter index empty, an empty AIRCRAFT.DAT), byte for byte the files of the installation
// screen. An existing data base (AIRCRAFT.DAT, RECORD.IDX or any letter index) is refused unless
// replace_existing; then its files are backed up and deleted first: a backup that cannot be finished
// raises BackupFailed with nothing changed, and a failure after it StoppedAfterBackup
// (store/backup.h). All of it under the directory lock.
NewDataBase make_data_base(const std::string& host_dir, bool with_sample, bool replace_existing);

}  // namespace store
