// The installation dialogue and the files of a new data base, and the disk notice.
#include "shell/install.h"

#include <unistd.h>

#include <map>
#include <sstream>

#include "editor/editor.h"
#include "store/create.h"
#include "store/store.h"
#include "store/store_fixture.h"

namespace shell_test {
namespace {

using namespace store_test;

// The table of a newly installed data base, written out from its description.
std::string new_record_index() {
  // The 19,998 bytes are 9,999 words of two bytes, low byte first. Word 0 is the slot count, 2;
  // word 1 also holds 2, the slot of the sample record; the others stay zero.
  std::string idx(19998, '\0');
  idx[0] = 2;
  idx[2] = 2;
  return idx;
}
// The pieces add up to one slot of 236 bytes: the name padded to 20, further text and blanks up to
// byte 101, then 135 blanks. A change in the length of one piece needs the opposite change in its
// padding, or what follows it shifts.
std::string sample_slot() {
  return "SKYHAWK N1190F" + std::string(6, ' ') + "1" + " " + "172N" + " " + "LYCOMBING" +
         std::string(6, ' ') + std::string(10, ' ') + "CESSNA" + std::string(9, ' ') + std::string(29, ' ') +
         "42" + std::string(3, ' ') + std::string(135, ' ');
}

// The working directory is the temporary directory, so the DOS answer c:\planes names dir/planes.
class InstallTest : public StoreTest {
 protected:
  // old_cwd is filled in the initialiser list, before the body changes the directory. The starting
  // path is one that no test gives as an answer, so an unchanged parameter can be told from a
  // changed one.
  InstallTest() : old_cwd(fs::current_path()) {
    fs::current_path(dir);
    fs::create_directory(dir / "planes");
    ctx.params.aircraft_path = "C:\\VLR\\AIRCRAFT\\";
  }
  ~InstallTest() override { fs::current_path(old_cwd); }

  std::string planes(const std::string& name) const { return read("planes/" + name); }
  void put(const std::string& name, const std::string& bytes) const { write("planes/" + name, bytes); }
  std::set<std::string> planes_names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir / "planes"))
      if (!test_support::is_lock_file(e.path().filename().string())) out.insert(e.path().filename().string());
    return out;
  }
  // Queues the keys for one run, so it must come before install(). The path ends with Enter; the
  // Y-N question takes a single key without one.
  void answer(const std::string& path, char yes_no) {
    hc.backend.type(path + "\r");
    hc.backend.key(static_cast<uint8_t>(yes_no));
  }
  void install() { shell::install_data_base(ctx, st); }
  // The name of the one backup folder in planes, "" when there is none.
  std::string backup_folder() const {
    for (const std::string& n : planes_names())
      if (n.rfind("BACKUP-", 0) == 0) return n;
    return "";
  }

  // The first 236 bytes of AIRCRAFT.DAT are left unchecked, because an installation in place keeps
  // old bytes there. dat_tail is what must follow byte 472: nothing in a new file, the old
  // remainder in a longer one that was written over.
  void expect_new_data_base(const std::string& record_index, const std::string& dat_tail) const {
    EXPECT_EQ(planes("RECORD.IDX"), record_index);
    for (char c = 'A'; c <= 'Z'; ++c) {
      SCOPED_TRACE(c);
      // The first number of an index is one more than the count of entries after it: {1} is empty,
      // {2, 2} holds the single entry 2. S alone has an entry because the name of the sample
      // record starts with S.
      EXPECT_EQ(planes(std::string(1, c) + ".IDX"), c == 'S' ? entries({2, 2}) : entries({1}));
    }
    const std::string dat = planes("AIRCRAFT.DAT");
    // substr throws when it starts past the end, so a short file has to stop the helper here.
    // ASSERT leaves just this helper; the calling test goes on.
    ASSERT_GE(dat.size(), 472u);
    EXPECT_EQ(dat.substr(236, 236), sample_slot());
    EXPECT_EQ(dat.substr(472), dat_tail);
  }

  fs::path old_cwd;
};

