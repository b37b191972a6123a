// The record editor in a real terminal: get, add, edit, save, cancel, delete and the match list,
// each checked against the data files byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/program.h"
#include "data_files.h"
#include "harness.h"
#include "support/test_system.h"

namespace {

using e2e::entries;
using e2e::slot;

using e2e::Terminal;
namespace keys = e2e::keys;

const std::string parm =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n";

// Blanks out to n columns, and cuts a longer string down to n. Comparing a field at its full width
// also catches characters left over from an earlier, longer value.
std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

using Files = std::map<std::string, std::string>;

// Records 2 SKYHAWK N1190F, 9 CESSNA 150, 5 CESSNA 172 and 12 CITATION in slots 2..5.
Files data_base() {
  Files f;
  f["AIRCRAFT.DAT"] = slot({}) + slot({{1, "SKYHAWK N1190F"}, {2, "1"}, {19, "CLUB TRAINER"}}) +
                      slot({{1, "CESSNA 150"}, {2, "1"}}) +
                      slot({{1, "CESSNA 172"}, {2, "1"}, {7, "CESSNA"}}) + slot({{1, "CITATION"}, {2, "2"}});
  // Entry 1 is the highest slot in use, and entry n after it is the slot of record n, with 0 for
  // no record. Here entry 5 is 4, so record 5 is in slot 4, the fourth block of 236 bytes in
  // AIRCRAFT.DAT.
  f["RECORD.IDX"] = entries({5, 2, 0, 0, 4, 0, 0, 0, 3, 0, 0, 5});
  // A letter index starts with the count of its entries, itself included, so 1 means empty. C.IDX
  // below has 4 for itself and the numbers 9, 5 and 12.
  for (char c = 'A'; c <= 'Z'; ++c) f[std::string(1, c) + ".IDX"] = entries({1});
  f["C.IDX"] = entries({4, 9, 5, 12});
  f["S.IDX"] = entries({2, 2});
  return f;
}

// The members are initialized in the order they stand, so dir must come before data, which is
// built from it. They are destroyed in reverse, so the terminal goes before the directory it runs
// in.
struct EditorRun {
  e2e::TempDir dir;
  std::string data = dir.file("VLR/AIRCRAFT");
  Files before = data_base();
  std::unique_ptr<Terminal> t;

