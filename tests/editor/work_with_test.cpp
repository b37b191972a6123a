// The work-with loop: get, add and delete with their file changes, the help, the record prompt and
// the match list, and a disk error in the middle of a command.
#include <gtest/gtest.h>

#include "editor/fixture.h"
#include "store/import_journal.h"

namespace editor_test {
namespace {

namespace sc = console::scan;
const std::string dline(1, '\xCD');

// Each test queues its whole key script first with type, fkey and ext, then calls run(), which
// plays it against the real files. Reading `scripted` just before a key is queued gives that key's
// index, so at_key() later returns the screen as it stood when the loop asked for that key.
// cells() without a screen looks at the final state instead.
class WorkWithTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Slots 2..6; C.IDX lists 9, 5, 12 (entry 1 = 4).
    make_data_base({
        {2, {{1, "SKYHAWK N1190F"}, {2, "1"}}},
        {9, {{1, "CESSNA 150"}, {2, "1"}, {19, "TRAINER"}}},
        {5, {{1, "CESSNA 172"}, {2, "1"}, {13, "4"}, {19, "CLUB AIRCRAFT"}, {20, "ANNUAL DUE"}}},
        {12, {{1, "CITATION"}, {2, "2"}}},
        {3, {{1, "PIPER CUB"}, {2, "1"}}},
    });
  }
  // Returns only when the script leads out of the loop, so a script needs an Esc at the command
  // level as its last key, unless it is meant to end in an exception.
  void run() { editor::work_with_records(ctx, st, es); }
  // The screen when the key with that index (from `scripted`) came.
  const console::Screen& at_key(int index) const {
    // at() throws on an index no key was read for, so a script that ends too early fails the test
    // instead of reading past the container.
    return backend.screen_at.at(static_cast<std::size_t>(index));
  }
  // n counts from 1, as the entries do. Entry 1 holds the number of slots in AIRCRAFT.DAT and
  // entry n the slot of record n, with 0 for no record. In the fixture record 5 lies in slot 4, so
  // entry 5 is 4.
  int record_index_entry(int n) const { return entries("RECORD.IDX").at(static_cast<std::size_t>(n - 1)); }
  // Slots count from 1 as well: slot 4 starts at byte 3 * record_length. A slot number beyond the
  // end of the file makes substr throw, and a slot cut short comes back shorter than
  // record_length.
  std::string slot(int s) const {
    return bytes("AIRCRAFT.DAT")
        .substr(static_cast<std::size_t>((s - 1) * store::record_length), store::record_length);
  }
  // Leaves the edit loop of the record on the form through the end-of-edit window with a save.
  void save_from_field() {
    // These keys are only queued; the save happens when run() reaches them. The Enter that ends
    // the field being typed must already be in the script.
    ext(sc::page_down);
    type("\r");
    fkey(1);
  }
};

TEST_F(WorkWithTest, StartsWithTheFormAndLeavesOnEscape) {
  type("\x1B");
  run();
  const console::Screen& s = at_key(0);
  EXPECT_EQ(screen_cells(s, 1, 30, 12), " WORK WITH  ");
  EXPECT_EQ(screen_cells(s, 1, 74, 5), blanks(5));
  EXPECT_EQ(screen_cells(s, 19, 25, 1), "\x10");
  // In a text attribute 0x80 is the blink bit, 0x10 is background 1 and 0x0F is foreground 15, the
  // same pair of colours checked on the console below.
  EXPECT_EQ(s.at(19, 25).attr, 0x9F) << "the pointer blinks";
  EXPECT_EQ(screen_cells(s, 23, 65, 10), " ? = HELP ");
  EXPECT_EQ(con.foreground, 15);
  EXPECT_EQ(con.background, 1);
}