std::set<std::string> data_base_names() {
  std::set<std::string> out{"RECORD.IDX", "AIRCRAFT.DAT"};
  for (char c = 'A'; c <= 'Z'; ++c) out.insert(std::string(1, c) + ".IDX");
  return out;
}

TEST_F(InstallTest, NewDataBaseHoldsExactlyTheTableAndTheSampleRecord) {
  answer("  c:\\planes  ", 'y');
  install();

  EXPECT_EQ(ctx.params.aircraft_path, "C:\\PLANES\\");
  EXPECT_EQ(planes_names(), data_base_names());
  expect_new_data_base(new_record_index(), "");
  EXPECT_EQ(planes("AIRCRAFT.DAT").size(), 472u);
  EXPECT_EQ(st.slot, 2);
  EXPECT_EQ(st.record.fields[0], "SKYHAWK N1190F");

  EXPECT_EQ(console::cells_text(hc.con, 14, 12, 25), "CREATING INDEX FILE Z.IDX");
  EXPECT_EQ(console::cells_text(hc.con, 11, 35, 10), "Working...");
  // Index 34 is column 35, where Working... starts. The attribute is the background times 16, plus
  // 15 for bright white, plus 128 for the blink bit.
  EXPECT_EQ(console::row_attrs(hc.con, 11)[34], ctx.params.background * 16 + 15 + 128);

  editor::EditorState es;
  // A lower-case beginning of the name must lead to the sample, which shows that the new index and
  // data files work together in a search.
  const editor::LookupResult r = editor::find_record(ctx, st, es, "sky", 17, 8);
  EXPECT_EQ(r.record_number, 2);
  EXPECT_FALSE(r.not_found);
}

TEST_F(InstallTest, EmptyAnswerOrNoChangesNothing) {
  struct Case {
    const char* what;
    std::string keys;
  };
  for (const Case& c : {Case{"empty answer", "\r"}, Case{"N to continue", "c:\\planes\rn"}}) {
    SCOPED_TRACE(c.what);
    hc.backend.type(c.keys);
    install();
    EXPECT_EQ(ctx.params.aircraft_path, "C:\\VLR\\AIRCRAFT\\");
    EXPECT_TRUE(planes_names().empty());
    EXPECT_EQ(console::cells_text(hc.con, 4, 12, 55),
              "This feature will prepare a NEW AIRCRAFT data base     ");
    EXPECT_EQ(console::cells_text(hc.con, 9, 30, 20), "  C:\\VLR\\AIRCRAFT\\  ");
    EXPECT_EQ(console::cells_text(hc.con, 13, 27, 26), "Please input complete path");
  }
  // The question shows the answer trimmed, upper-cased and ended with a backslash.
  EXPECT_EQ(console::cells_text(hc.con, 15, 26, 27), "Ready to install C:\\PLANES\\");
  EXPECT_EQ(console::cells_text(hc.con, 17, 26, 27), "Do you wish to continue Y-N");
}

class OverwriteTest : public InstallTest {
 protected:
  // A.IDX is what brings up the overwrite notice. RECORD.IDX and AIRCRAFT.DAT are longer than new
  // ones, so leftover bytes would show. OLD.DAT and NOTES.TXT tell deletion by extension from
  // deletion of everything.
  OverwriteTest() {
    put("A.IDX", entries({3, 2, 5}));
    put("X.IDX", entries({1}));
    put("RECORD.IDX", std::string(30000, '\x11'));
    put("AIRCRAFT.DAT", std::string(2000, 'Q'));
    put("OLD.DAT", "old");
    put("NOTES.TXT", "keep me");
  }
};

TEST_F(OverwriteTest, NoticeWithNLeavesEveryFileUntouched) {
  const auto before = planes_names();
  std::map<std::string, std::string> bytes;
  for (const auto& n : before) bytes[n] = planes(n);
  answer("c:\\planes", 'y');
  // The y before it accepted the path; this n answers the notice, and the path parameter must then
  // keep its old value.
  hc.backend.key('n');
  install();

  EXPECT_EQ(console::cells_text(hc.con, 7, 8, 10), "[ Notice ]");
  EXPECT_EQ(console::cells_text(hc.con, 8, 21, 37), "You already have some aircraft files.");
  EXPECT_EQ(console::cells_text(hc.con, 10, 17, 46), "Do you wish to OVERWRITE and DESTROY them? Y-N");
  EXPECT_EQ(ctx.params.aircraft_path, "C:\\VLR\\AIRCRAFT\\");
  EXPECT_EQ(planes_names(), before);
  for (const auto& [n, b] : bytes) EXPECT_EQ(planes(n), b) << n;
}