  EditorRun() {
    std::filesystem::create_directories(data);
    for (const auto& [name, bytes] : before) e2e::write_file(data + "/" + name, bytes);
    e2e::write_file(dir.file("PARM.OVL"), parm);
    // Started last, because the program must find PARM.OVL and the data files already in place.
    t = std::make_unique<Terminal>(e2e::in_dir(dir.path()));
  }
  // Reads the directory afresh at each call and leaves out lock files, so comparing the result
  // with an expected map also shows a file that was added or has gone.
  Files files() const {
    Files out;
    for (const auto& e : std::filesystem::directory_iterator(data))
      if (!test_support::is_lock_file(e.path().filename().string()))
        out[e.path().filename().string()] = e2e::read_file(e.path().string()).value_or("");
    return out;
  }
  std::string slot_of(int s) const {
    return files()["AIRCRAFT.DAT"].substr(static_cast<std::size_t>(s - 1) * 236, 236);
  }
  bool cursor_at(int row, int col) {
    return t->wait_until([&] { return t->cursor_row() == row && t->cursor_col() == col; });
  }
};

// Into the record editor from the main menu.
void enter_editor(EditorRun& run) {
  // The helpers return void because the ASSERT macros of gtest need that. Each waits for the
  // screen that proves the last key was taken before it sends the next one.
  ASSERT_TRUE(run.t->wait_for_text(16, "6  EXIT TO DOS")) << run.t->dump();
  run.t->send("1");
  ASSERT_TRUE(run.t->wait_for_text_at(1, 30, " WORK WITH  ")) << run.t->dump();
  ASSERT_TRUE(run.t->wait_for_text_at(19, 28, "F1 = GET AIRCRAFT RECORD")) << run.t->dump();
}

// F1 and an answer; waits until field 1 of the record is open.
void get(EditorRun& run, const std::string& answer) {
  // Needs the work-with screen and an answer that leads to a single record. "5" and "sky" do,
  // while "cessna" fits two records and brings up the match list instead of the form.
  run.t->send(keys::f(1));
  ASSERT_TRUE(run.t->wait_for_text_at(20, 12, "Enter AIRCRAFT NAME or NUMBER and/or press [RET]"))
      << run.t->dump();
  run.t->send(answer + "\r");
  ASSERT_TRUE(run.t->wait_for_text_at(1, 30, "    EDIT    ")) << run.t->dump();
  ASSERT_TRUE(run.cursor_at(4, 14)) << run.t->dump();
}

// From field 1 with the text typed over it, down to field 20 and into the end-of-edit window.
void to_window(EditorRun& run, const std::string& name) {
  run.t->send(name + "\r");
  ASSERT_TRUE(run.cursor_at(4, 54)) << run.t->dump();
  run.t->send(keys::page_down);
  ASSERT_TRUE(run.cursor_at(15, 23)) << run.t->dump();
  run.t->send(keys::enter);
  ASSERT_TRUE(run.t->wait_for_text_at(20, 26, "F1 = SAVE THIS FILE")) << run.t->dump();
  ASSERT_TRUE(run.t->wait_for_text_at(22, 26, "ESC = CANCEL AND EXIT")) << run.t->dump();
}

// ... and through the window with the given key (F1 save, Esc cancel).
void finish(EditorRun& run, const std::string& name, std::string_view window_key) {
  to_window(run, name);
  run.t->send(window_key);
  // Saving and cancelling both come back to this title, so the wait cannot tell them apart. The
  // tests do that by comparing the data files.
  ASSERT_TRUE(run.t->wait_for_text_at(1, 30, " WORK WITH  ")) << run.t->dump();
}

// F2 and a free number; waits until field 1 of the new record is open.
void add(EditorRun& run, int number) {
  run.t->send(keys::f(2));
  ASSERT_TRUE(run.t->wait_for_text_at(20, 17, "Enter NEW record number or press [RET]")) << run.t->dump();
  // The number may have at most four digits, since the padding below is 4 minus its length: 7 is
  // awaited as three blanks and a 7.
  std::string shown = std::to_string(number);
  run.t->send(shown + "\r");
  shown.insert(0, 4 - shown.size(), ' ');  // right-aligned in the record number's four columns
  ASSERT_TRUE(run.t->wait_for_text_at(1, 74, shown)) << run.t->dump();
  ASSERT_TRUE(run.cursor_at(4, 14)) << run.t->dump();
}

// Escape in an open field goes straight back to the work-with screen, without passing through the
// end-of-edit window.
void leave_edit_with_escape(EditorRun& run) {
  run.t->send(keys::escape);
  ASSERT_TRUE(run.t->wait_for_text_at(1, 30, " WORK WITH  ")) << run.t->dump();
}

// The answer "sky" shows that a name is found by its beginning and in either case. The last
// comparison shows that looking records up changes no file.
TEST(RecordEditor, FetchByNumberAndByName) {
  EditorRun run;
  enter_editor(run);
  get(run, "5");
  EXPECT_EQ(run.t->text(1, 74, 4), "   5");
  EXPECT_EQ(run.t->text(4, 14, 20), padded("CESSNA 172", 20));
  EXPECT_EQ(run.t->text(6, 18, 15), padded("CESSNA", 15));
  leave_edit_with_escape(run);
  get(run, "sky");
  EXPECT_EQ(run.t->text(1, 74, 4), "   2");
  EXPECT_EQ(run.t->text(4, 14, 20), padded("SKYHAWK N1190F", 20));
  EXPECT_EQ(run.t->text(14, 16, 12), "CLUB TRAINER");
  leave_edit_with_escape(run);
  EXPECT_EQ(run.files(), run.before);
}

TEST(RecordEditor, EditAndSave) {
  EditorRun run;
  enter_editor(run);
  get(run, "sky");
  finish(run, "Skyhawk ii", keys::f(1));
  EXPECT_EQ(run.t->text(4, 14, 20), padded("", 20)) << "the form is blank after a save";
  Files expected = run.before;
  // Offset 236 is slot 2, where record 2 lives. The typed name is stored in capitals and replaces
  // the whole old one, with nothing left of N1190F, while fields 2 and 19 keep their values.
  expected["AIRCRAFT.DAT"].replace(236, 236, slot({{1, "SKYHAWK II"}, {2, "1"}, {19, "CLUB TRAINER"}}));
  EXPECT_EQ(run.files(), expected);
}

TEST(RecordEditor, AddUnderAFreeNumber) {
  EditorRun run;
  enter_editor(run);
  add(run, 7);
  finish(run, "Piper Archer", keys::f(1));

  Files expected = run.before;
  // The new record goes into a new slot 6 at the end of the file. So entry 1 of RECORD.IDX rises
  // from 5 to 6, entry 7 becomes 6, and P.IDX grows from empty to a count of 2 and the number 7.
  expected["AIRCRAFT.DAT"] += slot({{1, "PIPER ARCHER"}});
  expected["RECORD.IDX"] = entries({6, 2, 0, 0, 4, 0, 6, 0, 3, 0, 0, 5});
  expected["P.IDX"] = entries({2, 7});
  EXPECT_EQ(run.files(), expected);

  // The new record is found by its name.
  get(run, "PIPER");
  EXPECT_EQ(run.t->text(1, 74, 4), "   7");
  leave_edit_with_escape(run);
}

TEST(RecordEditor, AddUnderAUsedNumberOpensThatRecord) {
  EditorRun run;
  enter_editor(run);
  run.t->send(keys::f(2));
  ASSERT_TRUE(run.t->wait_for_text_at(20, 17, "Enter NEW record number")) << run.t->dump();
  run.t->send("5\r");
  ASSERT_TRUE(run.t->wait_for_text_at(4, 14, "CESSNA 172")) << run.t->dump();
  ASSERT_TRUE(run.cursor_at(4, 14)) << run.t->dump();
  finish(run, "Cessna 172RG", keys::f(1));

  Files expected = run.before;
  // Record 5 is in slot 4, which starts at 3 * 236. The new name still begins with C, so its
  // number stays where it is in C.IDX.
  expected["AIRCRAFT.DAT"].replace(3 * 236, 236, slot({{1, "CESSNA 172RG"}, {2, "1"}, {7, "CESSNA"}}));
  EXPECT_EQ(run.files(), expected) << "its own slot rewritten, no index touched";
}

// Learjet would belong under L while CITATION is under C, so a save by mistake would show in the
// letter indexes as well as in the slot.
TEST(RecordEditor, CancelWithEscapeWritesNothing) {
  EditorRun run;
  enter_editor(run);
  // Esc in a field: the form keeps what was typed.
  get(run, "12");
  run.t->send("Learjet\r");
  ASSERT_TRUE(run.cursor_at(4, 54)) << run.t->dump();
  leave_edit_with_escape(run);
  EXPECT_EQ(run.t->text(4, 14, 20), padded("Learjet", 20));
  // Esc in the end-of-edit window.
  get(run, "12");
  finish(run, "Learjet", keys::escape);
  EXPECT_EQ(run.files(), run.before);
}

TEST(RecordEditor, DeleteAnsweredNoThenYes) {
  EditorRun run;
  enter_editor(run);
  // "n" has to come first: it must leave record 5 in place for the second pass to find and delete.
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    run.t->send(keys::f(3));
    ASSERT_TRUE(run.t->wait_for_text_at(1, 30, "   DELETE ")) << run.t->dump();
    ASSERT_TRUE(run.t->wait_for_text_at(20, 12, "Enter AIRCRAFT NAME or NUMBER")) << run.t->dump();
    run.t->send("5\r");
    ASSERT_TRUE(run.t->wait_for_text_at(20, 22, "Delete this AIRCRAFT (Y/N) ?")) << run.t->dump();
    EXPECT_EQ(run.t->text(4, 14, 20), padded("CESSNA 172", 20));
    run.t->send(answer);
    ASSERT_TRUE(run.t->wait_for_text_at(19, 28, "F1 = GET AIRCRAFT RECORD")) << run.t->dump();
    ASSERT_TRUE(run.t->wait_for_text_at(1, 30, " WORK WITH  ")) << run.t->dump();
    EXPECT_EQ(run.t->text(4, 14, 20), padded("", 20));
    if (answer[0] == 'n') {
      EXPECT_EQ(run.files(), run.before);
    }
  }
  Files expected = run.before;
  // Deleting only clears entry 5. The slot's bytes stay in AIRCRAFT.DAT, which is therefore
  // expected unchanged, and entry 1 still says 5 slots.
  expected["RECORD.IDX"] = entries({5, 2, 0, 0, 0, 0, 0, 0, 3, 0, 0, 5});
  // The count drops from 4 to 3, so just 9 and 12 are valid. The file keeps its length, and the
  // last 12 is a leftover beyond the count.
  expected["C.IDX"] = entries({3, 9, 12, 12});  // 12 moved into the place of 5
  EXPECT_EQ(run.files(), expected);
}

