// Record access against the byte formats of AIRCRAFT.DAT, RECORD.IDX and the letter indexes.
#include "store/store.h"
#include "store_fixture.h"

namespace store_test {
namespace {

using RecordsTest = StoreTest;

TEST_F(RecordsTest, AddOnNewDataBaseWritesSlotIndexAndLetterBytes) {
  write_new_data_base();
  const std::string before = read("RECORD.IDX");
  st.record.fields = {};
  st.record.fields[0] = "PIPER CUB N3";
  st.record.fields[1] = "1";
  st.record.fields[18] = "TAILDRAGGER";
  store::add_record(aircraft(), st, 7);

  EXPECT_EQ(st.slot, 3);
  std::string expected_idx = before;
  // Entry n lies at byte (n - 1) * 2, so the slot count is at 0 and the entry of record 7 at 12.
  expected_idx.replace(0, 2, entries({3}));
  expected_idx.replace(12, 2, entries({3}));
  EXPECT_EQ(read("RECORD.IDX"), expected_idx);  // entry 1 = 3, entry 7 = 3, nothing else

  const std::string dat = read("AIRCRAFT.DAT");
  // Three slots of 236 bytes: the unused slot 1, the sample in slot 2 and the new record from byte
  // 472 on.
  ASSERT_EQ(dat.size(), 708u);
  EXPECT_EQ(dat.substr(236, 236), slot_bytes(sample_fields));
  std::vector<std::string> fields(20);
  fields[0] = "PIPER CUB N3";
  fields[1] = "1";
  fields[18] = "TAILDRAGGER";
  EXPECT_EQ(dat.substr(472), slot_bytes(fields));

  // A letter index opens with the number of its last used entry, and record numbers follow from
  // entry 2 on: here entry 2 is the last and holds record 7.
  EXPECT_EQ(read("P.IDX"), entries({2, 7}));
  EXPECT_EQ(read("S.IDX"), entries({2, 2}));
}

TEST_F(RecordsTest, AddsUnderOneLetterAreListedInOrderAndLoadBack) {
  write_new_data_base();
  for (auto [n, name] :
       {std::pair{9, "CESSNA 150"}, std::pair{4, "CESSNA 310"}, std::pair{120, "CITATION"}}) {
    st.record.fields = {};
    st.record.fields[0] = name;
    store::add_record(aircraft(), st, n);
  }
  // The first 4 is the last used entry, the second is record 4. Numbers stand in the order they
  // were added, not sorted.
  EXPECT_EQ(read("C.IDX"), entries({4, 9, 4, 120}));
  EXPECT_EQ(entry_of(read("RECORD.IDX"), 1), 5);

  store::Store fresh;
  ASSERT_TRUE(store::load_record(aircraft(), fresh, 4));
  // Slots follow the order of adding too: the sample has slot 2, record 9 took slot 3 and record 4
  // took slot 4.
  EXPECT_EQ(fresh.slot, 4);
  EXPECT_EQ(fresh.record.fields[0], "CESSNA 310          ");  // full width as stored
  EXPECT_EQ(fresh.record.fields[19], std::string(42, ' '));
}

TEST_F(RecordsTest, StoreCutsAndPadsFieldsAndTouchesNoIndex) {
  write_new_data_base();
  // The load sets st.slot, and the store that follows rewrites that slot.
  ASSERT_TRUE(store::load_record(aircraft(), st, 2));
  const std::string idx = read("RECORD.IDX"), s_idx = read("S.IDX");
  st.record.fields[0] = "SKYHAWK N1190F WITH A LONG TAIL";  // 31 characters into 20
  st.record.fields[6] = "PIPER";
  // An emptied field must come out as blanks over its full width, so that nothing of an older text
  // stays in the slot.
  st.record.fields[18] = "";
  store::store_record(aircraft(), st);

  std::vector<std::string> fields = sample_fields;
  fields[0] = "SKYHAWK N1190F WITH ";
  fields[6] = "PIPER";
  const std::string dat = read("AIRCRAFT.DAT");
  // Still two slots long: the record was rewritten in place, not appended.
  ASSERT_EQ(dat.size(), 472u);
  EXPECT_EQ(dat.substr(236), slot_bytes(fields));
  EXPECT_EQ(read("RECORD.IDX"), idx);
  EXPECT_EQ(read("S.IDX"), s_idx);
}

// Every case must read as "no record" and leave the current record and slot as they were.
TEST_F(RecordsTest, LoadTurnsDownMissingAndDamagedEntries) {
  write_new_data_base();
  std::string idx = read("RECORD.IDX");
  idx.replace(2 * 2, 2, entries({-4}));  // record 3: negative slot
  idx.replace(4 * 2, 2, entries({40}));  // record 5: slot 40, far past the end of AIRCRAFT.DAT
  idx.replace(5 * 2, 2, entries({1}));   // record 6: slot 1, never written (a hole of NULs)
  // The index holds 9999 entries, so this one becomes entry 10000. It names a good slot, so only
  // the limit on the number can turn it down.
  idx += entries({2});                   // record 10000 would name slot 2
  write("RECORD.IDX", idx);

  struct Case {
    const char* what;
    int n;
  };
  for (const Case& c :
       {Case{"entry 0", 4}, Case{"negative slot", 3}, Case{"slot past the end", 5},
        Case{"slot never written", 6}, Case{"number 1 is the slot count", 1}, Case{"number 0", 0},
        Case{"negative number", -2}, Case{"number 10000", 10000}, Case{"number 32767", 32767}}) {
    SCOPED_TRACE(c.what);
    // Marker values that no load would produce; a refused load that touched the record or the slot
    // would show.
    st.record.fields[0] = "KEPT";
    st.slot = 77;
    EXPECT_FALSE(store::load_record(aircraft(), st, c.n));
    EXPECT_EQ(st.record.fields[0], "KEPT");
    EXPECT_EQ(st.slot, 77);
  }

  // Entry 9999 now lies past the end of the file. The size check after the load shows that reading
  // there does not lengthen the file, and record 2 must still load.
  write("RECORD.IDX", entries({2, 2}));  // a RECORD.IDX cut short after entry 2
  EXPECT_FALSE(store::load_record(aircraft(), st, 9999));
  EXPECT_EQ(read("RECORD.IDX").size(), 4u);
  EXPECT_TRUE(store::load_record(aircraft(), st, 2));
}

TEST_F(RecordsTest, LetterIndexPathIsSafeForEveryFirstCharacter) {
  const std::string d = aircraft().path();
  struct Case {
    uint8_t c;
    const char* name;
  };
  // Letters are raised to capitals, digits and the hyphen stay as they are, and the other
  // characters tried here share _.IDX, so none of them can act as a path separator or a wildcard
  // in the file name.
  for (const Case& c : {Case{'A', "A.IDX"}, Case{'Z', "Z.IDX"}, Case{'q', "Q.IDX"}, Case{'7', "7.IDX"},
                        Case{'-', "-.IDX"}, Case{0, "_.IDX"}, Case{'/', "_.IDX"}, Case{'\\', "_.IDX"},
                        Case{'.', "_.IDX"}, Case{' ', "_.IDX"}, Case{'*', "_.IDX"}, Case{'?', "_.IDX"},
                        Case{':', "_.IDX"}, Case{27, "_.IDX"}, Case{200, "_.IDX"}, Case{255, "_.IDX"}}) {
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(store::letter_index_path(aircraft(), c.c), d + c.name);
  }
}

TEST_F(RecordsTest, NamesWithoutALetterAreListedInsideTheDirectory) {
  write_new_data_base();
  const auto before = names();
  // First characters that give no letter: none at all, a slash and a dot.
  for (auto [n, name] : {std::pair{30, ""}, std::pair{31, "/ETC"}, std::pair{32, "..\\UP"}}) {
    st.record.fields = {};
    st.record.fields[0] = name;
    store::add_record(aircraft(), st, n);
  }
  auto after = names();
  // With _.IDX taken out the names must match those from before, so no add made a file under
  // another name.
  after.erase("_.IDX");
  EXPECT_EQ(after, before);
  EXPECT_EQ(read("_.IDX"), entries({4, 30, 31, 32}));
}

TEST_F(RecordsTest, LetterIndexThatIsMissingOrDamagedStartsAtEntryTwo) {
  write_new_data_base();
  store::add_to_letter_index(aircraft(), 'M', 12);  // no M.IDX yet
  EXPECT_EQ(read("M.IDX"), entries({2, 12}));
  // A negative last entry counts as an empty list: the add writes entry 2 over the 99 and sets
  // entry 1 to 2. The 98 stays in the file, but past the last used entry.
  write("B.IDX", entries({-3, 99, 98}));
  store::add_to_letter_index(aircraft(), 'B', 14);
  EXPECT_EQ(read("B.IDX"), entries({2, 14, 98}));
  // 32767 is the largest value a signed 2-byte entry holds, so the last entry cannot move up by
  // one; the add must throw and leave the file as it was.
  write("K.IDX", entries({32767}));  // no room for another entry
  EXPECT_THROW(store::add_to_letter_index(aircraft(), 'K', 15), console::Error);
  EXPECT_EQ(read("K.IDX"), entries({32767}));
}

TEST_F(RecordsTest, AddThatCannotWriteTheSlotPublishesNothing) {
  write_new_data_base();
  const std::string idx = read("RECORD.IDX"), h_idx = read("H.IDX");
  fs::remove(file("AIRCRAFT.DAT"));
  // A directory under the file's name makes the write fail on any system. Neither index may then
  // have changed, or it would list a record that has no slot.
  fs::create_directory(file("AIRCRAFT.DAT"));  // the slot cannot be written
  st.record.fields = {};
  st.record.fields[0] = "HARVARD";
  EXPECT_THROW(store::add_record(aircraft(), st, 8), console::Error);
  EXPECT_EQ(read("RECORD.IDX"), idx);
  EXPECT_EQ(read("H.IDX"), h_idx);
}

TEST_F(RecordsTest, AddRefusesDamagedSlotCountAndNumbersOutOfRange) {
  write_new_data_base();
  const std::string dat = read("AIRCRAFT.DAT");
  std::string idx = read("RECORD.IDX");
  st.record.fields = {};
  st.record.fields[0] = "DAMAGED";
  // Entry 1 is the slot count, 0 is no entry and 10000 is past the last one, 9999.
  for (int n : {1, 0, 10000}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(store::add_record(aircraft(), st, n), console::Error);
  }
  // Neither count gives a usable next slot: -1 is no count, and 32767 + 1 no longer fits a signed
  // 2-byte entry.
  for (int count : {-1, 32767}) {
    SCOPED_TRACE(count);
    idx.replace(0, 2, entries({count}));
    write("RECORD.IDX", idx);
    // Caught by hand rather than with EXPECT_THROW, so that the error number can be checked as
    // well.
    try {
      store::add_record(aircraft(), st, 9);
      ADD_FAILURE() << "no error";
    } catch (const console::Error& e) {
      EXPECT_EQ(e.number, console::err::bad_record_number);
    }
    EXPECT_EQ(read("RECORD.IDX"), idx);
    EXPECT_EQ(read("AIRCRAFT.DAT"), dat);
    EXPECT_EQ(read("D.IDX"), entries({1}));
  }
}


// One action reads its files in pieces and keeps them until it ends or forgets them: another copy's
// change shows after forget(), and the action's own writes show at once, before and after their flush.
TEST_F(RecordsTest, AnActionKeepsWhatItReadUntilItForgetsAndReadsItsOwnWrites) {
  write_new_data_base();
  put_record(3, {"CESSNA 150"});
  store::ActionFiles files(aircraft());
  ASSERT_TRUE(store::load_record(files, st, 3));
  ASSERT_TRUE(store::load_record(files, st, 2));  // from the piece read for it
  overwrite_record(2, {"STINSON"});               // another copy
  ASSERT_TRUE(store::load_record(files, st, 2));
  // The old name, although the file already holds STINSON: the load is answered from what the
  // action has kept.
  EXPECT_EQ(st.record.fields[0], "SKYHAWK N1190F      ");
  files.forget();
  ASSERT_TRUE(store::load_record(files, st, 2));
  EXPECT_EQ(st.record.fields[0], "STINSON             ");

  EXPECT_EQ(files.letter_last_entry('C'), 2);
  // The new entry goes in before entry 1 is raised to cover it.
  files.write_letter_entry('C', 3, 12);
  files.write_letter_entry('C', 1, 3);
  EXPECT_EQ(files.letter_last_entry('C'), 3);
  EXPECT_EQ(files.letter_entry('C', 3), 12);
  files.write_record_index_entry(12, 3);
  files.flush();
  // Asked again after the flush, since the action must go on seeing its own writes once they are
  // no longer pending.
  EXPECT_EQ(files.record_index_entry(12), 3);
  EXPECT_EQ(files.letter_entry('C', 3), 12);
  files.close();
  // Last used entry 3, then record 3 from put_record, then the 12 written above.
  EXPECT_EQ(read("C.IDX"), entries({3, 3, 12}));
  EXPECT_EQ(entry_of(read("RECORD.IDX"), 12), 3);
}

}  // namespace
}  // namespace store_test