TEST_F(WorkWithTest, HelpCaptionGoesAwayOnAnyKeyAndHelpBringsItBack) {
  type("x");  // not a command: a tone
  type("?");
  // The `x` is key 0 and the `?` key 1, so this is 2: the key that closes the help. The menu it
  // uncovers is seen at key 3, which is also the key that opens the help again with `/`.
  const int any_key = scripted;
  type(" ");
  const int after_question = scripted;
  type("/");
  const int any_key2 = scripted;
  type(" ");
  const int after_slash = scripted;
  type("\x1B");
  run();
  // One tone in the whole script: `x` earns it, while the blanks that close the help are swallowed
  // there and do not reach the command loop as invalid keys.
  EXPECT_EQ(tones_of(100), 1);
  EXPECT_EQ(screen_cells(at_key(1), 23, 65, 10), std::string(10, '\xCD'))
      << "stays away after an invalid key";
  for (int k : {any_key, any_key2}) {
    SCOPED_TRACE(k);
    const console::Screen& s = at_key(k);
    EXPECT_EQ(screen_cells(s, 1, 30, 11), " HELP WITH ");
    EXPECT_EQ(screen_cells(s, 19, 5, 70),
              " Selection F1 allows you to PULL and VIEW an existing AIRCRAFT record.");
    EXPECT_EQ(screen_cells(s, 22, 5, 73),
              " Either option will enter the REVIEW/EDIT module for amending a record.  ");
    EXPECT_EQ(screen_cells(s, 23, 65, 9), " Any Key ");
  }
  for (int k : {after_question, after_slash}) {
    SCOPED_TRACE(k);
    const console::Screen& s = at_key(k);
    EXPECT_EQ(screen_cells(s, 1, 30, 11), " WORK WITH ");
    EXPECT_EQ(screen_cells(s, 19, 28, 24), "F1 = GET AIRCRAFT RECORD");
    EXPECT_EQ(screen_cells(s, 23, 65, 10), " ? = HELP ");
  }
}

TEST_F(WorkWithTest, GetGivenUpOnTheEmptyPrompt) {
  fkey(1);
  const int prompt = scripted;
  type("\r");
  const int after = scripted;
  type("\x1B");
  run();
  EXPECT_EQ(screen_cells(at_key(prompt), 1, 30, 10), "    GET   ");
  EXPECT_EQ(screen_cells(at_key(prompt), 20, 12, 48), "Enter AIRCRAFT NAME or NUMBER and/or press [RET]");
  const console::Screen& s = at_key(after);
  EXPECT_EQ(screen_cells(s, 1, 30, 12), " WORK WITH  ");
  EXPECT_EQ(screen_cells(s, 1, 74, 5), blanks(5));
  EXPECT_EQ(screen_cells(s, 20, 28, 24), "F2 = ADD AIRCRAFT RECORD");
}

// `cessna 17` fits only CESSNA 172, case ignored, so the record opens without a match list, just
// as the number does.
TEST_F(WorkWithTest, GetByNumberAndByNameOpensTheRecord) {
  for (const std::string answer : {"5", "cessna 17"}) {
    SCOPED_TRACE(answer);
    // The second round plays a new script on the same fixture. Screens and key count must be reset
    // together, or the indexes taken from `scripted` would point at screens of the first round.
    backend.screen_at.clear();
    scripted = 0;
    fkey(1);
    type(answer + "\r");
    const int editing = scripted;
    type("\x1B");  // leave the edit at field 1
    type("\x1B");
    run();
    const console::Screen& s = at_key(editing);
    EXPECT_EQ(screen_cells(s, 1, 74, 4), "   5");
    EXPECT_EQ(screen_cells(s, 4, 14, 20), padded("CESSNA 172", 20));
    EXPECT_EQ(screen_cells(s, 14, 16, 50), padded("CLUB AIRCRAFT", 50));
    EXPECT_EQ(screen_cells(s, 1, 30, 12), "    EDIT    ");
    // The number outlives both the cancelled edit and the loop. After a number that finds nothing
    // it is 0.
    EXPECT_EQ(es.record_number, 5);
  }
}