TEST(RecordEditor, MatchListWithSeveralMatches) {
  EditorRun run;
  enter_editor(run);
  run.t->send(keys::f(1));
  ASSERT_TRUE(run.t->wait_for_text_at(20, 12, "Enter AIRCRAFT NAME")) << run.t->dump();
  run.t->send("cessna\r");
  // With the list open the prompt is on row 25 instead of row 20. The matches stand on every
  // second row in the order of C.IDX, 9 before 5, and CITATION is not among them.
  ASSERT_TRUE(run.t->wait_for_text_at(25, 12, "Enter AIRCRAFT NAME or NUMBER and/or press [RET]"))
      << run.t->dump();
  EXPECT_EQ(run.t->text(17, 1, 8), "RECORD #");
  EXPECT_EQ(run.t->text(18, 2, 4), "   9");
  EXPECT_EQ(run.t->text(18, 8, 10), "CESSNA 150");
  EXPECT_EQ(run.t->text(20, 2, 4), "   5");
  run.t->send("5\r");
  ASSERT_TRUE(run.t->wait_for_text_at(1, 30, "    EDIT    ")) << run.t->dump();
  ASSERT_TRUE(run.cursor_at(4, 14)) << run.t->dump();
  EXPECT_EQ(run.t->text(4, 14, 20), padded("CESSNA 172", 20));
  EXPECT_EQ(run.t->text(17, 1, 80), padded("", 80)) << "the list is gone";
  EXPECT_EQ(run.t->text(24, 1, 80), padded("", 80));
  EXPECT_EQ(run.t->text(25, 12, 48), padded("", 48));
  // The list had covered the edges of the form's boxes. These two corners, one closing the box
  // above and one opening the box below, show that the frame was drawn again.
  EXPECT_EQ(run.t->text(16, 1, 1), "\u255A");
  EXPECT_EQ(run.t->text(18, 1, 1), "\u2554");
  leave_edit_with_escape(run);
  EXPECT_EQ(run.files(), run.before);
}

