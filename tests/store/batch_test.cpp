// The batch add against add_record one by one, byte for byte, and its refusals.
#include "store/batch.h"

#include <map>

#include "console/error.h"
#include "console/failing_io.h"
#include "console/host_io.h"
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
  write_data_base_in_use();
  const auto before = data_files();
  using Options = test_io::FullDisk::Options;
  const struct {
    const char* what;
    const char* file;
    int write;
    Options options;
  } cases[] = {
      {"the journal", "AIRCRAFT.IMP", 0, {}},
      {"a slot", "AIRCRAFT.DAT", 2, {}},
      {"the slot count", "RECORD.IDX", 0, {}},
      {"a record number's entry", "RECORD.IDX", 3, {}},
      {"a letter index's entries", "C.IDX", 1, {}},
      {"a new letter index", "1.IDX", 0, {}},
      {"a letter index's flush", "S.IDX", 0, {.at_flush = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_io::FullDisk disk(console::host_io(), c.file, c.write, c.options);
    std::vector<store::NumberedRecord> batch = mixed_batch();
    try {
      console::ScopedHostIo use(disk);
      store::add_records(aircraft(), batch);
      ADD_FAILURE() << "no error";
    } catch (const console::Error& e) {
      EXPECT_EQ(e.number, console::err::disk_full);
    }
    EXPECT_TRUE(disk.tripped());
    EXPECT_EQ(data_files(), before);  // the journal gone, every file byte for byte
    EXPECT_EQ(batch[0].number, 0);
  }
  // Once there is room again, the same batch goes in whole.
  std::vector<store::NumberedRecord> batch = mixed_batch();
  EXPECT_TRUE(store::add_records(aircraft(), batch).refused.empty());
  EXPECT_TRUE(store::check_data_base(dir.string()).empty());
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
  write_data_base_in_use();
  const auto before = data_files();
  // The lock file, made by the first lock, stays: every run below finds it, as the counted one does.
  { console::DirectoryLock made(dir.string()); }
  int changes = 0;
  {
    test_io::PowerCutAt never(console::host_io(), 1 << 30);
    console::ScopedHostIo use(never);
    std::vector<store::NumberedRecord> batch = mixed_batch();
    store::add_records(aircraft(), batch);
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
      std::vector<store::NumberedRecord> batch = mixed_batch();
      EXPECT_THROW(store::add_records(aircraft(), batch), test_io::PowerCut);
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
}

}  // namespace
}  // namespace store_test