TEST_F(WorkWithTest, NumberWithoutARecordAsksAgain) {
  fkey(1);
  type("7\r");
  const int again = scripted;
  type("\r");
  type("\x1B");
  run();
  // The notice has had its moment; the border is whole again and the prompt is back.
  const console::Screen& s = at_key(again);
  EXPECT_EQ(screen_cells(s, 23, 29, 25), std::string(25, '\xCD'));
  EXPECT_EQ(screen_cells(s, 20, 12, 48), "Enter AIRCRAFT NAME or NUMBER and/or press [RET]");
  EXPECT_EQ(screen_cells(s, 20, 65, 12), padded("\x10", 12)) << "a fresh answer";
  EXPECT_EQ(es.record_number, 0);
}

// Two names begin with CESSNA, so the list opens, in the order of C.IDX (9 before 5) and not by
// number. It needs the rows from 17 down, which pushes the prompt from row 20 to row 25.
TEST_F(WorkWithTest, MatchListMovesThePromptAndIsRepairedAfterwards) {
  fkey(1);
  type("CESSNA\r");
  const int pick = scripted;
  type("9\r");
  const int editing = scripted;
  type("\x1B");
  type("\x1B");
  run();
  const console::Screen& list = at_key(pick);
  EXPECT_EQ(screen_cells(list, 17, 1, 8), "RECORD #");
  EXPECT_EQ(screen_cells(list, 18, 2, 4), "   9");
  EXPECT_EQ(screen_cells(list, 20, 2, 4), "   5");
  EXPECT_EQ(screen_cells(list, 25, 12, 48), "Enter AIRCRAFT NAME or NUMBER and/or press [RET]");

  const console::Screen& s = at_key(editing);
  EXPECT_EQ(screen_cells(s, 4, 14, 20), padded("CESSNA 150", 20));
  // The list was drawn over the gap between the two boxes and over the lower box. Row 16 must
  // again be the bottom edge of the form, row 17 empty, and the corners of the lower box back at
  // rows 18 and 23.
  EXPECT_EQ(screen_cells(s, 16, 1, 79), "\xC8" + std::string(77, '\xCD') + "\xBC");
  EXPECT_EQ(screen_cells(s, 17, 1, 80), blanks(80));
  EXPECT_EQ(screen_cells(s, 18, 1, 1), "\xC9");
  EXPECT_EQ(screen_cells(s, 23, 79, 1), "\xBC");
  EXPECT_EQ(screen_cells(s, 24, 1, 80), blanks(80));
  EXPECT_EQ(screen_cells(s, 25, 12, 64), blanks(64)) << "the prompt left row 25";
  EXPECT_FALSE(es.match_list_showing);
}

TEST_F(WorkWithTest, DeleteChangesBothIndexes) {
  const std::string dat = bytes("AIRCRAFT.DAT");
  const std::vector<int> idx = entries("RECORD.IDX");
  fkey(3);
  type("5\r");
  const int question = scripted;
  type("Y");
  const int after = scripted;
  type("\x1B");
  run();
  const console::Screen& q = at_key(question);
  EXPECT_EQ(screen_cells(q, 1, 30, 10), "   DELETE ");
  EXPECT_EQ(screen_cells(q, 20, 22, 30), "Delete this AIRCRAFT (Y/N) ? \xDB");
  EXPECT_EQ(screen_cells(q, 4, 14, 20), padded("CESSNA 172", 20));

  EXPECT_EQ(listed("C.IDX"), (std::vector<int>{3, 9, 12})) << "12 moved into the place of 5";
  std::vector<int> expected_idx = idx;
  // Index 4 of the vector is entry 5, since entries count from 1. Zero there is what makes
  // load_record report no record, although the bytes of slot 4 are still in the data file.
  expected_idx[4] = 0;
  EXPECT_EQ(entries("RECORD.IDX"), expected_idx) << "only entry 5 changes; the slot count stays";
  EXPECT_EQ(bytes("AIRCRAFT.DAT"), dat) << "the data file never shrinks nor changes on a delete";
  EXPECT_FALSE(store::load_record(ui::aircraft_directory(ctx), st, 5));

  const console::Screen& s = at_key(after);
  EXPECT_EQ(screen_cells(s, 4, 14, 20), blanks(20));
  EXPECT_EQ(screen_cells(s, 19, 28, 24), "F1 = GET AIRCRAFT RECORD");
}

