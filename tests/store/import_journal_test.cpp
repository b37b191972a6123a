// The import journal's bytes: a whole journal reads back as written, in either version; one cut short
// or changed in any byte is torn, never read as another batch. A journal of the first version, as
// earlier versions of the program write it, is still read and taken back.
#include "store/import_journal.h"

#include <gtest/gtest.h>

#include "store/check.h"
#include "store_fixture.h"

namespace store_test {
namespace {

using store::detail::ImportJournal;

ImportJournal journal_with(bool replaced) {
  ImportJournal j;
  j.slot_count = 41;
  j.first_slot = 42;
  j.numbers = {3, 9999, 4};
  j.record_index = {true, 19998};
  j.data = {true, 42 * 236 - 100};  // a torn last slot under the first slot of the batch
  j.data_tail = std::string(136, 'T');
  j.letters = {{"B.IDX", true, std::string("\x03\x00\x05\x00\x07\x00", 6)}, {"1.IDX", false, ""}};
  if (replaced) j.replaced = {{17, 9, std::string(236, 'R')}, {2, 40, std::string(236, 'S')}};
  return j;
}

TEST(ImportJournal, AWholeJournalReadsBackAndOneCutShortOrChangedAnywhereIsTorn) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "with replaced records" : "records added only");
    const ImportJournal j = journal_with(replaced);
    const std::string bytes = store::detail::import_journal_bytes(j);
    EXPECT_EQ(bytes.substr(0, 8), replaced ? "VLRIMP2\n" : "VLRIMP1\n");

    const std::optional<ImportJournal> back = store::detail::read_import_journal(bytes);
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
    ASSERT_EQ(back->replaced.size(), j.replaced.size());
    for (std::size_t i = 0; i < j.replaced.size(); ++i) {
      EXPECT_EQ(back->replaced[i].number, j.replaced[i].number);
      EXPECT_EQ(back->replaced[i].slot, j.replaced[i].slot);
      EXPECT_EQ(back->replaced[i].before, j.replaced[i].before);
    }

    for (std::size_t n = 0; n < bytes.size(); ++n) {
      EXPECT_FALSE(store::detail::read_import_journal(bytes.substr(0, n))) << "cut at " << n;
      std::string changed = bytes;
      changed[n] = static_cast<char>(changed[n] ^ 0x20);
      EXPECT_FALSE(store::detail::read_import_journal(changed)) << "byte " << n << " changed";
    }
    EXPECT_FALSE(store::detail::read_import_journal(bytes + '\0'));
  }
}

// The journal of an import of record 7 into a data base of slots 2 and 3, byte for byte as the
// earlier version of the program wrote it.
const std::string earlier_journal(
    "\x56\x4c\x52\x49\x4d\x50\x31\x0a\x31\x00\x00\x00\x03\x00\x04\x00\x01\x00\x07\x00\x01\x1e\x4e\x00\x00"
    "\x01\xc4\x02\x00\x00\x01\x00\x05\x50\x2e\x49\x44\x58\x01\x02\x00\x00\x00\x01\x00\x94\x42\x71\x75",
    49);

TEST(ImportJournal, AJournalOfTheFirstVersionIsWrittenAndReadAsEarlierVersionsDo) {
  ImportJournal j;
  j.slot_count = 3;
  j.first_slot = 4;
  j.numbers = {7};
  j.record_index = {true, 19998};
  j.data = {true, 3 * 236};
  j.letters = {{"P.IDX", true, std::string("\x01\x00", 2)}};
  EXPECT_EQ(store::detail::import_journal_bytes(j), earlier_journal);
  const std::optional<ImportJournal> back = store::detail::read_import_journal(earlier_journal);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->numbers, j.numbers);
  EXPECT_TRUE(back->replaced.empty());
}

class EarlierJournalTest : public StoreTest {};

TEST_F(EarlierJournalTest, RepairTakesBackTheImportThatAnEarlierVersionLeftCutOff) {
  write_new_data_base();
  put_record(3, {"BARON 58", "2"});
  const auto before = std::map<std::string, std::string>{
      {"RECORD.IDX", read("RECORD.IDX")}, {"AIRCRAFT.DAT", read("AIRCRAFT.DAT")}, {"P.IDX", read("P.IDX")}};
  // The import had written its slot, the slot count, the entry and the letter index's entry.
  put_record(7, {"PIPER CUB", "1"});
  write("AIRCRAFT.IMP", earlier_journal);

  const std::vector<store::Problem> problems = store::check_data_base(dir.string());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].what,
            "an import of 1 record was cut off before it was complete; repair takes it back");
  EXPECT_TRUE(store::repair_data_base(dir.string()).remaining.empty());
  EXPECT_FALSE(fs::exists(file("AIRCRAFT.IMP")));
  for (const auto& [name, bytes] : before) EXPECT_EQ(read(name), bytes) << name;
}

}  // namespace
}  // namespace store_test
