// Lookup by number and by the start of the name: results, the match list on the screen, the pause and
// stop, and damaged index files.
#include <functional>
#include <map>

#include "editor/editor.h"
#include "store/store.h"
#include "store/store_fixture.h"

namespace editor_test {
namespace {

using namespace store_test;

// Keys that arrive at a given keyboard poll (counted from 1), and the notices row 25 showed while the
// program paused.
class ScanBackend : public console::HeadlessBackend {
 public:
  // Goes up with each zero-timeout wait and runs on across lookups, so a test that scripts a
  // second lookup by poll number sets it back to 0 first.
  int polls = 0;
  std::map<int, std::vector<console::RawKey>> keys_at_poll;
  std::map<int, std::function<void()>> run_at_poll;      // what another copy does meanwhile
  std::vector<std::pair<std::string, uint8_t>> notices;  // text of columns 34..45 and its attribute

  bool wait_input(std::deque<console::RawKey>& queue, double timeout_seconds) override {
    // Only a wait with no timeout counts as a poll; a wait with a timeout goes straight to the
    // base class and leaves the numbering alone.
    if (timeout_seconds == 0) {
      auto it = keys_at_poll.find(++polls);
      if (it != keys_at_poll.end()) queue.insert(queue.end(), it->second.begin(), it->second.end());
      // Runs after this poll's keys are queued and before control returns to the lookup, so a file
      // change made here is on disk before the lookup's next read.
      if (auto run = run_at_poll.find(polls); run != run_at_poll.end()) run->second();
    }
    return HeadlessBackend::wait_input(queue, timeout_seconds);
  }
  // The text is sampled at every present, because a notice is blanked again before the lookup
  // returns and the final screen can't show it. A notice that stays up over several presents is
  // recorded several times.
  void present(const console::Screen& s) override {
    std::string text;
    for (int col = 34; col < 46; ++col) text += static_cast<char>(s.at(25, col).ch);
    if (text != std::string(12, ' ')) notices.emplace_back(text, s.at(25, 34).attr);
    HeadlessBackend::present(s);
  }
};

// Indexes count from 0 while field numbers count from 1, so the notes in f[18] are field 19. The
// other fields stay empty.
std::vector<std::string> rec(const std::string& name, const std::string& engines, const std::string& notes) {
  std::vector<std::string> f(20);
  f[0] = name;
  f[1] = engines;
  f[18] = notes;
  return f;
}

// Cuts as well as fills: a string longer than n loses its end.
std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// The first row of a match: number in columns 2..5, name from 8, engines from 29.
std::string match_row(const std::string& number, const std::string& name, const std::string& engines) {
  // The number must come already right-aligned in four characters, as in "   9". One blank, those
  // four and two more blanks make 7 columns, so the name fills 8..27 and the engines start at 29.
  return pad(" " + number + "  " + pad(name, 20) + " " + pad(engines, 2), 80);
}

class LookupTest : public StoreTest {
 protected:
  LookupTest() {
    hc.con.backend = &backend;
    ctx.params.foreground = 14;
    ctx.params.background = 1;
    write_new_data_base();
  }
  editor::LookupResult find(std::string_view answer) {
    return editor::find_record(ctx, st, es, answer, 17, 8);
  }
  bool showed_no_matches() const {
    for (const auto& [text, attr] : backend.notices)
      if (text == " NO MATCHES ") return attr == (1 * 16 + 14 + 128);
    return false;
  }
  // CITATION is stored first, so it heads the C index and every scan for CESSNA meets a
  // non-matching entry before its first match. The count can be 5 at most, the length of the
  // arrays.
  void put_cessnas(int count) {
    const char* names[] = {"CESSNA 150", "CESSNA 310", "CESSNA 421", "CESSNA 172", "CESSNA 182"};
    // Deliberately not ascending: a list that shows 9, 4, 12 follows the order of the index, not
    // the record numbers.
    int numbers[] = {9, 4, 12, 30, 31};
    put_record(11, rec("CITATION", "2", "JET"));
    for (int i = 0; i < count; ++i)
      put_record(numbers[i], rec(names[i], std::to_string(i + 1), "NOTE " + std::to_string(i)));
  }
  ScanBackend backend;
  editor::EditorState es;
};

TEST_F(LookupTest, ByNumber) {
  struct Case {
    const char* answer;
    int number;
    bool not_found;
  };
  // Leading zeros don't matter, and only the first four characters count, so "123456" becomes
  // 1234. A number without a record is still given back, with not_found set.
  for (const Case& c :
       {Case{"2", 2, false}, Case{"0002", 2, false}, Case{"9999", 9999, true}, Case{"123456", 1234, true}}) {
    SCOPED_TRACE(c.answer);
    // A fresh store keeps the record loaded by one case from satisfying the next; it is also why
    // the name must be empty when nothing is found.
    st = {};
    es = {};
    const editor::LookupResult r = find(c.answer);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.record_number, c.number);
    EXPECT_EQ(r.not_found, c.not_found);
    EXPECT_EQ(st.record.fields[0], c.not_found ? "" : "SKYHAWK N1190F      ");
  }
}

TEST_F(LookupTest, RefusedAnswersShowNothing) {
  // Record number 1 is refused just like 0. A leading digit does not make "12X" a number, nor is
  // it looked up as a name.
  for (const char* answer : {"0", "1", "12X", "-5", " SKY", "#", ""}) {
    SCOPED_TRACE(answer);
    const editor::LookupResult r = find(answer);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.record_number, 0);
    EXPECT_TRUE(backend.notices.empty());
    EXPECT_EQ(console::row_text(hc.con, 25), std::string(80, ' '));
  }
}

