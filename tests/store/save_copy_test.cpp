// A save rewrites its slot in place; the copy it keeps meanwhile lets repair finish a slot that a
// power cut tore between the old and the new record.
#include "store/save_copy.h"

#include "store/check.h"
#include "store_fixture.h"

namespace store_test {
namespace {

class SaveCopyTest : public StoreTest {
 protected:
  // Records 2 (the sample, slot 2) and 3 (slot 3: bytes 472..707, across the sector boundary 512).
  void SetUp() override {
    write_new_data_base();
    put_record(3, old_fields);
  }
  std::string slot(int s) const {
    return read("AIRCRAFT.DAT").substr(static_cast<std::size_t>(s - 1) * 236, 236);
  }
  void write_copy(int s, const std::string& before, const std::string& after) {
    write("AIRCRAFT.SAV", entries({s}) + before + after);
  }
  // Slot 3 as a cut-off rewrite leaves it: the new bytes up to offset 512, the old ones after.
  void tear_slot_3() {
    std::string dat = read("AIRCRAFT.DAT");
    dat.replace(472, 40, new_slot.substr(0, 40));
    write("AIRCRAFT.DAT", dat);
  }
  std::vector<store::ProblemKind> problems() {
    std::vector<store::ProblemKind> kinds;
    for (const store::Problem& p : store::check_data_base(dir.string())) kinds.push_back(p.kind);
    return kinds;
  }

  const std::vector<std::string> old_fields{"ARCHER II", "1", "PA28", "LYCOMING", "3400", "1200", "PIPER"};
  const std::vector<std::string> new_fields{"ARROW IV", "1", "PA28R", "CONTINENTAL", "900", "10", "PIPER"};
  const std::string old_slot = slot_bytes(old_fields), new_slot = slot_bytes(new_fields);
};

TEST_F(SaveCopyTest, ASaveLeavesNoCopyBehind) {
  ASSERT_TRUE(store::load_record(aircraft(), st, 3));
  for (std::size_t k = 0; k < new_fields.size(); ++k) st.record.fields[k] = new_fields[k];
  store::store_record(aircraft(), st);
  EXPECT_EQ(slot(3), new_slot);
  EXPECT_FALSE(names().count("AIRCRAFT.SAV"));
  EXPECT_TRUE(problems().empty());
}

TEST_F(SaveCopyTest, RepairFinishesASlotTornBetweenTheCopysVersions) {
  tear_slot_3();
  write_copy(3, old_slot, new_slot);
  EXPECT_EQ(problems(), std::vector<store::ProblemKind>{store::ProblemKind::slot_torn});

  const store::RepairResult r = store::repair_data_base(dir.string());
  EXPECT_TRUE(r.remaining.empty());
  EXPECT_EQ(slot(3), new_slot);
  EXPECT_FALSE(names().count("AIRCRAFT.SAV"));
  EXPECT_EQ(read(fs::path(r.backup).filename().string() + "/AIRCRAFT.SAV"),
            entries({3}) + old_slot + new_slot);
  ASSERT_TRUE(store::load_record(aircraft(), st, 3));
  EXPECT_EQ(st.record.fields[0], "ARROW IV            ");
}

// A copy left behind is no problem unless its slot is torn between exactly its two versions: a
// save that was done, a save that had not begun, a copy cut short, a copy of another record's slot.
TEST_F(SaveCopyTest, ACopyLeftBehindIsHarmless) {
  struct Case {
    const char* what;
    bool torn;
    int copy_slot;
    std::string before, after;
    std::size_t keep = 474;
  };
  const std::string other = slot_bytes({"CHEROKEE", "1"});
  const std::vector<Case> cases{
      {"slot holds the new record", false, 3, other, old_slot},
      {"slot holds the old record", false, 3, old_slot, new_slot},
      {"copy cut short", true, 3, old_slot, new_slot, 300},
      {"copy of a slot no record uses", true, 4, old_slot, new_slot},
      {"torn, but not between these versions", true, 3, other, new_slot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.torn) tear_slot_3();
    write("AIRCRAFT.SAV", (entries({c.copy_slot}) + c.before + c.after).substr(0, c.keep));
    const std::string dat = read("AIRCRAFT.DAT");
    const auto found = problems();
    EXPECT_EQ(std::count(found.begin(), found.end(), store::ProblemKind::slot_torn), 0);
    if (found.empty()) {
      store::repair_data_base(dir.string());
      EXPECT_EQ(read("AIRCRAFT.DAT"), dat);
    }
  }
}

}  // namespace
}  // namespace store_test
