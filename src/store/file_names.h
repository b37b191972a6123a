#pragma once
// The names of the data base's files in an aircraft directory and the range of its record numbers:
// the one home of each, for the store and for the commands that look at the files as they are.
#include <string>
#include <string_view>

namespace store {

inline constexpr std::string_view data_file_name = "AIRCRAFT.DAT";
inline constexpr std::string_view record_index_name = "RECORD.IDX";
// A letter index is a name of one character with this extension (A.IDX .. Z.IDX, and the others
// letter_index_name gives).
inline constexpr std::string_view index_extension = ".IDX";
// The journals kept beside AIRCRAFT.DAT while a save or an import is unfinished.
inline constexpr std::string_view save_copy_name = "AIRCRAFT.SAV";
inline constexpr std::string_view import_journal_name = "AIRCRAFT.IMP";

inline constexpr int first_record_number = 2, last_record_number = 9999;

inline bool is_record_number(long n) {
  return n >= first_record_number && n <= last_record_number;
}

// The letter index of a first character: A.IDX .. Z.IDX for a letter of either case.
inline std::string letter_index_file(char first) {
  return std::string(1, first) + std::string(index_extension);
}

}  // namespace store
