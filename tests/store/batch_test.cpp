// The batch add against add_record one by one, byte for byte, and its refusals.
#include "store/batch.h"

#include <map>

#include "console/error.h"
#include "console/failing_io.h"
#include "console/files/host_io.h"
#include "store/check.h"
#include "store/import_journal.h"
#include "store/store.h"
#include "store_fixture.h"

namespace store_test {
namespace {

class BatchTest : public StoreTest {
 protected:
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : names()) files[name] = read(name);
    return files;
  }
  void restore(const std::map<std::string, std::string>& files) {
    for (const std::string& name : names()) fs::remove(file(name));
    for (const auto& [name, bytes] : files) write(name, bytes);
  }
  // The data files only: what a repair backs up stays out.
  std::map<std::string, std::string> data_files() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : names())
      if (fs::is_regular_file(file(name))) files[name] = read(name);
    return files;
  }
  // What a data base in use may hold besides its records: a slot past the slot count that an add cut
  // short left behind (the batch's first slot overwrites it), stale entries past a letter count.
  void write_data_base_in_use() {
    write_new_data_base();
    put_record(40, {"SENECA", "2"});
    put_record(41, {"CUB", "1"});
    write("C.IDX", entries({2, 41, 77, 78}));
    write("AIRCRAFT.DAT", read("AIRCRAFT.DAT") + slot_bytes({"ORPHAN"}));
  }
  // Letters with entries and without, a new index file (a digit), numbers given and chosen.
  static std::vector<store::NumberedRecord> mixed_batch() {
    return {numbered(0, "BEECH", "1"), numbered(9, "CITABRIA"), numbered(0, "cessna"),
            numbered(0, "1ST FLIGHT"), numbered(0, "SARATOGA")};
  }
  // An update of the data base in use: a rename from C to P, one field of a record given alone, a
  // record given as it is stored, and adds under letters with entries and without.
  static std::vector<store::NumberedRecord> update_batch() {
    std::vector<store::NumberedRecord> b{
        numbered(41, "PIPER CUB", "1"), numbered(0, "cessna"), numbered(40, "SARATOGA"),
        numbered(0, "1ST FLIGHT"),      numbered(2, ""),       numbered(0, "SKYLANE")};
    b[2].given = store::FieldSet().set(0);
    for (std::size_t k = 0; k < sample_fields.size(); ++k) b[4].record.fields[k] = sample_fields[k];
    return b;
  }
  struct Batch {
    const char* what;
    std::vector<store::NumberedRecord> (*records)();
    store::InUse in_use;
  };
  static constexpr Batch batches[] = {{"an add", mixed_batch, store::InUse::refuse},
                                      {"an update", update_batch, store::InUse::replace}};
  static std::vector<std::size_t> refused_positions(const store::BatchResult& r) {
    std::vector<std::size_t> out;
    for (const store::RefusedRecord& f : r.refused) out.push_back(f.position);
    return out;
  }
  static store::NumberedRecord numbered(int n, const std::string& name, const std::string& engines = "") {
    store::NumberedRecord r;
    r.number = n;
    r.record.fields[0] = name;
    r.record.fields[1] = engines;
    return r;
  }
};

TEST_F(BatchTest, GivesTheBytesOfAddingOneByOne) {
  write_new_data_base();
  put_record(40, {"SENECA", "2"});
  const auto before = snapshot();
  // Letters with and without entries, a lower-case first letter, a digit (a new index file), an
  // empty name (the shared safe index), numbers given and chosen.
  std::vector<store::NumberedRecord> batch{numbered(0, "BEECH", "1"), numbered(5, "SKYLANE", "1"),
                                           numbered(0, "bonanza"),    numbered(0, ""),
                                           numbered(9999, "1ST"),     numbered(3, "SARATOGA", "1")};
  const std::vector<int> chosen{4, 5, 6, 7, 9999, 3};

  for (std::size_t i = 0; i < batch.size(); ++i) {
    st.record = batch[i].record;
    store::add_record(aircraft(), st, chosen[i]);
  }
  const auto one_by_one = snapshot();
  restore(before);

  EXPECT_TRUE(store::add_records(aircraft(), batch).refused.empty());
  EXPECT_EQ(snapshot(), one_by_one);
  for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_EQ(batch[i].number, chosen[i]) << i;
  EXPECT_TRUE(store::load_record(aircraft(), st, 7));
}

