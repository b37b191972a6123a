// A few of the damaged states a power cut leaves, opened by the full-screen program as a user finds
// them, before any repair: the listing runs to its statistics, a record is fetched, and the program
// ends normally.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <set>

#include "crash_states.h"
#include "explorer.h"
#include "harness.h"
#include "recorder.h"
#include "store/check.h"

namespace {

namespace fs = std::filesystem;
namespace keys = e2e::keys;

const std::string parm =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n";

struct Picked {
  std::string what;
  crash::DiskState state;
};

// Per operation, the first states in which check finds each kind of damage, up to `per_operation`.
std::vector<Picked> damaged_states(const std::string& work, int per_operation) {
  std::vector<Picked> out;
  const std::string probe = work + "/probe";
  std::mt19937_64 rng(3);
  for (const crash::Scenario& sc :
       crash::build_scenarios(work + "/record", 2, {"add", "save with rename", "delete"})) {
    std::set<store::ProblemKind> seen;
    int taken = 0;
    crash::CrashStates cs(sc.rec);
    while (taken < per_operation) {
      cs.states(16, rng, [&](const crash::DiskState& s) {
        if (taken >= per_operation) return;
        crash::write_tree(probe, s);
        const std::vector<store::Problem> problems = store::check_data_base(probe);
        if (problems.empty() || !seen.insert(problems[0].kind).second) return;
        out.push_back({sc.operation + " at crash point " + std::to_string(cs.point()) + ": " +
                           problems[0].file + " " + problems[0].what,
                       s});
        ++taken;
      });
      if (cs.at_end()) break;
      cs.advance();
    }
  }
  return out;
}

constexpr int sample_size = 5;

// One state a test, so that the program runs of the sample go side by side.
class CrashStatesInTheProgram : public ::testing::TestWithParam<int> {};

TEST_P(CrashStatesInTheProgram, ADamagedStateListsAndFetchesWithoutACrash) {
  e2e::TempDir work;
  const std::vector<Picked> picked = damaged_states(work.path(), 2);
  ASSERT_GE(picked.size(), static_cast<std::size_t>(sample_size));
  {
    const Picked& p = picked[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(p.what);
    e2e::TempDir dir;
    fs::create_directories(dir.file("VLR"));
    crash::write_tree(dir.file("VLR/AIRCRAFT"), p.state);
    e2e::write_file(dir.file("PARM.OVL"), parm);
    e2e::Terminal t(e2e::in_dir(dir.path()));

    ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS")) << t.dump();
    t.send("2");
    ASSERT_TRUE(t.wait_for_text("3  MAIN MENU")) << t.dump();
    t.send("1");
    ASSERT_TRUE(t.wait_for_text_at(20, 27, " F1 = LIST ALPHABETICALLY")) << t.dump();
    t.send(keys::f(1));
    ASSERT_TRUE(t.wait_for_text_at(16, 28, "[ Any Key to Continue ]")) << t.dump();
    t.send(" ");
    ASSERT_TRUE(t.wait_for_text_at(20, 27, " F1 = LIST ALPHABETICALLY")) << t.dump();
    t.send(keys::escape);
    ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS")) << t.dump();

    // Record 3 is in every recording's data base, whole or as the cut-off action left it.
    t.send("1");
    ASSERT_TRUE(t.wait_for_text_at(19, 28, "F1 = GET AIRCRAFT RECORD")) << t.dump();
    t.send(keys::f(1));
    ASSERT_TRUE(t.wait_for_text_at(20, 12, "Enter AIRCRAFT NAME or NUMBER")) << t.dump();
    t.send("3\r");
    bool editing = false;
    ASSERT_TRUE(t.wait_until([&] {
      editing = t.text(1, 30, 12) == "    EDIT    ";
      return editing || t.text(23, 29, 25) == " No such AIRCRAFT number ";
    })) << t.dump();
    if (editing) {
      t.send(keys::escape);
    } else {
      ASSERT_TRUE(t.wait_for_text_at(20, 12, "Enter AIRCRAFT NAME or NUMBER")) << t.dump();
      t.send("\r");
    }
    ASSERT_TRUE(t.wait_for_text_at(1, 30, " WORK WITH  ")) << t.dump();
    t.send(keys::escape);
    ASSERT_TRUE(t.wait_for_text(16, "6  EXIT TO DOS")) << t.dump();
    t.send("6");
    const auto status = t.wait_exit();
    ASSERT_TRUE(status) << t.dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << t.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Sample, CrashStatesInTheProgram, ::testing::Range(0, sample_size));

}  // namespace
