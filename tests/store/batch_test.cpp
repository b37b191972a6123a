// The batch add against add_record one by one, byte for byte, and its refusals.
#include "store/batch.h"

#include <map>

#include "console/error.h"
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
    store::add_record(ctx, st, chosen[i]);
  }
  const auto one_by_one = snapshot();
  restore(before);

  EXPECT_TRUE(store::add_records(ctx, batch).empty());
  EXPECT_EQ(snapshot(), one_by_one);
  for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_EQ(batch[i].number, chosen[i]) << i;
  EXPECT_TRUE(store::load_record(ctx, st, 7));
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
    EXPECT_EQ(store::add_records(ctx, batch), c.refused);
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
      store::add_records(ctx, batch);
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

}  // namespace
}  // namespace store_test