// Two copies of the program on one directory: while one holds a record in its end-of-edit window,
// the other takes its number or deletes it. The first one's save loses neither record.
TEST(RecordEditor, TwoCopiesLoseNoRecord) {
  EditorRun run;
  std::unique_ptr<Terminal> other = std::make_unique<Terminal>(e2e::in_dir(run.dir.path()));
  // The helpers drive run.t: the other copy is driven by swapping it in.
  const auto in_other = [&](const std::function<void()>& steps) {
    // A failed ASSERT inside steps returns from that lambda alone, so the second swap still runs
    // and run.t is the first copy again.
    std::swap(run.t, other);
    steps();
    std::swap(run.t, other);
  };
  // F1 in the first copy's window, and the notice row 23 showed before the form came back.
  const auto save_and_notice = [&](const std::string& notice) {
    run.t->send(keys::f(1));
    EXPECT_TRUE(run.t->wait_for_text_at(1, 30, " WORK WITH  ")) << run.t->dump();
    // The notice is gone once the form is back, so it is looked for in the recorded output.
    // Replaying that output up to the end of the notice then shows whether it stood on row 23.
    const std::size_t at = run.t->output().find(notice);
    ASSERT_NE(at, std::string::npos) << notice;
    EXPECT_NE(run.t->replay_row(at + notice.size(), 23).find(notice), std::string::npos);
  };
  enter_editor(run);
  in_other([&] { enter_editor(run); });

  add(run, 7);
  to_window(run, "Piper Archer");
  in_other([&] {
    add(run, 7);
    finish(run, "Mooney M20", keys::f(1));
  });
  // The other copy took 7 first, so this record moves to 3, the lowest number left: entry 1 of
  // RECORD.IDX is no record, and 2 is in use.
  save_and_notice(" Saved as record 3 ");

  get(run, "5");
  to_window(run, "Cessna 172RG");
  in_other([&] {
    run.t->send(keys::f(3));
    ASSERT_TRUE(run.t->wait_for_text_at(20, 12, "Enter AIRCRAFT NAME or NUMBER")) << run.t->dump();
    run.t->send("5\r");
    ASSERT_TRUE(run.t->wait_for_text_at(20, 22, "Delete this AIRCRAFT (Y/N) ?")) << run.t->dump();
    run.t->send("y");
    ASSERT_TRUE(run.t->wait_for_text_at(19, 28, "F1 = GET AIRCRAFT RECORD")) << run.t->dump();
  });
  save_and_notice(" Was deleted: saved anew ");

  const commands_test::ProgramRun check = commands_test::run_program(run.dir.path(), {"check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const std::string exported = commands_test::run_program(run.dir.path(), {"export"}).out;
  // The line end before each number ties it to the start of a row, so "3," cannot match inside 13.
  // Record 9 was edited by neither copy, but shares C.IDX with the deleted 5 and must survive.
  for (const char* row :
       {"\r\n3,PIPER ARCHER,", "\r\n7,MOONEY M20,", "\r\n5,CESSNA 172RG,", "\r\n9,CESSNA 150,"})
    EXPECT_NE(exported.find(row), std::string::npos) << row << exported;
}

}  // namespace