// The one bell belongs to `q`. Esc at the question and Enter at the empty prompt both give up
// silently.
TEST_F(WorkWithTest, DeleteAnsweredNoWritesNothing) {
  const auto before = snapshot();
  fkey(3);
  type("5\r");
  type("q");  // neither: a beep and the question again
  type("n");
  fkey(3);
  type("12\r");
  type("\x1B");  // Esc answers no as well
  fkey(3);
  type("\r");  // no record chosen
  type("\x1B");
  run();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(backend.bells, 1);
  EXPECT_EQ(cells(4, 14, 20), blanks(20)) << "the form is blank whatever the answer";
}

TEST_F(WorkWithTest, DeleteIsRefusedWhileAnImportJournalIsLeft) {
  write_file(std::string(store::import_journal_name), "an import cut off");
  // Taken once the journal exists, so the comparison shows only what the delete command itself
  // does to the files.
  const auto before = snapshot();
  fkey(3);
  type("5\r");
  type("Y");
  type("\x1B");
  run();
  EXPECT_EQ(snapshot(), before);
  // The text is filled up with border characters to 25 cells (3 + 18 + 4), so the notice sits in
  // the bottom border without leaving a gap.
  EXPECT_EQ(backend.notices_at_pause,
            std::vector<std::string>{std::string(3, '\xCD') + " Run REPAIR first " + std::string(4, '\xCD')});
}

