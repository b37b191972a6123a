#pragma once
// A full data base for figures and counts: records 2..9999, record n in slot n, names from a fixed
// pseudo-random sequence spread over the 26 letters (each letter index lists its records in number
// order), one in six made by each of six manufacturers, 1 to 4 engines. Written byte by byte.
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "store/store.h"

namespace test_support {

struct Fleet {
  std::vector<store::AircraftRecord> records;  // by number (0 and 1 hold none), fields at full width
  std::array<std::vector<int>, 26> letters;    // the numbers each of A.IDX .. Z.IDX lists, in order
};

inline constexpr int fleet_size = 9998;
inline constexpr std::array<const char*, 6> fleet_makers{"CESSNA", "PIPER",     "BEECHCRAFT",
                                                         "MOONEY", "NORTHWIND", "GRUMMAN"};

inline std::string two_bytes(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline void put_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The fleet written into the directory dir (a host path ending in "/").
inline Fleet write_fleet(const std::string& dir) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  Fleet fleet;
  fleet.records.resize(10000);
  std::string idx = two_bytes(fleet_size + 1), dat(store::record_length, ' ');
  for (int n = 2; n <= 9999; ++n) {
    store::AircraftRecord& r = fleet.records[static_cast<std::size_t>(n)];
    const int letter = static_cast<int>(next() % 26);
    std::string name(1, static_cast<char>('A' + letter));
    const int length = 3 + static_cast<int>(next() % 16);
    for (int k = 0; k < length; ++k) name += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "[next() % 37];
    r[store::Field::aircraft] = name;
    r[store::Field::engines] = std::to_string(1 + next() % 4);
    r[store::Field::total_hours] = std::to_string(100 + next() % 9000);
    r[store::Field::smoh] = std::to_string(next() % 2000);
    r[store::Field::manufacturer] = fleet_makers[next() % fleet_makers.size()];
    r[store::Field::year] = std::to_string(1940 + next() % 50);
    r[store::Field::service_ceiling] = std::to_string(8000 + next() % 20000);
    for (int k = 0; k < store::field_count; ++k) {
      std::string& f = r.fields[static_cast<std::size_t>(k)];
      f.resize(static_cast<std::size_t>(store::field_widths[static_cast<std::size_t>(k)]), ' ');
      dat += f;
    }
    idx += two_bytes(n);
    fleet.letters[static_cast<std::size_t>(letter)].push_back(n);
  }
  put_file(dir + "RECORD.IDX", idx);
  put_file(dir + "AIRCRAFT.DAT", dat);
  for (int letter = 0; letter < 26; ++letter) {
    const std::vector<int>& numbers = fleet.letters[static_cast<std::size_t>(letter)];
    std::string bytes = two_bytes(1 + static_cast<int>(numbers.size()));
    for (int n : numbers) bytes += two_bytes(n);
    put_file(dir + static_cast<char>('A' + letter) + ".IDX", bytes);
  }
  return fleet;
}

}  // namespace test_support
