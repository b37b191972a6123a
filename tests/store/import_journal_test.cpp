// The import journal's bytes: a whole journal reads back as written; one cut short or changed in any
// byte is torn, never read as another batch.
#include "store/import_journal.h"

#include <gtest/gtest.h>

namespace store_test {
namespace {

TEST(ImportJournal, AWholeJournalReadsBackAndOneCutShortOrChangedAnywhereIsTorn) {
  store::detail::ImportJournal j;
  j.slot_count = 41;
  j.first_slot = 42;
  j.numbers = {3, 9999, 4};
  j.record_index = {true, 19998};
  j.data = {true, 42 * 236 - 100};  // a torn last slot under the first slot of the batch
  j.data_tail = std::string(136, 'T');
  j.letters = {{"B.IDX", true, std::string("\x03\x00\x05\x00\x07\x00", 6)}, {"1.IDX", false, ""}};
  const std::string bytes = store::detail::import_journal_bytes(j);

  const std::optional<store::detail::ImportJournal> back = store::detail::read_import_journal(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->slot_count, 41);
  EXPECT_EQ(back->first_slot, 42);
  EXPECT_EQ(back->numbers, j.numbers);
  EXPECT_EQ(back->record_index.length, 19998u);
  EXPECT_EQ(back->data.length, j.data.length);
  EXPECT_EQ(back->data_tail, j.data_tail);
  ASSERT_EQ(back->letters.size(), 2u);
  EXPECT_EQ(back->letters[0].bytes, j.letters[0].bytes);
  EXPECT_FALSE(back->letters[1].existed);

  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(store::detail::read_import_journal(bytes.substr(0, n))) << "cut at " << n;
    std::string changed = bytes;
    changed[n] = static_cast<char>(changed[n] ^ 0x20);
    EXPECT_FALSE(store::detail::read_import_journal(changed)) << "byte " << n << " changed";
  }
  EXPECT_FALSE(store::detail::read_import_journal(bytes + '\0'));
}

}  // namespace
}  // namespace store_test
