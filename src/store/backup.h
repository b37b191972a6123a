#pragma once
// Backups of data base files: a new folder inside the aircraft directory, named with the local date
// and time (BACKUP-20261224-041502, then -2, -3 ... when that name is taken), holding copies of the
// files byte for byte under their own names.
#include <string>
#include <vector>

#include "console/error.h"

namespace store {

// A backup that could not be finished. The folder and every copy made in it are removed again, so
// that nothing is changed, unless that failed too (folder_left).
struct BackupFailed : console::Error {
  BackupFailed(const console::Error& e, std::string at, std::string in_folder, bool left)
      : console::Error(e), path(std::move(at)), folder(std::move(in_folder)), folder_left(left) {}
  std::string path;    // where it failed (host path): the folder, a copy in it or a file being copied
  std::string folder;  // the backup folder (host path)
  bool folder_left;
};

// An operation that stopped after its backup was finished: the backup holds the old files.
struct StoppedAfterBackup : console::Error {
  enum class Left {
    files_whole,        // each file whole, as it was or as written anew (each was replaced by a rename)
    import_unfinished,  // an import's journal still speaks for its batch, which is not taken back yet
    part_written,       // some files written anew, some not
  };
  StoppedAfterBackup(const console::Error& e, std::string at, std::string kept, Left how)
      : console::Error(e), path(std::move(at)), backup(std::move(kept)), left(how) {}
  std::string path;    // the file it was writing (host path), or the directory
  std::string backup;  // the backup folder (host path)
  Left left;
};

// Copies the named files of host_dir (names as they stand in it) into a new backup folder and
// returns its host path. host_dir ends with "/". Raises BackupFailed when a copy cannot be made.
std::string back_up_files(const std::string& host_dir, const std::vector<std::string>& names);

// The regular files of host_dir whose names end in .IDX or .DAT, in any letter case, in byte order:
// what an installation deletes or overwrites.
std::vector<std::string> index_and_data_files(const std::string& host_dir);

}  // namespace store
