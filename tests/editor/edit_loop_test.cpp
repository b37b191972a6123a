// The edit loop: moving between fields, the end-of-edit window, what a save writes and what a cancel
// leaves alone, the letter indexes after a rename, and a save or a delete after another copy changed
// the files.
#include <gtest/gtest.h>

#include <functional>

#include "editor/fixture.h"
#include "store/batch.h"
#include "store/check.h"
#include "store/import_journal.h"
#include "ui/ui.h"

namespace editor_test {
namespace {

namespace sc = console::scan;

// The field whose area holds the cell, 0 for none.
int field_at(int row, int column) {
  for (int i = 1; i <= store::field_count; ++i) {
    const editor::FieldLayout& f = editor::field_layout(i);
    if (f.row == row && column >= f.column && column <= f.column + f.width) return i;
  }
  return 0;
}

class EditLoopTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    make_data_base({
        {9, {{1, "CESSNA 150"}, {2, "1"}, {7, "CESSNA"}}},
        {5, {{1, "CESSNA 172"}, {2, "1"}, {5, "1200"}, {7, "CESSNA"}, {19, "CLUB AIRCRAFT"}}},
        {12, {{1, "CITATION"}, {2, "2"}}},
        {3, {{1, "PIPER CUB"}, {2, "1"}}},
    });
    editor::draw_record_form(ctx);
  }

  // Opens record n on the form for editing, as the get command does.
  void open(int n) {
    ASSERT_TRUE(store::load_record(ui::aircraft_directory(ctx), st, n));
    editor::show_record(ctx, n, st.record);
  }
  // The field being edited when each key came (0 outside every field).
  std::vector<int> fields_at_keys() const {
    std::vector<int> out;
    for (const auto& [r, c] : backend.cursor_at) out.push_back(field_at(r, c));
    return out;
  }
  std::string slot(int s) const {
    return bytes("AIRCRAFT.DAT")
        .substr(static_cast<std::size_t>((s - 1) * store::record_length), store::record_length);
  }
  bool window_showing() const {
    return cells(18, 5, 23) == " FUNCTION KEY COMMANDS " && cells(20, 26, 19) == "F1 = SAVE THIS FILE" &&
           cells(21, 26, 21) == "F2 = CONTINUE EDITING" && cells(22, 26, 22) == "ESC = CANCEL AND EXIT ";
  }
};

