#pragma once
// Backups of data base files: a new folder inside the aircraft directory, named with the local date
// and time (BACKUP-20261224-041502, then -2, -3 ... when that name is taken), holding copies of the
// files byte for byte under their own names.
#include <string>
#include <vector>

namespace store {

// Copies the named files of host_dir (names as they stand in it) into a new backup folder and
// returns its host path. host_dir ends with "/".
std::string back_up_files(const std::string& host_dir, const std::vector<std::string>& names);

// The regular files of host_dir whose names end in .IDX or .DAT, in any letter case, in byte order:
// what an installation deletes or overwrites.
std::vector<std::string> index_and_data_files(const std::string& host_dir);

}  // namespace store
