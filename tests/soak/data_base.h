#pragma once
// The soak's picture of the data base: the files of the aircraft directory as bytes, the model of what
// must be in them (record number -> the 236 bytes last seen saved), and the checks that hold the one
// against the other. Nothing here runs the program; the checks are plain functions over bytes so that
// their own faults show in small fixtures.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace soak {

inline constexpr int slot_size = 236;
inline constexpr int field_count = 20;
inline constexpr std::array<int, field_count> widths{20, 2, 5, 15, 5, 5,  15, 4, 25, 5,
                                                     6,  6, 3, 4,  5, 10, 3,  6, 50, 42};
inline constexpr int last_number = 9999;
inline constexpr std::size_t record_index_size = 2 * last_number;

using Fields = std::array<std::string, field_count>;
using Files = std::map<std::string, std::string>;  // file name -> bytes
using Model = std::map<int, std::string>;          // record number -> slot bytes

// Each field padded with blanks or cut to its width, back to back.
std::string make_slot(const Fields& fields);
// Field i (1-based) of a slot, full width.
std::string slot_field(std::string_view slot, int i);

// The two-byte little-endian entries of an index file.
std::string entries(const std::vector<int>& values);
int entry(std::string_view file, int n);  // 0 past the end

Files read_directory(const std::string& dir);
void write_directory(const std::string& dir, const Files& files);

// A data base holding exactly these records, in slots 2, 3, ... in the order given, each number listed
// in the letter index of its name's first character; all of A.IDX .. Z.IDX present.
Files build_files(const std::vector<std::pair<int, std::string>>& records);
// The sample record of a newly installed data base (record 2).
std::string sample_slot();

struct CheckFigures {
  long checks = 0;            // whole-data-base verifications
  long records_compared = 0;  // model records compared byte for byte
  long records_lost = 0;      // model records missing or changed (goal: none)
};

// Everything that must hold between the files and the model:
// - every model record has a slot in RECORD.IDX, inside AIRCRAFT.DAT, holding exactly its bytes;
// - no record exists that the model does not know (nothing was saved behind the checker's back);
// - no two records share a slot;
// - every letter index is well formed, lists only live records, and no number is listed twice (in one
//   index or across indexes);
// - every live record is listed, and one whose name begins with a letter under that letter.
// Returns one line per problem; empty when all is well.
std::vector<std::string> check_data_base(const Files& files, const Model& model, CheckFigures& figures);

// Records the listings must count: those filed under A .. Z, that is with a name beginning with a letter.
std::vector<std::string> listed_records(const Model& model);

}  // namespace soak