TEST_F(EditLoopTest, MovesBetweenFields) {
  open(5);
  const auto before = snapshot();
  ext(sc::up);         // on field 1: field 1 again
  type("\r");          // on to field 2
  ext(sc::page_down);  // to field 20
  ext(sc::down);       // on field 20: field 20 again
  ext(sc::up);         // to 19
  ext(sc::page_down);  // from 19 to 20
  ext(sc::up);
  ext(sc::page_up);  // from 19 to 1
  ext(sc::ins);      // any other ending key moves on
  type("\x1B");      // Esc in a field: straight back, nothing saved
  editor::edit_record(ctx, st, es, 5, false);
  EXPECT_EQ(fields_at_keys(), (std::vector<int>{1, 1, 2, 20, 20, 19, 20, 19, 1, 2})) << dump();
  EXPECT_FALSE(window_showing());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(EditLoopTest, EditScreenShowsTheKeyHelp) {
  open(5);
  type("\x1B");
  editor::edit_record(ctx, st, es, 5, false);
  EXPECT_EQ(cells(1, 30, 12), "    EDIT    ");
  EXPECT_EQ(cells(18, 5, 23), " EDITING  KEY COMMANDS ");
  EXPECT_EQ(cells(20, 8, 64), "\x18-Prior line.  \x19-Next line.  PgUp- Aircraft   PgDn- Maintenance ");
  EXPECT_EQ(cells(21, 12, 57), "Cursor control keys:   \x1B  \x1A  CTRL\x1B  CTRL\x1A  Home  End  Del");
  EXPECT_EQ(cells(23, 32, 16), " ESCape to EXIT ");
  EXPECT_EQ(cells(23, 65, 10), std::string(10, '\xCD')) << "the help caption is covered";
  ASSERT_FALSE(backend.tones.empty());
  EXPECT_EQ(backend.tones.front().first, 80);
}

TEST_F(EditLoopTest, SaveStoresTheFormUpperCasedAndTrimmed) {
  open(5);
  const std::string idx_before = bytes("RECORD.IDX");
  const std::string c_before = bytes("C.IDX");
  type("Cessna 172\r");  // field 1, typed from its first cell
  type(" 2");            // Engines: full after two characters, so it ends by itself
  ext(sc::ctrl_end);     // Model #: cleared
  type("\r");
  ext(sc::page_down);
  type("\r");  // past field 20: the end-of-edit window
  fkey(1);
  editor::edit_record(ctx, st, es, 5, false);

  std::map<int, std::string> expected{
      {1, "CESSNA 172"}, {2, "2"}, {5, "1200"}, {7, "CESSNA"}, {19, "CLUB AIRCRAFT"}};
  EXPECT_EQ(slot(3), slot_bytes(expected)) << "record 5 lives in slot 3";
  EXPECT_EQ(bytes("AIRCRAFT.DAT").size(), 5u * store::record_length) << "no slot is added";
  EXPECT_EQ(bytes("RECORD.IDX"), idx_before);
  EXPECT_EQ(bytes("C.IDX"), c_before);
  // After a save the form's fields and the record number are blank.
  EXPECT_EQ(cells(1, 74, 4), blanks(4));
  EXPECT_EQ(cells(4, 14, 20), blanks(20));
  EXPECT_EQ(cells(14, 16, 50), blanks(50));
}

TEST_F(EditLoopTest, EscapeInAFieldWritesNothingAndKeepsTheForm) {
  open(5);
  const auto before = snapshot();
  type("MOONEY\r");
  type("4");
  type("\r");  // Engines "4" then Enter
  type("M20\r");
  type("LYCOMING\r");
  type("\x1B");  // in field 5
  editor::edit_record(ctx, st, es, 5, false);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(cells(4, 14, 20), padded("MOONEY", 20));
  EXPECT_EQ(cells(4, 54, 2), "4 ");
  EXPECT_EQ(cells(4, 70, 5), "M20  ");
  EXPECT_EQ(cells(5, 18, 15), padded("LYCOMING", 15));
  EXPECT_EQ(cells(5, 53, 5), "1200 ");
}

TEST_F(EditLoopTest, EndOfEditWindow) {
  open(5);
  ext(sc::page_down);
  type("\r");
  type("x");        // not a choice: a tone, nothing else
  ext(sc::down);    // nor is an extended key
  fkey(2);          // edit again from field 1
  type("BEECH\r");  // the form keeps this
  ext(sc::page_down);
  type("\r");
  fkey(1);
  editor::edit_record(ctx, st, es, 5, false);

  EXPECT_EQ(fields_at_keys(), (std::vector<int>{1, 20, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 20, 0}));
  EXPECT_EQ(tones_of(100), 2);
  for (const auto& tn : backend.tones) {
    if (tn.first == 100) {
      EXPECT_NEAR(tn.second, 1 / console::ticks_per_second, 1e-9);
    }
  }
  EXPECT_EQ(slot(3).substr(0, 20), padded("BEECH", 20));
}

TEST_F(EditLoopTest, WindowChoicesOnTheFiles) {
  struct Case {
    const char* what;
    int choice;  // function key, or 0 for Esc
    bool written;
  };
  for (const Case& k : {Case{"F1 saves", 1, true}, Case{"Esc cancels", 0, false}}) {
    SCOPED_TRACE(k.what);
    make_data_base({{5, {{1, "CESSNA 172"}}}});
    open(5);
    const auto before = snapshot();
    type("CESSNA 182\r");
    ext(sc::page_down);
    type("\r");
    if (k.choice) {
      fkey(k.choice);
    } else {
      type("\x1B");
    }
    editor::edit_record(ctx, st, es, 5, false);
    EXPECT_EQ(snapshot() != before, k.written);
    EXPECT_EQ(slot(2).substr(0, 20), padded(k.written ? "CESSNA 182" : "CESSNA 172", 20));
    // Either way the record in memory holds what the form showed when field 20 was left.
    EXPECT_EQ(st.record.fields[0], "CESSNA 182");
    EXPECT_EQ(cells(4, 14, 20), padded(k.written ? "" : "CESSNA 182", 20));
  }
}

TEST_F(EditLoopTest, RenameKeepsLetterIndexesInStep) {
  struct Case {
    const char* what;
    std::string name;        // typed into field 1 of record 5
    std::vector<int> c_idx;  // C.IDX afterwards
    std::string new_index;   // the index that lists 5 afterwards
    std::vector<int> new_entries;
  };
  const std::vector<Case> cases = {
      {"another letter", "BEECH BONANZA", {3, 9, 12}, "B.IDX", {2, 5}},
      {"the same letter", "CIRRUS", {4, 9, 5, 12}, "C.IDX", {4, 9, 5, 12}},
      {"a small letter of the same index", "cessna 182", {4, 9, 5, 12}, "C.IDX", {4, 9, 5, 12}},
      {"a digit", "2CV", {3, 9, 12}, "2.IDX", {2, 5}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    make_data_base({{9, {{1, "CESSNA 150"}}},
                    {5, {{1, "CESSNA 172"}}},
                    {12, {{1, "CITATION"}}},
                    {3, {{1, "PIPER CUB"}}}});
    std::filesystem::remove(file("2.IDX"));
    open(5);
    type(k.name + "\r");
    ext(sc::page_down);
    type("\r");
    fkey(1);
    editor::edit_record(ctx, st, es, 5, false);
    EXPECT_EQ(listed("C.IDX"), k.c_idx);
    EXPECT_EQ(listed(k.new_index), k.new_entries);

    // The name lookup finds the record under its new name.
    std::string upper = k.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper[0] >= 'A' && upper[0] <= 'Z') {
      const editor::LookupResult found = editor::find_record(ctx, st, es, upper, 17, 8);
      EXPECT_EQ(found.record_number, 5);
    }
  }
}

TEST_F(EditLoopTest, RenameOfARecordItsLetterDoesNotListStillFilesItOnce) {
  // Record 5 is named PIPER and listed under P, and C.IDX still lists it from an older name.
  make_data_base({{9, {{1, "CESSNA 150"}}}, {5, {{1, "CESSNA 172"}}}, {12, {{1, "CITATION"}}}});
  write_file("P.IDX", index_bytes({2, 5}));
  std::string dat = bytes("AIRCRAFT.DAT");
  dat.replace(2 * store::record_length, 20, padded("PIPER", 20));  // slot 3 is record 5
  write_file("AIRCRAFT.DAT", dat);
  open(5);
  const std::string c_before = bytes("C.IDX");
  type("CUB\r");  // back to C, which already lists 5
  ext(sc::page_down);
  type("\r");
  fkey(1);
  editor::edit_record(ctx, st, es, 5, false);
  EXPECT_EQ(bytes("C.IDX"), c_before) << "no second entry for 5";
  EXPECT_EQ(listed("P.IDX"), (std::vector<int>{1})) << "5 leaves P";
}

// Another copy of the program, an import or a repair changes the files while a record is on the form:
// the save finds what the files hold when F1 comes.
class SaveAfterAnotherCopyTest : public EditorTest {
 protected:
  // Slots 2..6: 2 SKYHAWK, 9 CESSNA 150, 5 CESSNA 172, 12 CITATION, 3 PIPER CUB. 4 is the lowest free.
  void SetUp() override {
    EditorTest::SetUp();
    fresh_data_base();
  }
  void fresh_data_base() {
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    backend.notices_at_pause.clear();
    make_data_base({{2, {{1, "SKYHAWK N1190F"}}},
                    {9, {{1, "CESSNA 150"}}},
                    {5, {{1, "CESSNA 172"}, {2, "1"}}},
                    {12, {{1, "CITATION"}, {2, "2"}}},
                    {3, {{1, "PIPER CUB"}}}});
  }
  // What check finds, for people.
  std::vector<std::string> problems() const {
    std::vector<std::string> out;
    for (const store::Problem& p : store::check_data_base(dir.string() + "/"))
      out.push_back(p.file + ": " + p.what);
    return out;
  }
  // The name of record n as load_record finds it, trailing blanks cut; "" for no record.
  std::string name_of(int n) {
    store::Store other;
    if (!store::load_record(ui::aircraft_directory(ctx), other, n)) return "";
    return ui::trim_blanks(other.record.fields[0], 3);
  }
  // As the form of another copy adds record n.
  void other_adds(int n, const std::string& name) {
    store::Store other;
    other.record.fields[0] = name;
    store::add_record(ui::aircraft_directory(ctx), other, n);
  }
  // As the form of another copy renames record n.
  void other_renames(int n, const std::string& name) {
    store::Store other;
    ASSERT_TRUE(store::load_record(ui::aircraft_directory(ctx), other, n));
    other.record.fields[0] = padded(name, store::field_widths[0]);
    store::ActionFiles files(ui::aircraft_directory(ctx));
    ASSERT_EQ(store::save_edited_record(files, other, n, false).outcome, store::SaveOutcome::in_place);
    files.close();
  }
  // Record 14 shares slot 5 with record 12, as a damaged data base may; repair gives 14, the higher
  // number, a copy of its own.
  void share_slot_of_12_with_14() {
    std::string idx = bytes("RECORD.IDX");
    idx.resize(14 * 2, '\0');
    idx.replace(13 * 2, 2, index_bytes({5}));
    write_file("RECORD.IDX", idx);
    write_file("C.IDX", index_bytes({5, 9, 5, 12, 14}));
  }
  // As the form of another copy deletes record n.
  void other_deletes(int n) {
    store::Store other;
    ASSERT_TRUE(store::load_record(ui::aircraft_directory(ctx), other, n));
    ASSERT_EQ(store::delete_record(ui::aircraft_directory(ctx), other, n), store::DeleteOutcome::deleted);
  }
  // F1 or F2 with the number, the name typed over field 1, and on to the end-of-edit window.
  void edit(int command, int n, const std::string& name) {
    fkey(command);
    type(std::to_string(n) + "\r");
    type(name + "\r");
    ext(sc::page_down);
    type("\r");
  }
  bool window_showing(const console::Screen& s) const {
    return screen_cells(s, 20, 26, 19) == "F1 = SAVE THIS FILE" &&
           screen_cells(s, 22, 26, 21) == "ESC = CANCEL AND EXIT";
  }
  // The texts row 23 showed during pauses that are not the plain border.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const std::string& t : backend.notices_at_pause)
      if (t != repeated_border()) out.push_back(t);
    return out;
  }
  static std::string repeated_border() { return std::string(25, '\xCD'); }
  static std::string on_border(const std::string& notice) {
    const std::size_t left = (25 - notice.size()) / 2;
    std::string out = repeated_border();
    return out.replace(left, notice.size(), notice);
  }
};

