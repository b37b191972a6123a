#pragma once
// Shared by the store's sources: the file names of the data base and the record files it opens.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/files/directory.h"
#include "console/files/dos_files.h"
#include "store/file_names.h"

namespace store::detail {

inline std::string data_path(const console::Directory& dir) {
  return dir.file(data_file_name);
}
inline std::string record_index_path(const console::Directory& dir) {
  return dir.file(record_index_name);
}

// An open record file with its field list. close() is the normal way out and reports its errors; a
// file that an error leaves open is closed by the RecordFile itself.
class OpenFile {
 public:
  OpenFile(std::string_view dos_path, int record_length, std::vector<int> widths)
      : f_(console::open_record_file(dos_path, record_length)) {
    console::set_field_list(f_, std::move(widths));
  }
  console::RecordFile& file() { return f_; }
  void close() { console::close_file(f_); }

 private:
  console::RecordFile f_;
};

// A 2-byte-record index file (RECORD.IDX or a letter index).
class IndexFile : public OpenFile {
 public:
  explicit IndexFile(std::string_view dos_path) : OpenFile(dos_path, 2, {2}) {}
  int16_t read_entry(long n) {
    console::read_record(file(), n);
    return console::bytes_to_int(console::field_text(file(), 1));
  }
  void write_entry(long n, int16_t value) {
    console::set_field(file(), 1, console::int_to_bytes(value));
    console::write_record(file(), n);
  }
};

}  // namespace store::detail
