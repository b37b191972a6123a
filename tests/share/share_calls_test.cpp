// A data base on a network share, where each file-system call is a round trip to the server: the
// calls a listing, a name lookup with its match list and a save make on 9,998 records, counted
// through the file services, stay within what those actions are built for. Counts, not times: they
// are the same on every machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "console/screen/headless.h"
#include "editor/editor.h"
#include "reports/reports.h"
#include "store/store.h"
#include "support/fleet.h"
#include "support/share_io.h"
#include "support/test_system.h"
#include "ui/context.h"

namespace {

class ShareCalls : public ::testing::Test {
 protected:
  ShareCalls() : dir_(test_support::make_temp_dir("share_calls_")) {
    test_support::write_fleet(dir_ + "/");
    // The lock file is made at the first lock and stays: the counts are those of every later action.
    { const console::DirectoryLock made(dir_ + "/"); }
    for (int n = 1; n <= 9; ++n)
      console::set_function_key(hc_.con, n, std::string(1, static_cast<char>(200 + n)));
    hc_.con.listing_rate = 0;
    ctx_.params.aircraft_path = dir_ + "/";
  }
  ~ShareCalls() override { std::filesystem::remove_all(dir_); }

  // The calls of one action on the share, each listed by kind and file when the count is too high.
  template <typename Action>
  test_support::CallCounts calls_of(Action action) {
    test_support::ShareIo share(console::host_io(), dir_);
    const console::ScopedHostIo scoped(share);
    share.log = &made_;
    made_.clear();
    action();
    return share.counts;
  }
  std::string calls_made() const {
    std::map<std::string, int> times;
    for (const std::string& call : made_) ++times[call];
    std::string out;
    for (const auto& [call, n] : times) out += "  " + std::to_string(n) + " x " + call + "\n";
    return out;
  }
  long export_calls() {
    return calls_of([&] {
      std::ostringstream out, err;
      ASSERT_EQ(commands::run_export(dir_ + "/", "csv", "", out, err), 0) << err.str();
    }).total();
  }

  std::string dir_;
  console::HeadlessConsole hc_;
  ui::Context ctx_{hc_.con, {}, {}, {}};
  store::Store st_;
  editor::EditorState es_;
  std::vector<std::string> made_;
};

TEST_F(ShareCalls, TheListingReadsEachFileWholeOrInLargePieces) {
  reports::ReportState rs;
  const test_support::CallCounts calls = calls_of([&] {
    hc_.backend.pause(1);
    hc_.backend.type(" ");
    reports::list_all_alphabetically(ctx_, st_, rs);
  });
  EXPECT_EQ(console::cells_text(hc_.con, 12, 27, 24), "Matched Records =  9998 ");
  EXPECT_EQ(calls.opens, 28);  // AIRCRAFT.DAT, RECORD.IDX, A.IDX .. Z.IDX
  // Before, it read five entries and slots a record: 50,098 calls.
  EXPECT_LE(calls.total(), 300) << calls_made();
}

TEST_F(ShareCalls, ANameLookupWithItsMatchListReadsNoMoreThanTwiceWhatExportReads) {
  const long anchor = export_calls();
  const test_support::CallCounts calls = calls_of([&] { editor::find_record(ctx_, st_, es_, "P", 17, 8); });
  EXPECT_TRUE(es_.match_list_showing);
  EXPECT_EQ(calls.opens, 3);  // P.IDX, RECORD.IDX, AIRCRAFT.DAT
  EXPECT_GT(anchor, 0);
  EXPECT_LE(calls.total(), 2 * anchor) << "export: " << anchor << "\n" << calls_made();
}

TEST_F(ShareCalls, ASaveMakesAtMostFortyCalls) {
  ASSERT_TRUE(store::load_record(console::Directory(dir_ + "/"), st_, 5000));
  st_.record[store::Field::user_notes] = "SAVED ON THE SHARE";
  bool saved = false;
  const test_support::CallCounts calls =
      calls_of([&] { saved = editor::save_record(ctx_, st_, es_, 5000, false); });
  EXPECT_TRUE(saved);
  EXPECT_EQ(calls.writes, 2);  // the save copy, then the slot
  EXPECT_LE(calls.total(), 40) << calls_made();
  store::Store again;
  ASSERT_TRUE(store::load_record(console::Directory(dir_ + "/"), again, 5000));
  EXPECT_EQ(again.record[store::Field::user_notes].substr(0, 18), "SAVED ON THE SHARE");
}

}  // namespace