TEST_F(BatchTest, RefusesNumbersThatCannotBeHadAndWritesNothing) {
  write_new_data_base();
  const auto before = snapshot();
  struct Case {
    const char* what;
    std::vector<store::NumberedRecord> batch;
    std::vector<std::size_t> refused;
  };
  std::vector<store::NumberedRecord> too_many(9998, numbered(0, "A"));
  const Case cases[] = {
      {"in use", {numbered(0, "A"), numbered(2, "B")}, {1}},
      {"given twice", {numbered(7, "A"), numbered(0, "B"), numbered(7, "C")}, {2}},
      {"out of range", {numbered(1, "A"), numbered(10000, "B")}, {0, 1}},
      {"no free number left", too_many, {9997}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<store::NumberedRecord> batch = c.batch;
    EXPECT_EQ(refused_positions(store::add_records(aircraft(), batch)), c.refused);
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(BatchTest, ACountThatCannotGrowStopsTheBatchBeforeAnyWrite) {
  write_new_data_base();
  for (const auto& [name, bytes] :
       {std::pair{"RECORD.IDX", entries({32766})}, std::pair{"B.IDX", entries({32766})}}) {
    SCOPED_TRACE(name);
    const auto saved = snapshot();
    write(name, bytes);
    const auto before = snapshot();
    std::vector<store::NumberedRecord> batch{numbered(0, "BEECH"), numbered(0, "BARON")};
    try {
      store::add_records(aircraft(), batch);
      ADD_FAILURE() << "no error";
    } catch (const console::Error& e) {
      EXPECT_EQ(e.number, console::err::bad_record_number);
    }
    EXPECT_EQ(snapshot(), before);
    restore(saved);
  }
}

TEST_F(BatchTest, ReadsEveryRecordThatLoadRecordFinds) {
  write_new_data_base();
  put_record(9, {"ZLIN", "1"});
  std::string idx = read("RECORD.IDX");
  idx.replace(4 * 2, 2, entries({40}));     // record 5 points past the end of AIRCRAFT.DAT
  write("RECORD.IDX", idx + entries({3}));  // an entry past 9999 is no record
  const auto records = store::records_in_files(read("RECORD.IDX"), read("AIRCRAFT.DAT"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].number, 2);
  EXPECT_EQ(records[0].record.fields[0], "SKYHAWK N1190F      ");
  EXPECT_EQ(records[1].number, 9);
  EXPECT_EQ(records[1].record.fields[1], "1 ");
}

TEST_F(BatchTest, AFullDiskAnywhereInTheBatchLeavesEveryFileAsItWas) {
  using Options = test_io::FullDisk::Options;
  const struct {
    const char* what;
    const char* file;
    int write;
    Options options;
  } cases[] = {
      {"the journal", "AIRCRAFT.IMP", 0, {}},
      {"a slot", "AIRCRAFT.DAT", 2, {}},
      {"the last slot (a replaced one in an update)", "AIRCRAFT.DAT", 4, {}},
      {"the slot count", "RECORD.IDX", 0, {}},
      {"a record number's entry", "RECORD.IDX", 3, {}},
      {"a letter index's entries", "C.IDX", 1, {}},
      {"a new letter index", "1.IDX", 0, {}},
      {"a letter index's flush", "S.IDX", 0, {.at_flush = true}},
  };
  for (const Batch& b : batches) {
    write_data_base_in_use();
    const auto before = data_files();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(b.what) + ", " + c.what);
      test_io::FullDisk disk(console::host_io(), c.file, c.write, c.options);
      std::vector<store::NumberedRecord> batch = b.records();
      try {
        console::ScopedHostIo use(disk);
        store::add_records(aircraft(), batch, b.in_use);
        ADD_FAILURE() << "no error";
      } catch (const console::Error& e) {
        EXPECT_EQ(e.number, console::err::disk_full);
      }
      EXPECT_TRUE(disk.tripped());
      EXPECT_EQ(data_files(), before);  // the journal gone, every file byte for byte
      const std::vector<store::NumberedRecord> given = b.records();
      for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_EQ(batch[i].number, given[i].number) << i;
    }
    // Once there is room again, the same batch goes in whole.
    std::vector<store::NumberedRecord> batch = b.records();
    EXPECT_TRUE(store::add_records(aircraft(), batch, b.in_use).refused.empty());
    EXPECT_TRUE(store::check_data_base(dir.string()).empty());
  }
}

TEST_F(BatchTest, ABatchThatCannotBeTakenBackLeavesItsJournalAndStopsTheNextUntilRepair) {
  write_data_base_in_use();
  const auto before = data_files();
  // The disk refuses even the rewrite of C.IDX in place.
  test_io::FullDisk disk(console::host_io(), "C.IDX", 1, {.in_place_too = true});
  std::vector<store::NumberedRecord> batch = mixed_batch();
  {
    console::ScopedHostIo use(disk);
    EXPECT_THROW(store::add_records(aircraft(), batch), console::Error);
  }
  EXPECT_TRUE(store::import_unfinished(aircraft()));
  const auto left = data_files();
  EXPECT_THROW(store::add_records(aircraft(), batch), store::UnfinishedImport);
  EXPECT_EQ(data_files(), left);

  const std::vector<store::Problem> problems = store::check_data_base(dir.string());
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].kind, store::ProblemKind::import_unfinished);
  EXPECT_EQ(problems[0].file, "AIRCRAFT.IMP");
  EXPECT_EQ(problems[0].what,
            "an import of 5 records was cut off before it was complete; repair takes it back");
  EXPECT_EQ(problems.size(), 1u);  // the half-written indexes are judged as the taking back leaves them
  const store::RepairResult r = store::repair_data_base(dir.string());
  EXPECT_TRUE(r.remaining.empty());
  EXPECT_EQ(data_files(), before);
}