TEST_F(SaveAfterAnotherCopyTest, SavesWhereTheFilesHoldTheRecordNowAndLosesNone) {
  struct Case {
    const char* what;
    int command;  // 1 get, 2 add
    int number;
    std::function<void()> meanwhile;
    std::string notice;               // "" for none
    int saved_as;                     // the number the typed record is found under afterwards
    std::map<int, std::string> kept;  // records the other copy left, by number, as they must stay
  };
  const std::vector<Case> cases = {
      {"an add whose number another copy took",
       2,
       7,
       [this] { other_adds(7, "MOONEY M20"); },
       " Saved as record 4 ",
       4,
       {{7, "MOONEY M20"}, {2, "SKYHAWK N1190F"}}},
      {"a record another copy deleted",
       1,
       5,
       [this] { other_deletes(5); },
       " Was deleted: saved anew ",
       5,
       {{9, "CESSNA 150"}, {12, "CITATION"}}},
      {"a record deleted and its number given to another",
       1,
       5,
       [this] {
         other_deletes(5);
         other_adds(5, "BEECH BARON");
       },
       " Saved as record 4 ",
       4,
       {{5, "BEECH BARON"}, {9, "CESSNA 150"}}},
      {"a record another copy renamed to another letter",
       1,
       5,
       [this] {
         std::string dat = bytes("AIRCRAFT.DAT");
         dat.replace(3 * store::record_length, 20, padded("MOONEY M20", 20));  // slot 4 is record 5
         write_file("AIRCRAFT.DAT", dat);
         write_file("C.IDX", index_bytes({3, 9, 12}));
         write_file("M.IDX", index_bytes({2, 5}));
       },
       "",
       5,
       {{9, "CESSNA 150"}, {12, "CITATION"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fresh_data_base();
    edit(k.command, k.number, "BARON 58");
    meanwhile(k.meanwhile);
    fkey(1);
    type("\x1B");
    editor::work_with_records(ctx, st, es);

    EXPECT_EQ(problems(), std::vector<std::string>{}) << dump();
    EXPECT_EQ(name_of(k.saved_as), "BARON 58");
    for (const auto& [n, name] : k.kept) EXPECT_EQ(name_of(n), name) << n;
    const std::vector<std::string> expected_notices =
        k.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{on_border(k.notice)};
    EXPECT_EQ(notices(), expected_notices);
    EXPECT_EQ(cells(4, 14, 20), blanks(20)) << "the form is blank after the save";
  }
}

// An update rewrites a record in its own slot, as another copy's save does, so the form's F1 after it
// follows the same rule: the record on the form is saved over it in place, what the form shows
// winning over what the update wrote, and the number moves out of the letter index of the name the
// update gave it.
TEST_F(SaveAfterAnotherCopyTest, SavesOverARecordThatAnUpdateReplacedMeanwhile) {
  edit(1, 5, "BARON 58");
  meanwhile([&] {
    std::vector<store::NumberedRecord> update(1);
    update[0].number = 5;
    update[0].record.fields[0] = "MOONEY M20";
    update[0].record.fields[1] = "2";
    update[0].given = store::FieldSet().set(0).set(1);
    const store::BatchResult r =
        store::add_records(ui::aircraft_directory(ctx), update, store::InUse::replace);
    ASSERT_EQ(r.count(store::Change::replaced), 1);
    ASSERT_EQ(name_of(5), "MOONEY M20");
    ASSERT_EQ(listed("M.IDX"), (std::vector<int>{2, 5}));
  });
  fkey(1);
  type("\x1B");
  editor::work_with_records(ctx, st, es);

  EXPECT_EQ(problems(), std::vector<std::string>{});
  EXPECT_EQ(name_of(5), "BARON 58");
  store::Store saved;
  ASSERT_TRUE(store::load_record(ui::aircraft_directory(ctx), saved, 5));
  EXPECT_EQ(saved.record.fields[1], "1 ") << "the engines the form showed";
  EXPECT_EQ(entries("RECORD.IDX").at(4), 4) << "in the slot it had";
  EXPECT_EQ(bytes("AIRCRAFT.DAT").size(), 6u * store::record_length) << "no slot added";
  EXPECT_EQ(listed("M.IDX"), std::vector<int>{1});
  EXPECT_EQ(listed("B.IDX"), (std::vector<int>{2, 5}));
  EXPECT_EQ(listed("C.IDX"), (std::vector<int>{3, 9, 12}));
  EXPECT_EQ(notices(), std::vector<std::string>{});
}

TEST_F(SaveAfterAnotherCopyTest, FollowsTheSlotRepairGaveTheRecord) {
  // Repair gives 14 its copy while 14 is on the form.
  share_slot_of_12_with_14();
  edit(1, 14, "LEARJET 35");
  meanwhile([&] { store::repair_data_base(dir.string() + "/"); });
  fkey(1);
  type("\x1B");
  editor::work_with_records(ctx, st, es);

  EXPECT_EQ(problems(), std::vector<std::string>{});
  EXPECT_EQ(name_of(14), "LEARJET 35");
  EXPECT_EQ(name_of(12), "CITATION") << "the record that kept the slot is untouched";
  EXPECT_EQ(entries("RECORD.IDX").at(13), 7) << "14 lives in the slot repair gave it";
  EXPECT_EQ(bytes("AIRCRAFT.DAT").size(), 7u * store::record_length) << "no slot added";
  EXPECT_EQ(listed("L.IDX"), (std::vector<int>{2, 14}));
  EXPECT_EQ(listed("C.IDX"), (std::vector<int>{4, 9, 5, 12}));
  EXPECT_EQ(notices(), std::vector<std::string>{});
}

// The delete, too, finds what the files hold when Y comes.
using DeleteAfterAnotherCopyTest = SaveAfterAnotherCopyTest;

TEST_F(DeleteAfterAnotherCopyTest, DeletesOnlyTheRecordShownAndUnlistsItsNameOfNow) {
  struct Case {
    const char* what;
    int number;
    std::function<void()> before_fetch;  // the data base when the record is fetched; null: as made
    std::function<void()> meanwhile;
    std::string notice;               // "" when the record is deleted, else nothing is written
    std::map<int, std::string> kept;  // records that must stay, by number
  };
  const std::vector<Case> cases = {
      {"a record another copy renamed to another letter",
       5,
       nullptr,
       [this] { other_renames(5, "MOONEY M20"); },
       "",
       {{9, "CESSNA 150"}, {12, "CITATION"}}},
      {"a record deleted and its number given to another",
       5,
       nullptr,
       [this] {
         other_deletes(5);
         other_adds(5, "BEECH BARON");
       },
       " Changed: not deleted ",
       {{5, "BEECH BARON"}, {9, "CESSNA 150"}, {12, "CITATION"}}},
      {"a record another copy deleted",
       5,
       nullptr,
       [this] { other_deletes(5); },
       " Was deleted meanwhile ",
       {{9, "CESSNA 150"}, {12, "CITATION"}}},
      {"a record repair gave a slot of its own",
       14,
       [this] { share_slot_of_12_with_14(); },
       [this] { store::repair_data_base(dir.string() + "/"); },
       "",
       {{12, "CITATION"}, {9, "CESSNA 150"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fresh_data_base();
    if (k.before_fetch) k.before_fetch();
    std::map<std::string, std::string> after_other;
    fkey(3);
    type(std::to_string(k.number) + "\r");
    meanwhile([&] {
      k.meanwhile();
      after_other = snapshot();
    });
    type("Y");
    type("\x1B");
    editor::work_with_records(ctx, st, es);

    EXPECT_EQ(problems(), std::vector<std::string>{}) << dump();
    for (const auto& [n, name] : k.kept) EXPECT_EQ(name_of(n), name) << n;
    if (k.notice.empty()) {
      EXPECT_EQ(name_of(k.number), "");
      EXPECT_EQ(notices(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(snapshot(), after_other) << "nothing written";
      EXPECT_EQ(notices(), std::vector<std::string>{on_border(k.notice)});
    }
    EXPECT_EQ(cells(4, 14, 20), blanks(20)) << "the form is blank after the question";
  }
}

TEST_F(SaveAfterAnotherCopyTest, AJournalLeftRefusesTheSaveAndKeepsTheRecordOnTheForm) {
  const std::string journal(store::import_journal_name);
  struct Case {
    const char* what;
    int command;
    int number;
  };
  for (const Case& k : {Case{"a save", 1, 5}, Case{"an add", 2, 7}}) {
    SCOPED_TRACE(k.what);
    fresh_data_base();
    std::map<std::string, std::string> at_refusal, after_refusal;
    edit(k.command, k.number, "BARON 58");
    meanwhile([&] {
      write_file(journal, "an import cut off");
      at_refusal = snapshot();
    });
    fkey(1);  // refused
    const int after = scripted;
    meanwhile([&] {
      after_refusal = snapshot();
      std::filesystem::remove(file(journal));  // as repair finishes the import
    });
    fkey(1);  // saved now
    type("\x1B");
    editor::work_with_records(ctx, st, es);

    EXPECT_EQ(after_refusal, at_refusal) << "nothing written";
    EXPECT_EQ(notices(), std::vector<std::string>{on_border(" Run REPAIR first ")});
    const console::Screen& s = backend.screen_at.at(static_cast<std::size_t>(after));
    EXPECT_TRUE(window_showing(s)) << "the end-of-edit window stays";
    EXPECT_EQ(screen_cells(s, 4, 14, 20), padded("BARON 58", 20)) << "the record stays on the form";
    EXPECT_EQ(name_of(k.number), "BARON 58") << "saved once the journal is gone";
    EXPECT_EQ(problems(), std::vector<std::string>{});
  }
}

TEST_F(SaveAfterAnotherCopyTest, AnAddWithNoNumberLeftStaysInTheWindow) {
  // Every number but 7 holds a record; another copy then adds 7.
  std::vector<Rec> all;
  for (int n = store::first_record_number; n <= store::last_record_number; ++n)
    if (n != 7) all.push_back({n, {{1, "SPARE " + std::to_string(n)}}});
  make_data_base(all);
  std::map<std::string, std::string> after_other;
  edit(2, 7, "BARON 58");
  meanwhile([&] {
    other_adds(7, "MOONEY M20");
    after_other = snapshot();
  });
  fkey(1);
  const int after = scripted;
  type("\x1B");  // given up
  type("\x1B");
  editor::work_with_records(ctx, st, es);

  EXPECT_EQ(notices(), std::vector<std::string>{on_border(" No free record number ")});
  EXPECT_TRUE(window_showing(backend.screen_at.at(static_cast<std::size_t>(after))));
  EXPECT_EQ(snapshot(), after_other) << "nothing written";
  EXPECT_EQ(name_of(7), "MOONEY M20");
}

}  // namespace
}  // namespace editor_test
