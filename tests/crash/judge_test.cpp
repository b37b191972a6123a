// The judge must tell a state that lost or invented a record from one that check and repair mend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "explorer.h"
#include "recorder.h"

namespace crash {
namespace {

namespace fs = std::filesystem;

void put_entry(std::string& file, int n, int v) {
  file[static_cast<std::size_t>(n - 1) * 2] = static_cast<char>(v & 0xFF);
  file[static_cast<std::size_t>(n - 1) * 2 + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// One operation recorded in a scratch directory of its own, and the files it left.
struct Recorded {
  explicit Recorded(const std::string& operation, int scale) {
    work = (fs::temp_directory_path() / "judge_test_XXXXXX").string();
    if (!mkdtemp(work.data())) throw std::runtime_error("mkdtemp failed");
    std::vector<Scenario> scenarios = build_scenarios(work + "/record", scale, {operation});
    if (scenarios.size() != 1) throw std::runtime_error("no scenario " + operation);
    sc = std::move(scenarios[0]);
    CrashStates cs(sc.rec);
    while (!cs.at_end()) cs.advance();
    done = cs.volatile_state();
  }
  ~Recorded() { fs::remove_all(work); }
  std::string work;
  Scenario sc;
  DiskState done;
};

TEST(Judge, FindsLostAndInventedRecordsAndLetsMendableDamageThrough) {
  // One add of record 20 (PIPER CUB 20) to a data base of records 2..8.
  const Recorded r("add", 1);
  const Scenario& sc = r.sc;
  const DiskState& done = r.done;
  const Allowed allowed = allowed_at(sc, sc.rec.ops.size());
  ASSERT_TRUE(allowed.versions.count(20));

  struct Case {
    const char* what;
    void (*damage)(DiskState&);
    bool mended, sound;
  };
  const std::vector<Case> cases{
      {"as saved", [](DiskState&) {}, true, true},
      {"the letter count of the add lost", [](DiskState& s) { put_entry(s.files["P.IDX"], 1, 1); }, true,
       false},
      {"a letter index missing", [](DiskState& s) { s.files.erase("Q.IDX"); }, true, false},
      {"the saved record's entry lost", [](DiskState& s) { put_entry(s.files["RECORD.IDX"], 20, 0); }, false,
       false},
      {"a record that was never saved", [](DiskState& s) { put_entry(s.files["RECORD.IDX"], 50, 3); }, false,
       false},
      {"a byte of a saved slot changed", [](DiskState& s) { s.files["AIRCRAFT.DAT"][236 * 2 + 5] = 'X'; },
       false, true},
  };
  Judge judge(r.work + "/judge");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskState s = done;
    c.damage(s);
    const Verdict v = judge.judge(sc, s, allowed);
    EXPECT_EQ(v.mended, c.mended) << v.why;
    EXPECT_EQ(v.was_sound, c.sound);
  }
}

TEST(Judge, HoldsAnImportToAllOrNothing) {
  // An import of four rows (numbers 100, 7, 8, 103) into a data base of records 2..6.
  const Recorded r("import", 2);
  const Scenario& sc = r.sc;
  const DiskState& done = r.done;
  ASSERT_EQ(sc.actions.size(), 1u);
  DiskState before;
  for (const Recording::File& f : sc.rec.files) before.files[f.path] = f.bytes;
  const Allowed running = allowed_at(sc, sc.actions[0].end - 1);
  ASSERT_EQ(running.together.size(), 4u);

  DiskState part = done;
  part.files.erase("AIRCRAFT.IMP");
  put_entry(part.files["RECORD.IDX"], 7, 0);  // one row of the batch lost, the others there
  Judge judge(r.work + "/judge");
  EXPECT_TRUE(judge.judge(sc, done, running).mended);
  EXPECT_TRUE(judge.judge(sc, before, running).mended);
  const Verdict v = judge.judge(sc, part, running);
  EXPECT_FALSE(v.mended);
  EXPECT_NE(v.why.find("of one unit"), std::string::npos) << v.why;
}

}  // namespace
}  // namespace crash
