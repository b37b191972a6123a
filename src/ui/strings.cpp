// Blank trimming and the name sort of the alphabetical listing.
#include <algorithm>

#include "console/text/ascii.h"
#include "ui/ui.h"

namespace ui {

namespace {

bool is_blank(char ch) {
  return static_cast<unsigned char>(ch) <= 32;
}

unsigned char fold(char ch, int exact) {
  // Only a..z fold: accented letters and the characters between Z and a keep their codes.
  return static_cast<unsigned char>(exact == 0 ? console::ascii_upper(ch) : ch);
}

}  // namespace

std::string trim_blanks(std::string_view text, int ends) {
  if ((ends & 2) != 0) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  }
  if ((ends & 1) != 0) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  }
  return std::string(text);
}

int compare_names(std::string_view a, std::string_view b, int exact) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char x = fold(a[k], exact);
    const unsigned char y = fold(b[k], exact);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void sort_index_by_name(const std::vector<std::string>& names, std::vector<int16_t>& order, int count,
                        int exact) {
  if (order.empty()) return;
  count = std::min(count, static_cast<int>(order.size()) - 1);
  // The order comes from index files; an index that names no entry sorts as the empty name rather
  // than reading outside the names.
  auto name = [&](int16_t index) -> std::string_view {
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return {};
    return names[static_cast<std::size_t>(index)];
  };
  auto less = [&](int16_t x, int16_t y) { return compare_names(name(x), name(y), exact) < 0; };

  // The steps decide where equal names end up, so they are followed exactly: the gaps n / 3 + 1
  // down to 1, a pair left alone when in order or equal, an insertion stopping at the first name
  // not strictly greater than the one inserted.
  int gap = count;
  while (gap > 1) {
    gap = gap / 3 + 1;
    for (int i = 1; i <= count - gap; ++i) {
      if (!less(order[i + gap], order[i])) continue;
      const int16_t t = order[i + gap];
      int j = i;
      do {
        order[j + gap] = order[j];
        j -= gap;
      } while (j >= 1 && less(t, order[j]));
      order[j + gap] = t;
    }
  }
}

}  // namespace ui
