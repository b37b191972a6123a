#pragma once
// The files of a data base as the commands read them: whole, under the directory lock, and every
// failure told on the error stream with the file's name.
#include <iosfwd>
#include <optional>
#include <string>

namespace commands {

struct DataBaseBytes {
  std::string record_index;  // RECORD.IDX
  std::string data;          // AIRCRAFT.DAT
};

// RECORD.IDX and AIRCRAFT.DAT of the directory (host path ending in "/"), read under the directory
// lock; nothing, with the reason reported, when either is missing or cannot be read. A read that
// leaves no file makes no lock file either (store::read_leaving_no_file).
enum class LockFile { made, left_alone };
std::optional<DataBaseBytes> read_data_base(const std::string& dir, std::ostream& err,
                                            LockFile lock_file = LockFile::made);

// A command's result to out (output empty or "-"), or into the file output: a regular or missing file
// replaced whole, a device, FIFO, terminal or /dev/fd/N written in place, a file of the data base in
// dir refused. The exit status; every failure told on err.
int write_result(const std::string& dir, const std::string& text, const std::string& output,
                 std::ostream& out, std::ostream& err);

// The host name of a file of the directory: an existing file matched without regard to case.
std::string data_base_file(const std::string& dir, const std::string& name);

}  // namespace commands