// A power cut at each operation of a batch that changes a file: whatever it leaves, repair makes the
// batch there whole or not at all, and check clean.
TEST_F(BatchTest, APowerCutAnywhereLeavesTheBatchWholeOrNotAtAllAfterRepair) {
  // The lock file, made by the first lock, stays: every run below finds it, as the counted one does.
  { console::DirectoryLock made(dir.string()); }
  for (const Batch& b : batches) {
    SCOPED_TRACE(b.what);
    write_data_base_in_use();
    const auto before = data_files();
    int changes = 0;
    {
      test_io::PowerCutAt never(console::host_io(), 1 << 30);
      console::ScopedHostIo use(never);
      std::vector<store::NumberedRecord> batch = b.records();
      store::add_records(aircraft(), batch, b.in_use);
      changes = never.changes();
    }
    const auto complete = data_files();
    ASSERT_GT(changes, 20);
    for (int at = 0; at < changes; ++at) {
      SCOPED_TRACE("cut at change " + std::to_string(at));
      for (const std::string& n : names()) fs::remove_all(file(n));
      restore(before);
      {
        // The process ends with the scope: the cut layer closes what the way out left open.
        test_io::PowerCutAt cut(console::host_io(), at);
        console::ScopedHostIo use(cut);
        std::vector<store::NumberedRecord> batch = b.records();
        EXPECT_THROW(store::add_records(aircraft(), batch, b.in_use), test_io::PowerCut);
      }
      const std::vector<store::Problem> problems = store::check_data_base(dir.string());
      if (store::import_unfinished(aircraft())) {
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems[0].kind, store::ProblemKind::import_unfinished);
      }
      const store::RepairResult r = store::repair_data_base(dir.string());
      EXPECT_TRUE(r.remaining.empty());
      const auto after = data_files();
      EXPECT_TRUE(after == before || after == complete);
    }
    for (const std::string& n : names()) fs::remove_all(file(n));
  }
}

