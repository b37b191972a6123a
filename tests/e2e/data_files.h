#pragma once
// Data files written byte for byte by the end-to-end tests: index entries and record slots.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "store/store.h"

namespace e2e {

// 2-byte entries, low byte first.
inline std::string entries(const std::vector<int>& values) {
  std::string out;
  for (int v : values) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  return out;
}

// A 236-byte slot from field values by field number (the rest blank).
inline std::string slot(const std::map<int, std::string>& values) {
  std::string out;
  for (int i = 0; i < store::field_count; ++i) {
    auto it = values.find(i + 1);
    std::string f = it == values.end() ? "" : it->second;
    f.resize(static_cast<std::size_t>(store::field_widths[static_cast<std::size_t>(i)]), ' ');
    out += f;
  }
  return out;
}

}  // namespace e2e