TEST_F(LookupTest, ByNameWithOneMatchOrNone) {
  put_record(5, rec("ZLIN 242", "1", ""));
  struct Case {
    const char* answer;
    int number;
    const char* loaded;
  };
  // Case is ignored and at most 20 characters are compared. "SKYHAWK N1190F" plus six blanks is
  // exactly 20, so TRAILING is cut off, while the X of the last case is the 20th character and
  // spoils the match.
  for (const Case& c : {Case{"sky", 2, "SKYHAWK N1190F      "}, Case{"zL", 5, "ZLIN 242            "},
                        Case{"SKYHAWK N1190F      TRAILING", 2, "SKYHAWK N1190F      "},
                        Case{"SKYLARK", 0, nullptr}, Case{"SKYHAWK N1190F     X", 0, nullptr}}) {
    SCOPED_TRACE(c.answer);
    // Without this, a NO MATCHES notice left by an earlier case would count for this one.
    backend.notices.clear();
    st = {};
    es = {};
    const editor::LookupResult r = find(c.answer);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.record_number, c.number);
    if (c.loaded) {
      EXPECT_FALSE(r.not_found);
      EXPECT_EQ(st.record.fields[0], c.loaded);
      EXPECT_TRUE(backend.notices.empty());
    } else {
      EXPECT_TRUE(showed_no_matches());
    }
    EXPECT_FALSE(es.match_list_showing);
    EXPECT_EQ(console::row_text(hc.con, 25), std::string(80, ' '));  // the notice is gone again
  }
}

TEST_F(LookupTest, MissingLetterIndexIsCreatedEmpty) {
  fs::remove(file("Q.IDX"));
  EXPECT_EQ(find("QUICKIE").record_number, 0);
  EXPECT_TRUE(showed_no_matches());
  ASSERT_TRUE(fs::exists(file("Q.IDX")));
  // The new file has no bytes at all, not even a count entry, so an empty index has to read as one
  // without records.
  EXPECT_EQ(fs::file_size(file("Q.IDX")), 0u);
}

