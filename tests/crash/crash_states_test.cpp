/*
 * Checks which disk contents CrashStates considers possible when a crash cuts off a recorded
 * sequence of file operations. A Recording gives the starting files and the operations; advance()
 * moves the crash point past one operation, and states() hands over the contents possible at that
 * point. The helpers turn those states into sorted strings, so that a test compares a whole set at
 * once: a state too many fails it just as a missing one does.
 */
#include "crash_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace crash {
namespace {

// Files go by number in these tests, the starting files from 0 and created ones after them: with F
// as file 0, F.new is created as file 1.
Op write_op(int file, int64_t offset, std::string bytes) {
  return {OpKind::write, file, "", "", offset, std::move(bytes)};
}
Op sync_op(int file) {
  return {OpKind::sync_file, file, "", "", 0, ""};
}
Op name_op(OpKind kind, int file, std::string path, std::string to = "") {
  return {kind, file, std::move(path), std::move(to), 0, ""};
}
Op sync_dir_op(std::string dir) {
  return {OpKind::sync_dir, -1, std::move(dir), "", 0, ""};
}

// The default limit is far above the handful of states the small recordings have, so the set is
// complete and the fixed seed does not affect it.
std::vector<DiskState> all_states(CrashStates& cs, uint64_t limit = 100000) {
  std::mt19937_64 rng(1);
  std::vector<DiskState> out;
  cs.states(limit, rng, [&](const DiskState& s) { out.push_back(s); });
  return out;
}

// Each state as "name=bytes;" in name order, sorted, for comparing whole sets of states.
std::vector<std::string> describe(const std::vector<DiskState>& states) {
  std::vector<std::string> out;
  for (const DiskState& s : states) {
    std::string d;
    // Directories come first, in brackets, so a state holding an empty directory B reads "[B]" and
    // differs from one without it.
    for (const auto& dir : s.dirs) d += "[" + dir + "]";
    for (const auto& [path, bytes] : s.files) d += path + "=" + bytes + ";";
    out.push_back(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> states_at_end(const Recording& rec) {
  CrashStates cs(rec);
  while (!cs.at_end()) cs.advance();
  return describe(all_states(cs));
}

TEST(CrashStates, WritesSinceTheLastFlushArriveAsAnyPrefix) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
    std::vector<std::string> expected;
  };
  // For a truncation the offset field carries the new length: 1 leaves "a" of "abcd". Writes to
  // one file arrive in order, so "cd" without "ab" is not among the expected states.
  const std::vector<Case> cases{
      {"two unflushed writes", {write_op(0, 0, "ab"), write_op(0, 2, "cd")}, {"F=;", "F=ab;", "F=abcd;"}},
      {"a flush between them",
       {write_op(0, 0, "ab"), sync_op(0), write_op(0, 2, "cd")},
       {"F=ab;", "F=abcd;"}},
      {"an overwrite of flushed bytes",
       {write_op(0, 0, "ab"), sync_op(0), write_op(0, 0, "xy")},
       {"F=ab;", "F=xy;"}},
      {"everything flushed", {write_op(0, 0, "ab"), write_op(0, 2, "cd"), sync_op(0)}, {"F=abcd;"}},
      {"a truncation",
       {write_op(0, 0, "abcd"), sync_op(0), {OpKind::truncate, 0, "", "", 1, ""}},
       {"F=a;", "F=abcd;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording rec{{{"F", ""}}, {}, c.ops};
    EXPECT_EQ(states_at_end(rec), c.expected);
  }
}

TEST(CrashStates, ALongWriteMayBeTornAtEachSectorBoundaryInsideIt) {
  // 1,100 bytes from offset 100 cross the boundaries 512 and 1024.
  const std::string bytes(1100, 'x');
  Recording rec{{{"F", std::string(4, 'o')}}, {}, {write_op(0, 100, bytes)}};
  CrashStates cs(rec);
  cs.advance();
  // The sizes tell the cases apart: 4 when nothing arrived, 512 with the first 412 bytes, 1024
  // with the first 924, and 100 + 1100 = 1200 with the whole write.
  std::vector<std::size_t> sizes;
  for (const DiskState& s : all_states(cs)) sizes.push_back(s.files.at("F").size());
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 512, 1024, 1200}));

  // A write that ends exactly on a boundary, or lies within one sector, is never torn.
  Recording whole{{{"F", ""}}, {}, {write_op(0, 0, std::string(512, 'y')), write_op(0, 512, "zz")}};
  EXPECT_EQ(states_at_end(whole).size(), 3u);
}

TEST(CrashStates, FilesAreIndependentBetweenFlushes) {
  Recording rec{{{"A", ""}, {"B", ""}}, {}, {write_op(0, 0, "1"), write_op(1, 0, "2"), sync_op(0)}};
  CrashStates cs(rec);
  cs.advance();
  cs.advance();
  // Two files, each with its write lost or kept, give 2 x 2 = 4 states. Digits sort before ';',
  // which is why "A=1;" comes ahead of "A=;".
  EXPECT_EQ(describe(all_states(cs)), (std::vector<std::string>{"A=1;B=2;", "A=1;B=;", "A=;B=2;", "A=;B=;"}));
  cs.advance();  // A flushed: only B may still go either way
  EXPECT_EQ(describe(all_states(cs)), (std::vector<std::string>{"A=1;B=2;", "A=1;B=;"}));
}

TEST(CrashStates, NamesAreDurableOnlyOnceTheirDirectoryIsFlushed) {
  struct Case {
    const char* what;
    std::vector<Recording::File> files;
    std::vector<Op> ops;
    std::vector<std::string> expected;
  };
  // Flushing a file keeps its bytes but not its name, so the first case can still lose N
  // altogether. In the pending rename case two name changes give four outcomes; once the rename is
  // kept, F is new whether or not the creation was, which leaves three distinct states. B/X is
  // durable inside B, but B itself is pending, so both vanish together.
  const std::vector<Case> cases{
      {"a new file, written and flushed, name not flushed",
       {},
       {name_op(OpKind::create, 0, "N"), write_op(0, 0, "new"), sync_op(0)},
       {"", "N=new;"}},
      {"a new file whose directory was flushed",
       {},
       {name_op(OpKind::create, 0, "N"), sync_dir_op(""), write_op(0, 0, "new"), sync_op(0)},
       {"N=new;"}},
      {"a removed name", {{"OLD", "x"}}, {name_op(OpKind::unlink, 0, "OLD")}, {"", "OLD=x;"}},
      {"a file replaced by a rename, directory flushed",
       {{"F", "old"}},
       {name_op(OpKind::create, 1, "F.new"), write_op(1, 0, "new"), sync_op(1),
        name_op(OpKind::rename, 1, "F.new", "F"), sync_dir_op("")},
       {"F=new;"}},
      {"the same before the directory flush: the new name and the rename each present or absent",
       {{"F", "old"}},
       {name_op(OpKind::create, 1, "F.new"), write_op(1, 0, "new"), sync_op(1),
        name_op(OpKind::rename, 1, "F.new", "F")},
       {"F=new;", "F=new;", "F=old;", "F=old;F.new=new;"}},
      {"a file in a new directory goes with the directory",
       {},
       {name_op(OpKind::mkdir, -1, "B"), name_op(OpKind::create, 0, "B/X"), sync_dir_op("B"),
        write_op(0, 0, "x"), sync_op(0)},
       {"", "[B]B/X=x;"}},
      {"a flush of another directory keeps the name pending",
       {},
       {name_op(OpKind::create, 0, "N"), sync_dir_op("B")},
       {"", "N=;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording rec{c.files, {}, c.ops};
    std::vector<std::string> got = states_at_end(rec);
    std::vector<std::string> expected = c.expected;
    // Equal states are listed once.
    std::sort(expected.begin(), expected.end());
    // unique() drops equal neighbours and nothing else, so the sort has to come first.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(got, expected);
  }
}

TEST(CrashStates, ManyStatesAreSampledBySeedWithTheExtremesIncluded) {
  // Twelve files with three writes each: 4^12 states, far more than the limit.
  Recording rec;
  for (int f = 0; f < 12; ++f) {
    rec.files.push_back({"F" + std::to_string(f), ""});
    // One-byte writes at offsets 0, 1 and 2 leave a file as "", "a", "ab" or "abc": four choices
    // per file.
    for (int w = 0; w < 3; ++w) rec.ops.push_back(write_op(f, w, std::string(1, static_cast<char>('a' + w))));
  }
  CrashStates cs(rec);
  while (!cs.at_end()) cs.advance();
  EXPECT_EQ(cs.state_count(uint64_t{1} << 40), 16777216u);

  // A new generator per call makes the draw depend on the seed alone. states() returns true when
  // it drew a sample instead of listing the whole set.
  auto sample = [&](uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<DiskState> out;
    EXPECT_TRUE(cs.states(50, rng, [&](const DiskState& s) { out.push_back(s); }));
    return out;
  };
  const std::vector<DiskState> first = sample(7);
  EXPECT_EQ(first.size(), 50u);
  std::vector<std::string> d = describe(first);
  // describe() sorts, so a repeated state would sit beside its twin. Without repeats unique()
  // leaves d as it was, and d can be compared again below.
  EXPECT_EQ(std::unique(d.begin(), d.end()), d.end()) << "a state drawn twice";
  // The state with nothing lost has to be put in on purpose: 50 random draws out of 16 million
  // would almost surely miss it.
  EXPECT_NE(std::find(first.begin(), first.end(), cs.volatile_state()), first.end());
  EXPECT_EQ(describe(sample(7)), d) << "the same seed draws the same states";
  EXPECT_NE(describe(sample(8)), d);
}

}  // namespace
}  // namespace crash