// An update ends with the bytes that the form's save of each replaced record (a rename moving its
// number to the other letter's index) and add_record of each new one give, one after the other in
// the batch's order; a record given as it is stored is not written.
TEST_F(BatchTest, AnUpdateGivesTheBytesOfSavingAndAddingOneByOne) {
  write_data_base_in_use();
  const auto before = snapshot();
  std::vector<store::NumberedRecord> batch = update_batch();
  const std::vector<int> numbers{41, 3, 40, 4, 2, 5};
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].number == 0) {
      st.record = batch[i].record;
      store::add_record(aircraft(), st, numbers[i]);
      continue;
    }
    ASSERT_TRUE(store::load_record(aircraft(), st, numbers[i]));
    for (int k = 0; k < store::field_count; ++k)
      if (batch[i].given[k]) st.record.fields[k] = batch[i].record.fields[k];
    store::ActionFiles files(aircraft());
    EXPECT_EQ(store::save_edited_record(files, st, numbers[i], false).outcome, store::SaveOutcome::in_place);
    files.close();
  }
  const auto one_by_one = snapshot();
  restore(before);

  const store::BatchResult r = store::add_records(aircraft(), batch, store::InUse::replace);
  EXPECT_TRUE(r.refused.empty());
  EXPECT_EQ(snapshot(), one_by_one);
  using store::Change;
  ASSERT_EQ(r.changes.size(), batch.size());
  const std::vector<Change> kinds{Change::replaced, Change::added,     Change::replaced,
                                  Change::added,    Change::unchanged, Change::added};
  for (std::size_t i = 0; i < batch.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.changes[i].change, kinds[i]);
    EXPECT_EQ(r.changes[i].number, numbers[i]);
    EXPECT_EQ(batch[i].number, numbers[i]);
  }
  EXPECT_EQ(r.changes[0].changed, store::FieldSet().set(0)) << "the engines were 1 already";
  EXPECT_EQ(r.changes[2].changed, store::FieldSet().set(0));
  EXPECT_EQ(r.changes[2].name, "SARATOGA            ");
  EXPECT_EQ(r.count(Change::added), 3);
  EXPECT_TRUE(store::check_data_base(dir.string()).empty());
}

// Replaced records keep their slots: updating the same records again and again hands out none.
TEST_F(BatchTest, RepeatedUpdatesOfTheSameRecordsUseUpNoSlots) {
  write_data_base_in_use();
  const int slots = entry_of(read("RECORD.IDX"), 1);
  const std::size_t length = read("AIRCRAFT.DAT").size();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::vector<store::NumberedRecord> batch{numbered(2, "SKYHAWK " + std::to_string(round)),
                                             numbered(40, round % 2 ? "SENECA" : "ARROW"),
                                             numbered(41, "CUB", std::to_string(round))};
    const store::BatchResult r = store::add_records(aircraft(), batch, store::InUse::replace);
    EXPECT_EQ(r.count(store::Change::replaced), 3);
    EXPECT_EQ(entry_of(read("RECORD.IDX"), 1), slots);
    EXPECT_EQ(read("AIRCRAFT.DAT").size(), length);
    EXPECT_TRUE(store::check_data_base(dir.string()).empty());
  }
  EXPECT_EQ(read("A.IDX"), entries({2, 40}));
  EXPECT_EQ(read("S.IDX").substr(0, 2), entries({2}));
}

// A record is replaced only in a slot of its own that holds it; anything else is damage for repair,
// and the batch writes nothing. The same batch is only planned first: the same answer, nothing made.
TEST_F(BatchTest, AnUpdateRefusesARecordWithoutASlotOfItsOwnAndWritesNothing) {
  const struct {
    const char* what;
    int number;
    int slot;  // RECORD.IDX entry for the number
  } cases[] = {
      {"a slot another number names", 30, 3},
      {"a slot above the slot count", 30, 50},
      {"a slot never written", 30, 5},
      {"slot 1", 30, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_data_base_in_use();
    std::string idx = read("RECORD.IDX");
    idx.replace(static_cast<std::size_t>(c.number - 1) * 2, 2, entries({c.slot}));
    write("RECORD.IDX", idx);
    std::string dat = read("AIRCRAFT.DAT");
    dat.resize(6 * 236, '\0');
    write("AIRCRAFT.DAT", dat);
    const auto before = snapshot();
    std::vector<store::NumberedRecord> batch{numbered(0, "BEECH"), numbered(c.number, "CUB"),
                                             numbered(2, "X")};
    for (int round = 0; round < 2; ++round) {
      const store::BatchResult r = round == 0 ? store::plan_records(aircraft(), batch, store::InUse::replace)
                                              : store::add_records(aircraft(), batch, store::InUse::replace);
      ASSERT_EQ(r.refused.size(), 1u);
      EXPECT_EQ(r.refused[0].position, 1u);
      EXPECT_EQ(r.refused[0].why, store::Refused::not_replaceable);
      EXPECT_TRUE(r.changes.empty());
      EXPECT_EQ(snapshot(), before);
    }
  }
}

}  // namespace
}  // namespace store_test