TEST_F(LookupTest, SeveralMatchesDrawTheListUnderTheForm) {
  put_cessnas(3);
  const editor::LookupResult r = find("cessna");
  EXPECT_EQ(r.record_number, 0);
  EXPECT_FALSE(r.refused);
  EXPECT_TRUE(es.match_list_showing);

  // The pieces add up to 80 columns: text to column 58, twenty horizontal line characters in
  // 59..78, a lower right corner in 79 and a blank in 80.
  const std::string header = "RECORD # AIRCRAFT" + std::string(14, ' ') + "ALTITUDE" + std::string(14, ' ') +
                             "PHONE" + std::string(20, '\xC4') + "\xD9 ";
  EXPECT_EQ(console::row_text(hc.con, 17), header);
  EXPECT_EQ(console::row_text(hc.con, 18), match_row("   9", "CESSNA 150", "1"));
  EXPECT_EQ(console::row_text(hc.con, 19), pad("NOTE 0", 80));
  EXPECT_EQ(console::row_text(hc.con, 20), match_row("   4", "CESSNA 310", "2"));
  EXPECT_EQ(console::row_text(hc.con, 21), pad("NOTE 1", 80));
  EXPECT_EQ(console::row_text(hc.con, 22), match_row("  12", "CESSNA 421", "3"));
  EXPECT_EQ(console::row_text(hc.con, 23), pad("NOTE 2", 80));
  EXPECT_EQ(console::row_text(hc.con, 24), std::string(80, ' '));
  EXPECT_EQ(console::row_text(hc.con, 25), std::string(80, ' '));
  const std::vector<uint8_t> attrs = console::row_attrs(hc.con, 18);  // the match line: columns 1..52
  for (int col = 1; col <= 52; ++col) EXPECT_EQ(attrs[col - 1], 1 * 16 + 14) << col;
  // The list scrolls in a window of its own, so the region must be back at rows 1 to 24 when the
  // lookup returns.
  EXPECT_EQ(hc.con.scroll_top, 1);
  EXPECT_EQ(hc.con.scroll_bottom, 24);
  EXPECT_TRUE(backend.notices.empty());
}

TEST_F(LookupTest, LongListScrollsInsideRows18To25) {
  put_cessnas(5);
  EXPECT_EQ(find("CESSNA").record_number, 0);
  // Ten rows of matches in an eight-row window: the first match has scrolled away.
  EXPECT_EQ(console::row_text(hc.con, 17).substr(0, 8), "RECORD #");
  // Five matches of two rows make ten, which scrolls the window by two: the third row, record 4,
  // lands on 18 and the ninth, record 31, on 24. Row 25 ends blank.
  EXPECT_EQ(console::row_text(hc.con, 18), match_row("   4", "CESSNA 310", "2"));
  EXPECT_EQ(console::row_text(hc.con, 24), match_row("  31", "CESSNA 182", "5"));
  EXPECT_EQ(console::row_text(hc.con, 25), std::string(80, ' '));
}

TEST_F(LookupTest, ASecondListStartsBlankingOneRowLower) {
  put_cessnas(2);
  for (bool showing : {false, true}) {
    SCOPED_TRACE(showing);
    es.match_list_showing = showing;
    // Column 80 is a cell the header text does not write, so the X disappears only if row 17
    // itself is blanked. That happens when no list was showing; otherwise blanking starts at row
    // 18.
    console::write_cells(hc.con, "X", 17, 80, 7);
    find("CESSNA");
    EXPECT_EQ(console::read_cell(hc.con, 17, 80), showing ? 'X' : ' ');
    EXPECT_EQ(console::row_text(hc.con, 18), match_row("   9", "CESSNA 150", "1"));
  }
}

TEST_F(LookupTest, KeyPausesTheScanAndEscapeStopsIt) {
  put_cessnas(3);
  struct Case {
    const char* what;
    console::RawKey second;
    int number;
    bool list;
  };
  // The keys arrive at the poll of the second listed entry, after the first CESSNA matched.
  for (const Case& c : {Case{"Escape stops with one match", {27, console::scan::escape}, 9, false},
                        Case{"another key goes on", {'x', 0}, 0, true}}) {
    SCOPED_TRACE(c.what);
    st = {};
    es = {};
    backend.polls = 0;
    // The index lists 11, 9, 4 and 12, one poll each, so poll 3 falls after record 9 has matched.
    // The space pauses the scan and the second key decides how it goes on; after Escape the single
    // match so far is loaded as if it were the only one.
    backend.keys_at_poll = {{3, {console::RawKey{' ', 0}, c.second}}};
    const editor::LookupResult r = find("CESSNA");
    EXPECT_EQ(r.record_number, c.number);
    EXPECT_EQ(es.match_list_showing, c.list);
    if (c.number != 0) {
      EXPECT_EQ(st.record.fields[0], "CESSNA 150          ");
    }
    // Both keys must be used up by the pause, or they would reach whatever reads the keyboard
    // next.
    EXPECT_TRUE(hc.con.keys.empty());
  }
}