TEST_F(OverwriteTest, NoticeWithYDeletesIndexAndDataFilesFirst) {
  std::map<std::string, std::string> old_files;
  for (const char* n : {"A.IDX", "X.IDX", "RECORD.IDX", "AIRCRAFT.DAT", "OLD.DAT"}) old_files[n] = planes(n);
  answer("c:\\planes", 'y');
  hc.backend.key('y');
  install();

  // What was deleted is kept in a backup folder beside the new data base, byte for byte.
  auto names = planes_names();
  // Without a backup folder the search is for an empty name, which is not in the set, so the
  // assertion below stops the test before the iterator is used.
  const auto backup = names.find(backup_folder());
  ASSERT_NE(backup, names.end());
  std::map<std::string, std::string> kept;
  for (const auto& e : fs::directory_iterator(dir / "planes" / *backup))
    kept[e.path().filename().string()] = planes(*backup + "/" + e.path().filename().string());
  EXPECT_EQ(kept, old_files);
  names.erase(backup);

  auto expected = data_base_names();
  expected.insert("NOTES.TXT");
  EXPECT_EQ(names, expected);
  // The empty tail shows that the old 2,000-byte file was removed first: written over in place, it
  // would leave 1,528 bytes after byte 472.
  expect_new_data_base(new_record_index(), "");
  EXPECT_EQ(planes("NOTES.TXT"), "keep me");
}

TEST_F(OverwriteTest, IndexesWithoutDataFileStillInstall) {
  // A.IDX is still there, so the notice still comes and needs its y. The deletion then finds no
  // .DAT file and must carry on.
  fs::remove(dir / "planes" / "AIRCRAFT.DAT");
  fs::remove(dir / "planes" / "OLD.DAT");
  answer("c:\\planes", 'y');
  hc.backend.key('y');
  install();
  expect_new_data_base(new_record_index(), "");
}

TEST_F(InstallTest, FilesWithoutAnAIndexAreWrittenInPlaceNotShortened) {
  put("RECORD.IDX", std::string(30000, '\x11'));
  put("AIRCRAFT.DAT", std::string(1000, 'Q'));
  answer("c:\\planes", 'y');
  install();
  // Without A.IDX no notice comes and the files keep their length: 30,000 - 19,998 leaves 10,002
  // old index bytes, and 1,000 - 472 leaves 528 old data bytes.
  expect_new_data_base(new_record_index() + std::string(10002, '\x11'), std::string(528, 'Q'));
  EXPECT_EQ(planes("AIRCRAFT.DAT").substr(0, 236), std::string(236, 'Q'));
  // What is overwritten in place is kept first too.
  const std::string backup = backup_folder();
  ASSERT_NE(backup, "");
  EXPECT_EQ(planes(backup + "/RECORD.IDX"), std::string(30000, '\x11'));
  EXPECT_EQ(planes(backup + "/AIRCRAFT.DAT"), std::string(1000, 'Q'));
}

TEST_F(InstallTest, MissingDirectoryRaisesDiskErrorWithThePathAlreadySet) {
  answer("c:\\nowhere", 'y');
  try {
    install();
    ADD_FAILURE() << "no error";
  } catch (const console::Error& e) {
    EXPECT_EQ(e.number, console::err::path_not_found);
  }
  // The path is set before the files are written, so it stays changed after this failure, unlike
  // after an N.
  EXPECT_EQ(ctx.params.aircraft_path, "C:\\NOWHERE\\");
}

