// Record access from two processes at once, each a fork of the test.
#include <sys/wait.h>
#include <unistd.h>

#include "store/store.h"
#include "store_fixture.h"

namespace store_test {
namespace {

using RecordsTest = StoreTest;

// Two processes add to one directory at once; the lock keeps every slot and letter entry.
TEST_F(RecordsTest, TwoProcessesAddingAtOnceLoseNothing) {
  write_new_data_base();
  constexpr int per_process = 60;
  auto adder = [&](int first) {
    const console::Directory child = aircraft();
    store::Store s;
    for (int i = 0; i < per_process; ++i) {
      s.record.fields = {};
      // Both ranges have three digits, so each name is exactly 12 characters and the substr(0, 12)
      // check below compares all of it without the padding.
      s.record.fields[0] = "KING AIR " + std::to_string(first + i);
      store::add_record(child, s, first + i);
    }
  };
  std::vector<pid_t> children;
  for (int first : {100, 500}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        adder(first);
      } catch (...) {
        code = 1;
      }
      // _exit keeps the child out of the rest of the test: by going on it would fork again, and
      // the fixture's destructor would remove the directory its parent and sibling still use.
      _exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // The new data base already counts slot 2, so 120 adds bring the count to 122.
  EXPECT_EQ(entry_of(read("RECORD.IDX"), 1), 2 + 2 * per_process);
  const std::string k = read("K.IDX");
  EXPECT_EQ(entry_of(k, 1), 1 + 2 * per_process);
  std::set<int> listed, slots;
  for (int i = 2; i <= entry_of(k, 1); ++i) listed.insert(entry_of(k, i));
  for (int first : {100, 500}) {
    for (int n = first; n < first + per_process; ++n) {
      SCOPED_TRACE(n);
      EXPECT_TRUE(listed.count(n));
      ASSERT_TRUE(store::load_record(aircraft(), st, n));
      EXPECT_EQ(st.record.fields[0].substr(0, 12), "KING AIR " + std::to_string(n));
      slots.insert(st.slot);
    }
  }
  // Two records given the same slot would leave fewer than 120 distinct slots here.
  EXPECT_EQ(slots.size(), 2u * per_process);
}

}  // namespace
}  // namespace store_test
