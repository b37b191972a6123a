#pragma once
// Shared by check and repair: the files of a data base read whole into memory, and what they say
// about every record number and every letter index. Both work on this picture only, so check reads
// each file once and repair changes exactly what check found wrong.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/check.h"
#include "store/save_copy.h"
#include "store/store.h"

namespace store::detail {

inline constexpr int record_numbers = last_record_number + 1;  // entries 0..9999 of RECORD.IDX

// A file of the data base: its own name (upper case), the name it has in the directory (the same
// when it is missing) and its bytes when it exists.
struct FileImage {
  std::string name;
  std::string found_as;
  std::optional<std::string> bytes;
};

struct DataBaseImage {
  std::string dir;  // host directory with a trailing "/"
  FileImage data, record_index;
  // Every name a letter index can have, in byte order; a missing one has no bytes. Only A.IDX ..
  // Z.IDX belong to every data base; the others exist once a name starting with their character was
  // added.
  std::vector<FileImage> letters;
  // AIRCRAFT.SAV and AIRCRAFT.IMP, which a save or an import cut off leaves behind (not files of the
  // data base)
  FileImage save_copy, import_journal;
};

DataBaseImage read_data_base(const std::string& host_dir);
// The names in the directory that are files of a data base (AIRCRAFT.DAT, RECORD.IDX, a letter
// index), in any letter case, in byte order; nothing is read.
std::vector<std::string> data_base_file_names(const std::string& host_dir);
// True when no file of a data base exists in the directory.
bool holds_nothing(const DataBaseImage& image);

// A file name in upper case (ASCII letters only), as the DOS path mapping compares names.
std::string upper_case_name(std::string_view name);

// Entry n of a 2-byte index (low byte first); 0 past the end, as the record file services read it.
inline int16_t entry_of(std::string_view bytes, long n) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  if (n < 1 || at >= bytes.size()) return 0;
  const uint8_t low = static_cast<uint8_t>(bytes[at]);
  const uint8_t high = at + 1 < bytes.size() ? static_cast<uint8_t>(bytes[at + 1]) : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

// What RECORD.IDX entry n says: no record, or the slot it names and whether that slot can stay.
enum class EntryState : uint8_t { none, negative, slot_one, past_end, never_written, shared, sound };

struct LetterFindings {
  std::vector<int16_t> kept;     // the entries that were right, in their order
  std::vector<int16_t> missing;  // records it should list and does not, in number order
  bool sound = true;             // nothing to change in the file
};

struct Analysis {
  int16_t slot_count = 0;
  std::array<int16_t, record_numbers> slot{};  // RECORD.IDX entry n as read
  std::array<EntryState, record_numbers> state{};
  std::bitset<record_numbers> live;                   // load_record finds record n
  std::bitset<record_numbers> listed_right;           // its own letter index lists it
  std::array<int16_t, record_numbers> shares_with{};  // the lower number of a shared slot
  std::array<int16_t, record_numbers> letter_of{};    // position in letters of a live record's index
  std::vector<LetterFindings> letters;                // by position in DataBaseImage::letters
  std::vector<Problem> problems;
  std::optional<SaveCopy> finish_save;  // the save copy to finish a torn slot with
};

Analysis analyse(const DataBaseImage& image);

// Slot s of AIRCRAFT.DAT as the record file services read it: NUL bytes past the end.
std::string slot_text(std::string_view data, int s);

// The letter index of a first character, by its position in DataBaseImage::letters.
int letter_position(uint8_t first_character);
// A.IDX .. Z.IDX: the indexes every data base has and the only ones a lookup or a listing reads.
// The others are written by adds and never read, and the original program writes them in a form of
// its own (a new file gets the record number itself as entry 1), so their contents are not judged.
bool is_letter_of_every_data_base(const FileImage& f);

}  // namespace store::detail