TEST_F(InstallTest, DiskNoticeOffersTheInstallationAgain) {
  struct Case {
    char key;
    bool installs;
  };
  // The order matters: both cases share one folder, which must still be empty when N is tried, and
  // the check after the loop reads what Y installed.
  for (const Case& c : {Case{'n', false}, Case{'y', true}}) {
    SCOPED_TRACE(c.key);
    hc.backend.key(static_cast<uint8_t>(c.key));
    if (c.installs) answer("c:\\planes", 'y');
    shell::disk_error_notice(ctx, st);
    EXPECT_EQ(planes_names().empty(), !c.installs);
    if (!c.installs) {
      EXPECT_EQ(console::cells_text(hc.con, 8, 11, 58),
                "Please check your floppy disk for open door or bad floppy.");
      EXPECT_EQ(console::cells_text(hc.con, 10, 26, 27), "Do you wish to continue Y-N");
    }
  }
  expect_new_data_base(new_record_index(), "");
}

}  // namespace
}  // namespace shell_test

namespace shell_test {
namespace {

using namespace store_test;

std::map<std::string, std::string> files_of(const fs::path& d) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(d)) {
    if (!e.is_regular_file() || test_support::is_lock_file(e.path().filename().string())) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out[e.path().filename().string()] = bytes.str();
  }
  return out;
}

// Full paths built on d as it was given, so they can be compared with the backup path that
// make_data_base returns.
std::vector<std::string> backups_in(const fs::path& d) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(d))
    if (e.is_directory() && e.path().filename().string().rfind("BACKUP-", 0) == 0)
      out.push_back(e.path().string());
  return out;
}

TEST_F(InstallTest, WithoutTheScreenTheSameFilesByteForByte) {
  answer("c:\\planes", 'y');
  install();
  const fs::path made = dir / "made" / "deeper";  // parents made too
  // The second argument asks for the sample record, the third allows an existing data base to be
  // replaced.
  const store::NewDataBase r = store::make_data_base(made.string(), true, false);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(r.backup, "");
  EXPECT_EQ(files_of(made), files_of(dir / "planes"));
  EXPECT_EQ(files_of(made).size(), 28u);

  // Without the sample record: slot count 1, S.IDX like the other letters, an empty AIRCRAFT.DAT.
  const fs::path empty = dir / "empty";
  store::make_data_base(empty.string() + "/", false, false);
  std::map<std::string, std::string> expected{{"AIRCRAFT.DAT", ""}};
  expected["RECORD.IDX"] = std::string(19998, '\0');
  expected["RECORD.IDX"][0] = 1;
  for (char c = 'A'; c <= 'Z'; ++c) expected[std::string(1, c) + ".IDX"] = entries({1});
  EXPECT_EQ(files_of(empty), expected);
}

TEST_F(InstallTest, AnExistingDataBaseIsRefusedOrBackedUpAndReplaced) {
  const fs::path d = dir / "planes";
  // The lower-case name must be treated as S.IDX: it goes into the backup and is gone afterwards.
  // Left alone, it would stand beside the new S.IDX wherever file names are case-sensitive.
  put("s.idx", entries({3, 2, 9}));
  put("RECORD.IDX", std::string(30000, '\x11'));
  put("AIRCRAFT.DAT", std::string(1000, 'Q'));
  put("NOTES.DAT", "not a data base file");
  const auto before = files_of(d);

  const store::NewDataBase refused = store::make_data_base(d.string(), true, false);
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(files_of(d), before);
  EXPECT_TRUE(backups_in(d).empty());

  const store::NewDataBase replaced = store::make_data_base(d.string(), true, true);
  EXPECT_FALSE(replaced.refused);
  ASSERT_EQ(backups_in(d), std::vector<std::string>{replaced.backup});
  auto old_files = before;
  // NOTES.DAT stays where it is and out of the backup, while the dialogue's overwriting also takes
  // a .DAT file with a foreign name, such as OLD.DAT.
  old_files.erase("NOTES.DAT");
  EXPECT_EQ(files_of(replaced.backup), old_files);
  EXPECT_EQ(planes("NOTES.DAT"), "not a data base file");
  EXPECT_FALSE(fs::exists(d / "s.idx"));
  expect_new_data_base(new_record_index(), "");
  EXPECT_EQ(planes("AIRCRAFT.DAT").size(), 472u);
}

}  // namespace
}  // namespace shell_test