// Calls the store directly, without the loop. The first number of a letter index is one more than
// the count of listed records. A delete puts the last listed number into the gap and lowers the
// count but does not shorten the file: {4, 9, 5, 12} becomes {3, 9, 12, 12}, the final 12 being a
// leftover. When the count runs past the end, the real length is used: {9, 9, 5} has three
// entries, so the new count is 2.
TEST_F(WorkWithTest, DeleteIndexChanges) {
  struct Case {
    const char* what;
    std::vector<int> before;  // C.IDX as on the disk
    std::vector<int> after;
  };
  const std::vector<Case> cases = {
      {"a number in the middle", {4, 9, 5, 12}, {3, 9, 12, 12}},
      {"the last listed number", {4, 9, 12, 5}, {3, 9, 12, 5}},
      {"the only number", {2, 5}, {1, 5}},
      {"not listed: the list stays", {3, 9, 12}, {3, 9, 12}},
      {"a negative count: nothing is touched", {-3, 5, 9}, {-3, 5, 9}},
      {"a count past the end of the file", {9, 9, 5}, {2, 9, 5}},
      {"a count past the end, number in the middle", {9, 5, 9}, {2, 9, 9}},
      {"an empty file", {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    write_file("C.IDX", index_bytes(k.before));
    // Every case needs entry 5 back at slot 4, because the case before set it to 0. The slot
    // itself survives a delete, so the record can be loaded again. Entry 5 is cleared even where
    // the letter index is left as it was.
    write_file("RECORD.IDX", index_bytes({6, 2, 6, 0, 4}));
    store::Store shown;
    ASSERT_TRUE(store::load_record(ui::aircraft_directory(ctx), shown, 5));
    EXPECT_EQ(store::delete_record(ui::aircraft_directory(ctx), shown, 5), store::DeleteOutcome::deleted);
    EXPECT_EQ(entries("C.IDX"), k.after);
    EXPECT_EQ(entries("RECORD.IDX"), (std::vector<int>{6, 2, 6, 0, 0}));
  }
}

TEST_F(WorkWithTest, AddUnderAFreeNumberAfterACancelledEdit) {
  fkey(1);
  type("5\r");
  type("\x1B");  // cancel the edit of 5 at field 1
  fkey(2);
  type("7\r");
  const int first_field = scripted;
  type("Piper Archer\r");
  save_from_field();
  type("\x1B");
  run();

  // Fields 1..12 start blank; 13..20 keep what the form showed for record 5.
  const console::Screen& s = at_key(first_field);
  EXPECT_EQ(screen_cells(s, 1, 74, 4), "   7");
  EXPECT_EQ(screen_cells(s, 1, 30, 12), "    EDIT    ");
  EXPECT_EQ(screen_cells(s, 4, 14, 20), blanks(20));
  EXPECT_EQ(screen_cells(s, 4, 54, 2), blanks(2));
  EXPECT_EQ(screen_cells(s, 11, 17, 3), "4  ");
  EXPECT_EQ(screen_cells(s, 14, 16, 50), padded("CLUB AIRCRAFT", 50));

  // The slot count went from 6 to 7, and the new record took slot 7. That its record number is 7
  // too is chance.
  EXPECT_EQ(record_index_entry(1), 7) << "one new slot";
  EXPECT_EQ(record_index_entry(7), 7);
  EXPECT_EQ(slot(7), slot_bytes({{1, "PIPER ARCHER"}, {13, "4"}, {19, "CLUB AIRCRAFT"}, {20, "ANNUAL DUE"}}));
  // Record 3, PIPER CUB, was listed already; 7 is appended behind it and the count rises from 2 to
  // 3.
  EXPECT_EQ(listed("P.IDX"), (std::vector<int>{3, 3, 7}));
  EXPECT_EQ(cells(1, 74, 4), blanks(4));
  EXPECT_EQ(cells(14, 16, 50), blanks(50));
}

// Record 5 keeps slot 4, and the new name still begins with C, so neither index has a reason to
// change and the data file stays at six slots.
TEST_F(WorkWithTest, AddUnderAUsedNumberRewritesItsSlot) {
  const std::string idx = bytes("RECORD.IDX");
  const std::string c_idx = bytes("C.IDX");
  fkey(2);
  type("5\r");
  const int first_field = scripted;
  type("CESSNA 172RG\r");
  save_from_field();
  type("\x1B");
  run();
  EXPECT_EQ(screen_cells(at_key(first_field), 4, 14, 20), padded("CESSNA 172", 20)) << "opened as F1 would";
  EXPECT_EQ(bytes("RECORD.IDX"), idx);
  EXPECT_EQ(bytes("C.IDX"), c_idx);
  EXPECT_EQ(bytes("AIRCRAFT.DAT").size(), 6u * store::record_length);
  EXPECT_EQ(slot(4).substr(0, 20), padded("CESSNA 172RG", 20));
}

TEST_F(WorkWithTest, CancelledAddLeavesNoTraceOnALaterSave) {
  const std::string idx = bytes("RECORD.IDX");
  fkey(2);
  type("8\r");
  type("\x1B");  // cancel the new record at field 1
  // The keys above are only queued at this point, so this is still C.IDX as the fixture wrote it,
  // before the cancelled add has run.
  const std::string c_idx = bytes("C.IDX");
  fkey(1);
  type("12\r");
  type("CITATION II\r");
  save_from_field();
  type("\x1B");
  run();
  EXPECT_EQ(bytes("RECORD.IDX"), idx);
  EXPECT_EQ(bytes("C.IDX"), c_idx) << "no second letter-index entry";
  EXPECT_EQ(bytes("AIRCRAFT.DAT").size(), 6u * store::record_length);
  // Record 12 lies in slot 5. Name and engine field are 20 and 2 bytes wide, so the `2 ` shows
  // that the field not edited was written back unchanged.
  EXPECT_EQ(slot(5).substr(0, 22), padded("CITATION II", 20) + "2 ") << "rewritten in place";
}

TEST_F(WorkWithTest, AddNumbersOutsideTheRange) {
  struct Case {
    std::string answer;
    int bells;
  };
  // Number 1 cannot be a record, since entry 1 of RECORD.IDX holds the slot count; it gets a bell,
  // also when typed as 0001. Zero counts as no answer and leaves silently.
  for (const Case& k : {Case{"1", 1}, Case{"0", 0}, Case{"", 0}, Case{"0001", 1}}) {
    SCOPED_TRACE(k.answer);
    backend.bells = 0;
    const auto before = snapshot();
    fkey(2);
    type(k.answer + "\r");
    // Here the key count and the screens run on from case to case, so the index stays valid
    // without a reset.
    const int after = scripted;
    type("\x1B");
    run();
    EXPECT_EQ(backend.bells, k.bells);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(screen_cells(at_key(after), 19, 28, 24), "F1 = GET AIRCRAFT RECORD");
  }
}

TEST_F(WorkWithTest, DiskErrorDuringACommandKeepsTheScreenGoing) {
  std::vector<int> reactions;
  ctx.disk_error_reaction = [&](const console::Error& e) {
    // Clearing the screen stands for a reaction that draws over everything. The checks at the end
    // then hold only if the loop paints form, caption and menu anew before it asks for the next
    // key.
    reactions.push_back(e.number);
    console::clear_screen(con);
  };
  ctx.params.aircraft_path = (dir / "GONE").string() + "/";
  fkey(1);
  type("2\r");
  const int after = scripted;
  type("\x1B");
  run();
  EXPECT_EQ(reactions, (std::vector<int>{76}));
  const console::Screen& s = at_key(after);
  EXPECT_EQ(screen_cells(s, 1, 2, 16), "AIRCRAFT FILES  ");
  EXPECT_EQ(screen_cells(s, 1, 30, 12), " WORK WITH  ");
  EXPECT_EQ(screen_cells(s, 19, 28, 24), "F1 = GET AIRCRAFT RECORD");
}

TEST_F(WorkWithTest, ErrorsWithoutAReactionGoOn) {
  ctx.params.aircraft_path = (dir / "GONE").string() + "/";
  fkey(1);
  type("2\r");
  // The script has no closing Esc because the exception ends the loop. A catch block is used
  // instead of EXPECT_THROW so that the error number can be checked.
  try {
    run();
    ADD_FAILURE() << "the error was swallowed";
  } catch (const console::Error& e) {
    EXPECT_EQ(e.number, 76);
  }
}

// The baseline is taken before any command runs, so descriptors the test process holds anyway do
// not count as leaks.
TEST_F(WorkWithTest, NoFileStaysOpenBetweenTwoKeysNorAfterAnError) {
  const int before = open_descriptors();
  fkey(1);
  type("CESSNA\r");  // two matches: the list, and the prompt again
  type("5\r");
  type("BARON 58\r");  // a rename to another letter
  save_from_field();
  fkey(2);
  type("8\r");
  type("MOONEY\r");
  save_from_field();
  fkey(3);
  type("9\r");
  type("Y");
  type("\x1B");
  run();
  EXPECT_EQ(listed("B.IDX"), (std::vector<int>{2, 5}));
  // Record 5 left C.IDX through its rename and 9 through the delete, which leaves 12 alone with a
  // count of 2.
  EXPECT_EQ(listed("C.IDX"), (std::vector<int>{2, 12}));
  EXPECT_EQ(listed("M.IDX"), (std::vector<int>{2, 8}));
  // One descriptor count per key read. Without this check the loop below would also pass on an
  // empty list.
  ASSERT_EQ(static_cast<int>(backend.descriptors_at.size()), scripted);
  for (std::size_t k = 0; k < backend.descriptors_at.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(backend.descriptors_at[k], before);
  }

  // A save that fails after its slot and the old letter's index were written: Q.IDX leads into a
  // directory that does not exist. The disk reaction, which waits for keys, runs with every file closed.
  std::filesystem::remove(file("Q.IDX"));
  std::filesystem::create_symlink(dir / "GONE" / "Q.IDX", file("Q.IDX"));
  std::vector<int> reactions, descriptors_at_reaction;
  ctx.disk_error_reaction = [&](const console::Error& e) {
    reactions.push_back(e.number);
    descriptors_at_reaction.push_back(open_descriptors());
  };
  fkey(1);
  type("12\r");
  type("QUAIL\r");
  save_from_field();
  type("\x1B");
  run();
  EXPECT_EQ(reactions, (std::vector<int>{console::err::path_not_found}));
  EXPECT_EQ(descriptors_at_reaction, (std::vector<int>{before}));
  // The slot of record 12 is written before the letter indexes and is not rolled back, so the new
  // name stays although the save failed.
  EXPECT_EQ(slot(5).substr(0, 5), "QUAIL");
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace editor_test
