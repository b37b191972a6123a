/*
 * Runs real store and console file calls through a Recorder in a scratch directory, then checks
 * the log from two sides: replayed to its end it must match the directory, and for one add it must
 * show the exact sequence of writes and flushes. Each test lays out its starting files first, then
 * builds the Recorder over the current host layer, and only then puts the Recorder in that layer's
 * place for the length of a block.
 */
#include "recorder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "console/files/directory.h"
#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "explorer.h"
#include "store/store.h"

namespace crash {
namespace {

namespace fs = std::filesystem;

class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() {
    // mkdtemp replaces the XXXXXX inside this string, which then names the new directory.
    std::string templ = (fs::temp_directory_path() / "recorder_test_XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    dir = templ;
  }
  ~RecorderTest() override { fs::remove_all(dir); }
  // Goes straight to the disk, past any Recorder, so it must be called before one is built: the
  // bytes then belong to the snapshot.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }

  std::string dir;
  console::Directory aircraft() const { return console::Directory(dir + "/"); }
  store::Store st;
};

// Replaying everything recorded gives the directory as the operations left it: nothing that changed
// the files escaped the recording.
TEST_F(RecorderTest, ReplayingTheRecordingGivesTheDirectoryAsLeft) {
  // The length is given because the literal holds a zero byte. 2 + 19996 bytes make 9999 entries
  // of two bytes, low byte first; the first entry, the count, is 1.
  write("RECORD.IDX", std::string("\x01\x00", 2) + std::string(19996, '\0'));
  for (char c = 'A'; c <= 'Z'; ++c) write(std::string(1, c) + ".IDX", std::string("\x01\x00", 2));
  write("OLD.TXT", "old");
  Recorder rec(console::host_io(), dir);
  {
    console::ScopedHostIo scope(rec);
    st.record.fields[0] = "PIPER CUB";
    store::add_record(aircraft(), st, 7);  // creates AIRCRAFT.DAT
    console::make_host_directory(dir + "/SUB");
    console::replace_host_file(dir + "/SUB/NOTE.TXT", "note");
    // The file exists by now, so this covers replacing as well as creating.
    console::replace_host_file(dir + "/SUB/NOTE.TXT", "second");
    console::delete_files(dir + "/OLD.TXT");
    console::write_items(dir + "/ITEMS.TXT", {std::string("a"), int16_t{2}});
    // Shorter than the first list: if the recording missed how the old content went away, its tail
    // would show up in the replay.
    console::write_items(dir + "/ITEMS.TXT", {std::string("b")});
  }
  // RECORD.IDX, 26 letter indexes and OLD.TXT. Files made inside the block are not among the
  // starting files.
  EXPECT_EQ(rec.recording().files.size(), 28u);
  CrashStates cs(rec.recording());
  while (!cs.at_end()) cs.advance();
  const DiskState replayed = cs.volatile_state(), actual = read_tree(dir);
  EXPECT_EQ(replayed.dirs, actual.dirs);
  // Equal counts, together with finding each actual name below, prove that the replay holds no
  // extra file.
  ASSERT_EQ(replayed.files.size(), actual.files.size());
  for (const auto& [path, bytes] : actual.files) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(replayed.files.count(path));
    EXPECT_EQ(replayed.files.at(path), bytes);
  }
}

// The order an add writes in, as the recording sees it: the slot and its flush before RECORD.IDX
// names it, the count raised and flushed before the entry, the letter's entry before its count.
TEST_F(RecorderTest, SeesAnAddInItsWriteOrder) {
  // The count is 2 and record 2 lies in slot 2; the 472 bytes of AIRCRAFT.DAT are two slots of
  // 236.
  write("RECORD.IDX", std::string("\x02\x00\x02\x00", 4) + std::string(19994, '\0'));
  write("AIRCRAFT.DAT", std::string(472, ' '));
  write("P.IDX", std::string("\x01\x00", 2));
  Recorder rec(console::host_io(), dir);
  {
    console::ScopedHostIo scope(rec);
    st.record.fields[0] = "PIPER CUB";
    store::add_record(aircraft(), st, 7);
  }
  const Recording& r = rec.recording();
  std::vector<std::string> seen;
  for (const Op& op : r.ops) {
    if (op.file < 0) continue;  // a directory's flush
    // Works because the files an add touches here all existed at the start; the id of a created
    // file would be past the end and make at() throw.
    const std::string& name = r.files.at(static_cast<std::size_t>(op.file)).path;
    if (op.kind == OpKind::write)
      seen.push_back(name + " @" + std::to_string(op.offset) + " +" + std::to_string(op.bytes.size()));
    if (op.kind == OpKind::sync_file) seen.push_back(name + " sync");
  }
  // The new slot 3 starts at 2 * 236 = 472, and the entry of record 7 at (7 - 1) * 2 = 12. P.IDX
  // listed nothing, so its first number goes to offset 2, behind the count at 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"AIRCRAFT.DAT @472 +236", "AIRCRAFT.DAT sync", "RECORD.IDX @0 +2",
                                            "RECORD.IDX sync", "RECORD.IDX @12 +2", "RECORD.IDX sync",
                                            "P.IDX @2 +2", "P.IDX @0 +2", "P.IDX sync"}));
}

}  // namespace
}  // namespace crash
