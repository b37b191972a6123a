// The soak through a real terminal, and the checks it rests on.
//
// SOAK_SECONDS sets how long the keys run (20 by default, as `make test` runs it; `make soak` runs
// minutes); SOAK_SEED replays a run: every failure prints the seed it ran with.
#include "soak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "data_base.h"

namespace soak {
namespace {

// Sets only the three fields the checker cases look at. Indexes count from 0 here while the
// checker's messages count from 1, so f[6] is reported as field 7.
Fields fields(std::string name, std::string engines, std::string maker) {
  Fields f;
  f[0] = std::move(name);
  f[1] = std::move(engines);
  f[6] = std::move(maker);
  return f;
}

// Records 9 CESSNA 150, 5 CESSNA 172, 12 CITATION and 2 SKYHAWK, in slots 2..5.
struct CheckerFixture {
  // A vector rather than a map, because the order decides the slots: record 5 comes second and so
  // lies in slot 3, which the cases below rely on.
  std::vector<std::pair<int, std::string>> records = {{9, make_slot(fields("CESSNA 150", "1", "CESSNA"))},
                                                      {5, make_slot(fields("CESSNA 172", "1", "CESSNA"))},
                                                      {12, make_slot(fields("CITATION", "2", "CESSNA"))},
                                                      {2, make_slot(fields("SKYHAWK", "1", "CESSNA"))}};
  // Built from records, as is the model, so records must stay declared above both.
  Files files = build_files(records);
  Model model = Model(records.begin(), records.end());
};

// Writes entry n, counted from 1, as 16 bits with the low byte first: entry 12 goes to bytes 22
// and 23. The string is not grown, so it must already reach that entry.
void set_entry(std::string& file, int n, int value) {
  file[static_cast<std::size_t>(n - 1) * 2] = static_cast<char>(value & 0xFF);
  file[static_cast<std::size_t>(n - 1) * 2 + 1] = static_cast<char>((value >> 8) & 0xFF);
}

TEST(SoakChecker, AcceptsAConsistentDataBaseBeforeAndAfterADelete) {
  CheckerFixture fx;
  CheckFigures figures;
  EXPECT_EQ(check_data_base(fx.files, fx.model, figures), std::vector<std::string>{});
  EXPECT_EQ(figures.records_compared, 4);

  // Record 5 deleted as the editor does it: its entry 0, 12 moved into its place, the count lowered.
  set_entry(fx.files["RECORD.IDX"], 5, 0);
  // The first entry counts itself: 3 means that entries 2 and 3 are live, 9 and 12. The second 12
  // is a stale leftover past the count, which the checker must accept.
  fx.files["C.IDX"] = entries({3, 9, 12, 12});
  fx.model.erase(5);
  EXPECT_EQ(check_data_base(fx.files, fx.model, figures), std::vector<std::string>{});
  EXPECT_EQ(figures.records_lost, 0);
}

TEST(SoakChecker, ReportsEachKindOfDamage) {
  struct Case {
    const char* what;
    std::function<void(CheckerFixture&)> damage;
    const char* problem;
    int lost;
  };
  // A case counts a record as lost when its number no longer leads to the saved bytes; damage to a
  // letter index alone loses none. In the first case 2 * slot_size skips slots 1 and 2, and offset
  // 52 is the first byte of field 7.
  const Case cases[] = {
      {"a changed byte", [](CheckerFixture& f) { f.files["AIRCRAFT.DAT"][2 * slot_size + 52] = 'X'; },
       "record 5 (slot 3) changed: field 7 'CESSNA         ' is 'XESSNA         '", 1},
      {"a lost slot entry", [](CheckerFixture& f) { set_entry(f.files["RECORD.IDX"], 12, 0); },
       "record 12 is gone from RECORD.IDX", 1},
      {"a slot past the end", [](CheckerFixture& f) { f.files["AIRCRAFT.DAT"].resize(4 * slot_size); },
       "record 2: slot 5 lies past the end of AIRCRAFT.DAT", 1},
      {"a record nobody saved", [](CheckerFixture& f) { set_entry(f.files["RECORD.IDX"], 40, 3); },
       "record 40 exists but was never seen saved", 0},
      {"two records in one slot", [](CheckerFixture& f) { set_entry(f.files["RECORD.IDX"], 12, 3); },
       "records 5 and 12 share slot 3", 1},
      {"listed twice",
       [](CheckerFixture& f) {
         f.files["C.IDX"] = entries({5, 9, 5, 12, 9});
       },
       "9 is listed in C.IDX and again in C.IDX", 0},
      {"listed nowhere", [](CheckerFixture& f) { f.files["S.IDX"] = entries({1}); },
       "record 2 is listed in no letter index", 0},
      {"listed under another letter",
       [](CheckerFixture& f) {
         // A count of 1 is an empty list. Without this, record 2 would be listed under both
         // letters.
         f.files["S.IDX"] = entries({1});
         f.files["P.IDX"] = entries({2, 2});
       },
       "record 2 named 'SKYHAWK             ' is listed in P.IDX", 0},
      {"a number without a record",
       [](CheckerFixture& f) {
         f.files["Z.IDX"] = entries({2, 77});
       },
       "Z.IDX entry 2 lists 77, which has no record", 0},
      {"a count past the file",
       [](CheckerFixture& f) {
         // Four entries make 8 bytes, too few for a count of 9.
         f.files["C.IDX"] = entries({9, 9, 5, 12});
       },
       "C.IDX: entry 1 is 9 in a file of 8 bytes", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fixture for each case, so that damage does not add up.
    CheckerFixture fx;
    c.damage(fx);
    CheckFigures figures;
    const std::vector<std::string> problems = check_data_base(fx.files, fx.model, figures);
    bool found = false;
    // One damage can raise several problems, so the expected text need only occur within one of
    // them. Clearing record 12's entry, for instance, also leaves C.IDX listing a number without a
    // record.
    for (const auto& p : problems) found = found || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << "got:\n" << ::testing::PrintToString(problems);
    EXPECT_EQ(figures.records_lost, c.lost);
  }
}

uint64_t seed_from_environment() {
  // An empty variable counts as unset, and the text is read as decimal.
  if (const char* s = std::getenv("SOAK_SEED"); s && *s) return std::strtoull(s, nullptr, 10);
  std::random_device rd;
  return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

double seconds_from_environment() {
  if (const char* s = std::getenv("SOAK_SECONDS"); s && *s) return std::strtod(s, nullptr);
  return 20;
}

TEST(Soak, RandomKeysThroughARealTerminalLoseNoSavedRecord) {
  const uint64_t seed = seed_from_environment();
  const double seconds = seconds_from_environment();
  Soak soak(seed, seconds);
  std::printf("soak: seed %llu\n", static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  try {
    soak.run();
    // A run whose keys never got a record saved and checked has not tried what it is for. A run
    // checks about one save every two seconds; one for every ten is the least it may show.
    const long least = std::max(1L, static_cast<long>(seconds / 10));
    EXPECT_GE(soak.figures().saves, least) << "too few saves checked; replay with SOAK_SEED=" << seed;
  } catch (const Failure& f) {
    ADD_FAILURE() << f.what();
  }
  std::printf("%s", soak.summary().c_str());
}

}  // namespace
}  // namespace soak