TEST_F(LookupTest, DamagedIndexesReadAsNoRecord) {
  std::string idx = read("RECORD.IDX");
  // Entries are two bytes and record n is entry n, so record 7 starts at byte (7 - 1) * 2 = 12.
  idx.replace(6 * 2, 2, entries({60}));  // record 7 points far past the end of AIRCRAFT.DAT
  write("RECORD.IDX", idx);
  struct Case {
    const char* what;
    std::string s_index;
    int number;
  };
  for (const Case& c :
       {Case{"negative count", entries({-1, 2}), 0}, Case{"count larger than the file", entries({500, 2}), 2},
        Case{"entries that are no record number", entries({6, 0, 1, -7, 10000, 2}), 2},
        Case{"entry whose slot is past the end", entries({3, 7, 2}), 2}}) {
    SCOPED_TRACE(c.what);
    write("S.IDX", c.s_index);
    st = {};
    es = {};
    const editor::LookupResult r = find("SKY");
    EXPECT_EQ(r.record_number, c.number);
    EXPECT_FALSE(es.match_list_showing);
  }
}

TEST_F(LookupTest, CountPastTheEndOfItsFileCostsOnlyTheRealEntries) {
  write("S.IDX", entries({32767, 2, 5}));  // 6 bytes; record 5 does not exist
  const editor::LookupResult r = find("SKY");
  EXPECT_EQ(r.record_number, 2);
  EXPECT_FALSE(r.not_found);
  // The loop has to stop at the end of the file: two entries follow the count, so two polls, not
  // thousands.
  EXPECT_EQ(backend.polls, 2);  // one keyboard poll per entry read
}

TEST_F(LookupTest, EveryFileIsClosedWhenTheLookupEnds) {
  put_cessnas(3);
  const int before = open_descriptors();
  // One answer for each way out: a list, a single match, a number found, a number without a record
  // and no match.
  for (const char* answer : {"CESSNA", "SKY", "2", "9999", "ZULU"}) {
    SCOPED_TRACE(answer);
    find(answer);
    EXPECT_EQ(open_descriptors(), before);
  }
  // An error after the letter index and RECORD.IDX are open: the data file cannot be opened.
  fs::remove(file("AIRCRAFT.DAT"));
  // A directory under the data file's name makes the open fail, so the lookup leaves by an
  // exception and must still close the indexes it had opened.
  fs::create_directory(file("AIRCRAFT.DAT"));
  EXPECT_THROW(find("CESSNA"), console::Error);
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(LookupTest, ARecordChangedByAnotherCopyDuringTheScanIsReadAsChanged) {
  put_cessnas(2);  // C.IDX lists 11 CITATION, 9 CESSNA 150, 4 CESSNA 310
  // Poll 1 belongs to CITATION, before record 4 is read. It no longer matches by the time it is,
  // so record 9 is the only match and gets loaded instead of a list.
  backend.run_at_poll = {{1, [this] { overwrite_record(4, rec("COMANCHE", "1", "")); }}};
  const editor::LookupResult r = find("CESSNA");
  EXPECT_EQ(r.record_number, 9);
  EXPECT_FALSE(es.match_list_showing);
  EXPECT_EQ(st.record.fields[0], "CESSNA 150          ");

  // Between the scan and the load of its one match, the match is saved with new notes.
  backend.polls = 0;
  // Poll 3 comes with the last entry, when record 9 has already been read and matched. The new
  // notes can appear only if the load reads the record from the file again.
  backend.run_at_poll = {{3, [this] { overwrite_record(9, rec("CESSNA 150", "1", "NEW NOTES")); }}};
  find("CESSNA");
  EXPECT_EQ(st.record.fields[18].substr(0, 9), "NEW NOTES");
}

}  // namespace
}  // namespace editor_test
