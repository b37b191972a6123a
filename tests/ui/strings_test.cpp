/*
 * Checks the ui's text helpers with tables of inputs and exact results; no console is needed. The
 * sort works on an array of indexes into the names: it moves the indexes and leaves the names
 * where they are. Positions in that array count from 1, so each array carries an unused position
 * 0, while the indexes themselves count from 0. The long-list test judges the sorted order by
 * ui::compare_names, whose own rules are checked before it.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "ui/ui.h"

namespace {

TEST(TrimBlanks, Ends) {
  struct Case {
    std::string text;
    int ends;
    std::string want;
  };
  // Bit 0 of ends trims the front and bit 1 the back, so 3 trims both. Tab, NUL and 0x1F go like
  // spaces, but a blank inside the text stays. Texts with a NUL are built with their length, as a
  // plain literal would end there.
  const Case cases[] = {
      {"  2 ", 2, "  2"},
      {"  2 ", 1, "2 "},
      {"  2 ", 3, "2"},
      {"  2 ", 0, "  2 "},
      {"    ", 1, ""},
      {"    ", 2, ""},
      {"    ", 3, ""},
      {"", 3, ""},
      {std::string("\tA B\0", 5), 3, "A B"},
      {std::string("\0X\x1f", 3), 3, "X"},
      {"\x7f"
       "A\xff",
       3,
       "\x7f"
       "A\xff"},          // DEL and 255 are not blanks
      {" A ", 4, " A "},  // only bits 0 and 1 count
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "'" << k.text << "' ends " << k.ends);
    EXPECT_EQ(ui::trim_blanks(k.text, k.ends), k.want);
  }
}

TEST(CompareNames, Order) {
  struct Case {
    std::string a, b;
    int exact;
    int want;  // sign
  };
  // Without exact, letters are compared in upper case: "[" is 0x5B and comes after "z" taken as Z,
  // 0x5A. With exact the bytes decide, so "a" (0x61) comes after "Z". Bytes from 0x80 up count as
  // unsigned, 0x84 being above Z, and a name that begins another comes first.
  const Case cases[] = {
      {"", "A", 0, -1},
      {"", "", 0, 0},
      {"AB", "AB ", 0, -1},
      {"A-", "AB", 0, -1},
      {"A9", "AB", 0, -1},
      {"abc", "ABC", 0, 0},
      {"a", "Z", 0, -1},
      {"a", "Z", 1, 1},
      {"[", "z", 0, 1},
      {"\x84", "Z", 0, 1},
      {"\x84", "\xa4", 0, -1},
      {"B", "a", 0, 1},
      {"Cessna", "CESSNA 2", 0, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("'" + k.a + "' vs '" + k.b + "' exact " + std::to_string(k.exact));
    const int got = ui::compare_names(k.a, k.b, k.exact);
    EXPECT_EQ((got > 0) - (got < 0), k.want);
    // Swapping the names must turn the sign round, and equal names must stay equal.
    const int back = ui::compare_names(k.b, k.a, k.exact);
    EXPECT_EQ((back > 0) - (back < 0), -k.want);
  }
}

// The names of order[1..] after sorting, as one text for the failure message.
std::vector<std::string> sorted_names(const std::vector<std::string>& names, std::vector<int16_t> order,
                                      int count) {
  // The array was passed by value, so the sort changes only this copy.
  ui::sort_index_by_name(names, order, count, 0);
  std::vector<std::string> out;
  for (std::size_t i = 1; i < order.size(); ++i) out.push_back(names[static_cast<std::size_t>(order[i])]);
  return out;
}

TEST(SortIndexByName, EqualNamesComeOutInTheOrderOfTheSteps) {
  {
    const std::vector<std::string> names = {"", "", "B", "a", "A"};
    // The result is what one exchange of positions 2 and 4 gives: B goes last and A lands before
    // a, though a came first.
    std::vector<int16_t> order = {-99, 0, 2, 3, 4};
    ui::sort_index_by_name(names, order, 4, 0);
    EXPECT_EQ(order, (std::vector<int16_t>{-99, 0, 4, 3, 2}));  // position 0 untouched
  }
  {
    const std::vector<std::string> names = {"", "", "DELTA", "bravo", "Charlie 2", "BRAVO", "ZULU", "Alpha"};
    EXPECT_EQ(sorted_names(names, {0, 0, 2, 3, 4, 5, 6, 7}, 7),
              (std::vector<std::string>{"", "Alpha", "bravo", "BRAVO", "Charlie 2", "DELTA", "ZULU"}));
  }
  {
    // The order of equal names is fixed too: Alpha, ALPHA, alpha comes out as ALPHA, alpha, Alpha,
    // so a sort that keeps equal names in place would fail.
    const std::vector<std::string> names = {"", "", "BRAVO", "bravo", "Alpha", "ALPHA", "alpha"};
    EXPECT_EQ(sorted_names(names, {0, 0, 2, 3, 4, 5, 6}, 6),
              (std::vector<std::string>{"", "ALPHA", "alpha", "Alpha", "BRAVO", "bravo"}));
  }
}

TEST(SortIndexByName, ExactFlagSortsByBytes) {
  const std::vector<std::string> names = {"b", "Z", "a", "B"};
  std::vector<int16_t> order = {0, 0, 1, 2, 3};
  ui::sort_index_by_name(names, order, 4, 1);
  EXPECT_EQ(order, (std::vector<int16_t>{0, 3, 1, 2, 0}));  // B Z a b
}

TEST(SortIndexByName, SortsALongListLikeAnyOrderingWouldUpToEqualNames) {
  std::vector<std::string> names;
  // 37 shares no factor with 26, nor 53 with 17, so the 100 names are scattered and all different.
  // Their numbers compare as text: A10 comes before A2.
  for (int i = 0; i < 100; ++i)
    names.push_back(std::string(1, static_cast<char>('A' + (i * 37) % 26)) + std::to_string((i * 53) % 17));
  std::vector<int16_t> order(101);
  std::iota(order.begin() + 1, order.end(), 0);
  ui::sort_index_by_name(names, order, 100, 0);
  for (int i = 1; i < 100; ++i)
    EXPECT_LE(ui::compare_names(names[static_cast<std::size_t>(order[i])],
                                names[static_cast<std::size_t>(order[i + 1])], 0),
              0)
        << i;
  // The sorted indexes must be exactly 0 to 99, which shows that none was lost or doubled.
  std::vector<int16_t> seen(order.begin() + 1, order.end());
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(SortIndexByName, SmallOrOversizedCountsStayInBounds) {
  const std::vector<std::string> names = {"C", "B", "A"};
  struct Case {
    int count;
    std::vector<int16_t> order, want;
  };
  // With count 2 only C and B change places; A stays in position 3 although it sorts first. In the
  // last case 7 and -4 lie outside the three names, so both go before B and keep their order.
  const Case cases[] = {
      {0, {0, 2, 1, 0}, {0, 2, 1, 0}},   {1, {0, 2, 1, 0}, {0, 2, 1, 0}},
      {-3, {0, 0, 1, 2}, {0, 0, 1, 2}},  {2, {0, 0, 1, 2}, {0, 1, 0, 2}},  // only positions 1..count move
      {50, {0, 0, 1, 2}, {0, 2, 1, 0}},   // a count past the array sorts what is there
      {3, {0, 7, 1, -4}, {0, 7, -4, 1}},  // indexes that name nothing sort as empty names
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.count);
    std::vector<int16_t> order = k.order;
    ui::sort_index_by_name(names, order, k.count, 0);
    EXPECT_EQ(order, k.want);
  }
  // This array lacks even position 0, and the sort must neither touch nor grow it.
  std::vector<int16_t> empty;
  ui::sort_index_by_name(names, empty, 5, 0);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
