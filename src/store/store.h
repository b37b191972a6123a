#pragma once
// The aircraft data store: AIRCRAFT.DAT (236-byte slots), RECORD.IDX (record number -> slot) and the
// letter indexes A.IDX .. Z.IDX, in the aircraft directory of the parameters. Every operation opens
// what it needs and closes it before it returns; nothing is cached.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/context.h"

namespace store {

inline constexpr int record_length = 236;
inline constexpr int field_count = 20;
inline constexpr std::array<int, field_count> field_widths{20, 2, 5, 15, 5, 5, 15, 4, 25, 5,
                                                          6, 6, 3, 4, 5, 10, 3, 6, 50, 42};
inline constexpr int first_record_number = 2, last_record_number = 9999;

// The current record: fields 1..20 at index 0..19.
struct AircraftRecord {
  std::array<std::string, field_count> fields;
};

// What the store keeps between operations.
struct Store {
  AircraftRecord record;           // the current record
  int16_t slot = 0;                // its slot in AIRCRAFT.DAT
  bool match_list_showing = false; // a lookup's match list is on the screen
};

bool load_record(ui::Context& ctx, Store& st, int n);  // true = found
void store_record(ui::Context& ctx, Store& st);
void add_record(ui::Context& ctx, Store& st, int n);
void add_to_letter_index(ui::Context& ctx, uint8_t c, int n);
// The DOS path of the letter index for a first character (a safe name for characters that cannot
// stand in a file name).
std::string letter_index_path(const ui::Context& ctx, uint8_t c);

struct LookupResult {
  int16_t record_number = 0;
  bool refused = false;
  bool not_found = false;
};
LookupResult find_record(ui::Context& ctx, Store& st, std::string_view answer, int list_top, int list_rows);

void install_data_base(ui::Context& ctx, Store& st);
void disk_error_notice(ui::Context& ctx, Store& st);

}  // namespace store
