// Check and repair of data bases damaged in one way each: what check names, and that repair makes
// it clean with every record still found by number and by name and the old bytes in the backup.
#include "store/check.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "editor/editor.h"
#include "store_fixture.h"
#include "ui/ui.h"

namespace store_test {
namespace {

using store::ProblemKind;
using Found = std::tuple<ProblemKind, std::string, long>;  // kind, file, entry or slot
using Names = std::map<int, std::string>;                  // record number -> name

std::string named(const std::string& name) {
  return slot_bytes({name});
}

class CheckTest : public StoreTest {
 public:
  using StoreTest::file;
  using StoreTest::read;
  using StoreTest::write;
  // Records 2 (S), 5 and 9 (C) and 7 (P) in slots 2..5: C.IDX = 3, 5, 9.
  void write_sound_data_base() {
    write_new_data_base();
    put_record(5, {"CESSNA 150"});
    put_record(7, {"PIPER CUB"});
    put_record(9, {"CITABRIA"});
  }
  const Names sound_names{{2, "SKYHAWK N1190F"}, {5, "CESSNA 150"}, {7, "PIPER CUB"}, {9, "CITABRIA"}};

  std::string host_dir() const { return dir.string() + "/"; }
  void set_entry(const std::string& file, int n, int value) {
    std::string bytes = read(file);
    bytes.resize(std::max<std::size_t>(bytes.size(), static_cast<std::size_t>(n) * 2), '\0');
    bytes.replace(static_cast<std::size_t>(n - 1) * 2, 2, entries({value}));
    write(file, bytes);
  }
  void append(const std::string& file, const std::string& bytes) { write(file, read(file) + bytes); }

  std::vector<Found> found() const {
    std::vector<Found> out;
    for (const store::Problem& p : store::check_data_base(host_dir()))
      out.emplace_back(p.kind, p.file, p.number);
    return out;
  }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const std::string& n : names())
      if (fs::is_regular_file(file(n))) out[n] = read(n);
    return out;
  }
  std::vector<std::string> backups() const {
    std::vector<std::string> out;
    for (const std::string& n : names())
      if (n.rfind("BACKUP-", 0) == 0) out.push_back(n);
    return out;
  }

  // Every record found by number with its name, and by name when the name is its own; no other
  // number among those the fixtures use finds a record.
  void expect_records(const Names& expected) {
    for (int n = store::first_record_number; n <= 40; ++n) {
      store::Store s;
      const bool loaded = store::load_record(aircraft(), s, n);
      if (!expected.count(n)) {
        EXPECT_FALSE(loaded) << "record " << n;
        continue;
      }
      ASSERT_TRUE(loaded) << "record " << n;
      EXPECT_EQ(ui::trim_blanks(s.record.fields[0], 3), expected.at(n));
    }
    for (const auto& [n, name] : expected) {
      if (std::count_if(expected.begin(), expected.end(), [&](const auto& e) { return e.second == name; }) >
          1)
        continue;
      store::Store s;
      editor::EditorState es;
      EXPECT_EQ(editor::find_record(ctx, s, es, name, 17, 8).record_number, n) << name;
    }
  }
};

struct Damage {
  const char* what;
  std::function<void(CheckTest&)> damage;
  std::vector<Found> problems;          // in the order check reports them
  std::optional<Names> after_repair{};  // nothing: the records of the sound data base
};

TEST_F(CheckTest, SoundDataBasesHaveNoProblems) {
  write_sound_data_base();
  EXPECT_TRUE(found().empty());
  // Stale entries past a count, a slot written past the slot count (an add cut short before it
  // published the slot), a digit name in its own index and file names in lower case are all sound.
  write("C.IDX", entries({3, 5, 9, 77, -4}));
  append("AIRCRAFT.DAT", named("ORPHAN"));
  put_record(11, {"1ST FLIGHT"});
  write("1.IDX", entries({2, 11}));  // as an add lists it in an index it creates
  fs::rename(file("P.IDX"), file("p.idx"));
  EXPECT_EQ(found(), std::vector<Found>{});
  // A data base installed without its sample record: entry 1 = 1, an empty AIRCRAFT.DAT.
  std::string idx(9999 * 2, '\0');
  idx[0] = 1;
  write("RECORD.IDX", idx);
  write("AIRCRAFT.DAT", "");
  fs::remove(file("1.IDX"));
  fs::remove(file("p.idx"));  // first: where case makes no difference, P.IDX would be this file
  for (char c = 'A'; c <= 'Z'; ++c) write(std::string(1, c) + ".IDX", entries({1}));
  EXPECT_EQ(found(), std::vector<Found>{});
}

TEST_F(CheckTest, EachDamageIsFoundAndRepairedWithoutLosingARecord) {
  const Names with_11 = [&] {
    Names n = sound_names;
    n[11] = "CESSNA 150";
    return n;
  }();
  const std::vector<Damage> cases{
      {"AIRCRAFT.DAT missing",
       [](CheckTest& t) { fs::remove(t.file("AIRCRAFT.DAT")); },
       {{ProblemKind::file_missing, "AIRCRAFT.DAT", 0},
        {ProblemKind::slot_past_end, "RECORD.IDX", 2},
        {ProblemKind::slot_past_end, "RECORD.IDX", 5},
        {ProblemKind::slot_past_end, "RECORD.IDX", 7},
        {ProblemKind::slot_past_end, "RECORD.IDX", 9},
        {ProblemKind::listed_without_record, "C.IDX", 2},
        {ProblemKind::listed_without_record, "C.IDX", 3},
        {ProblemKind::listed_without_record, "P.IDX", 2},
        {ProblemKind::listed_without_record, "S.IDX", 2}},
       Names{}},
      {"RECORD.IDX missing",
       [](CheckTest& t) { fs::remove(t.file("RECORD.IDX")); },
       {{ProblemKind::file_missing, "RECORD.IDX", 0},
        {ProblemKind::listed_without_record, "C.IDX", 2},
        {ProblemKind::listed_without_record, "C.IDX", 3},
        {ProblemKind::listed_without_record, "P.IDX", 2},
        {ProblemKind::listed_without_record, "S.IDX", 2}},
       Names{}},
      {"a letter index missing",
       [](CheckTest& t) { fs::remove(t.file("P.IDX")); },
       {{ProblemKind::file_missing, "P.IDX", 0}, {ProblemKind::not_listed, "P.IDX", 0}}},
      {"a torn slot past the slot count",
       [](CheckTest& t) { t.append("AIRCRAFT.DAT", "BEECH"); },
       {{ProblemKind::length_not_whole, "AIRCRAFT.DAT", 6}}},
      {"the last record's slot torn",
       [](CheckTest& t) { t.write("AIRCRAFT.DAT", t.read("AIRCRAFT.DAT").substr(0, 4 * 236 + 100)); },
       {{ProblemKind::length_not_whole, "AIRCRAFT.DAT", 5}, {ProblemKind::slot_past_end, "RECORD.IDX", 9}}},
      {"RECORD.IDX of odd length",
       [](CheckTest& t) { t.append("RECORD.IDX", "\x01"); },
       {{ProblemKind::length_not_whole, "RECORD.IDX", 0}}},
      {"slot count below a used slot",
       [](CheckTest& t) { t.set_entry("RECORD.IDX", 1, 3); },
       {{ProblemKind::slot_count_low, "RECORD.IDX", 1}}},
      {"a record in slot 1",
       [](CheckTest& t) {
         std::string dat = t.read("AIRCRAFT.DAT");
         dat.replace(0, 236, dat.substr(3 * 236, 236));  // record 7's bytes in slot 1
         t.write("AIRCRAFT.DAT", dat);
         t.set_entry("RECORD.IDX", 7, 1);
       },
       {{ProblemKind::slot_one, "RECORD.IDX", 7}}},
      {"an entry naming slot 1 that holds nothing",
       [](CheckTest& t) { t.set_entry("RECORD.IDX", 11, 1); },
       {{ProblemKind::slot_one, "RECORD.IDX", 11}}},
      {"an entry past the end",
       [](CheckTest& t) { t.set_entry("RECORD.IDX", 11, 40); },
       {{ProblemKind::slot_count_low, "RECORD.IDX", 1}, {ProblemKind::slot_past_end, "RECORD.IDX", 11}}},
      {"an entry naming a slot never written",
       [](CheckTest& t) {
         t.append("AIRCRAFT.DAT", std::string(236, '\0'));
         t.set_entry("RECORD.IDX", 1, 6);
         t.set_entry("RECORD.IDX", 11, 6);
       },
       {{ProblemKind::slot_never_written, "RECORD.IDX", 11}}},
      {"a negative entry",
       [](CheckTest& t) { t.set_entry("RECORD.IDX", 11, -3); },
       {{ProblemKind::slot_negative, "RECORD.IDX", 11}}},
      {"two numbers in one slot",
       [](CheckTest& t) { t.set_entry("RECORD.IDX", 11, 3); },
       {{ProblemKind::slot_shared, "RECORD.IDX", 11}, {ProblemKind::not_listed, "C.IDX", 0}},
       with_11},
      {"letter count past the end",
       [](CheckTest& t) { t.set_entry("C.IDX", 1, 10); },
       {{ProblemKind::letter_count_past_end, "C.IDX", 1}}},
      {"letter count below 1",
       [](CheckTest& t) { t.set_entry("S.IDX", 1, 0); },
       {{ProblemKind::letter_count_low, "S.IDX", 1}, {ProblemKind::not_listed, "S.IDX", 0}}},
      {"letter index of odd length",
       [](CheckTest& t) { t.append("C.IDX", "\x05"); },
       {{ProblemKind::length_not_whole, "C.IDX", 0}}},
      {"a number without a record",
       [](CheckTest& t) {
         t.write("P.IDX", entries({3, 7, 13}));
       },
       {{ProblemKind::listed_without_record, "P.IDX", 3}}},
      {"a number listed twice",
       [](CheckTest& t) {
         t.write("C.IDX", entries({4, 5, 9, 5}));
       },
       {{ProblemKind::listed_twice, "C.IDX", 4}}},
      {"a number under another letter",
       [](CheckTest& t) {
         t.write("P.IDX", entries({3, 7, 5}));
       },
       {{ProblemKind::listed_under_other, "P.IDX", 3}}},
      {"an add cut short before its letter index",
       [](CheckTest& t) {
         t.append("AIRCRAFT.DAT", named("BEECH BONANZA"));
         t.set_entry("RECORD.IDX", 1, 6);
         t.set_entry("RECORD.IDX", 11, 6);
       },
       {{ProblemKind::not_listed, "B.IDX", 0}},
       [&] {
         Names n = sound_names;
         n[11] = "BEECH BONANZA";
         return n;
       }()},
      {"counts at the ends of the 16-bit range",
       [](CheckTest& t) {
         t.write("A.IDX", entries({32767}));
         t.write("B.IDX", entries({-32768, 2}));
         t.set_entry("RECORD.IDX", 1, -32768);
         t.set_entry("RECORD.IDX", 12, 32767);
       },
       {{ProblemKind::slot_count_low, "RECORD.IDX", 1},
        {ProblemKind::slot_past_end, "RECORD.IDX", 12},
        {ProblemKind::letter_count_past_end, "A.IDX", 1},
        {ProblemKind::letter_count_low, "B.IDX", 1}}},
  };

  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& n : names()) fs::remove_all(file(n));
    write_sound_data_base();
    c.damage(*this);
    EXPECT_EQ(found(), c.problems);
    const std::map<std::string, std::string> before = files();

    const store::RepairResult r = store::repair_data_base(host_dir());
    EXPECT_EQ(r.mended.size(), c.problems.size());
    EXPECT_TRUE(r.remaining.empty());
    EXPECT_EQ(found(), std::vector<Found>{});
    expect_records(c.after_repair.value_or(sound_names));

    // The backup holds every file as it was, under its own name, and nothing else.
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(r.backup, host_dir() + backups()[0]);
    std::map<std::string, std::string> saved;
    for (const auto& e : fs::directory_iterator(r.backup))
      saved[e.path().filename().string()] = read(backups()[0] + "/" + e.path().filename().string());
    EXPECT_EQ(saved, before);
  }
}

TEST_F(CheckTest, RepairOfASoundDataBaseChangesNothing) {
  write_sound_data_base();
  const auto before = files();
  const store::RepairResult r = store::repair_data_base(host_dir());
  EXPECT_TRUE(r.mended.empty());
  EXPECT_EQ(r.backup, "");
  EXPECT_EQ(files(), before);
  EXPECT_TRUE(backups().empty());
}

TEST_F(CheckTest, RepairKeepsTheRightEntriesInOrderAndAddsTheMissingInNumberOrder) {
  write_sound_data_base();
  put_record(12, {"CUB CRAFTER"});
  put_record(3, {"CARAVAN"});
  // C.IDX listed 5, 9, 12, 3; now 9 and 3 are lost and a stranger and a duplicate took their places.
  write("C.IDX", entries({5, 5, 12, 7, 5}));
  store::repair_data_base(host_dir());
  EXPECT_EQ(read("C.IDX"), entries({5, 5, 12, 3, 9}));
  // Record 7 keeps its place in P.IDX, untouched.
  EXPECT_EQ(read("P.IDX"), entries({2, 7}));
}

TEST_F(CheckTest, MissingDirectoryOrNoDataBaseRaise) {
  for (auto call : {+[](const std::string& d) { store::check_data_base(d); },
                    +[](const std::string& d) { store::repair_data_base(d); }}) {
    try {
      call(host_dir() + "nowhere/");
      ADD_FAILURE() << "no error";
    } catch (const console::Error& e) {
      EXPECT_EQ(e.number, console::err::path_not_found);
    }
  }
  try {
    store::repair_data_base(host_dir());
    ADD_FAILURE() << "no error";
  } catch (const console::Error& e) {
    EXPECT_EQ(e.number, console::err::file_not_found);
  }
}

TEST_F(CheckTest, IndexesOfOtherFirstCharactersAreSoundAsEitherProgramWritesThemAndRepairKeepsThem) {
  write_sound_data_base();
  // As the original program writes them: a new index gets the record number itself as entry 1, and a
  // second add raises that "count" and writes its number at the entry it names.
  put_record(12, {"9LIVES"});
  write("9.IDX", entries({12}));
  put_record(13, {"1ST FLIGHT"});
  put_record(14, {"1ST SOLO"});
  std::string one(14 * 2, '\0');
  one.replace(0, 2, entries({14}));
  one.replace(13 * 2, 2, entries({14}));
  write("1.IDX", one);
  // As this program's add writes them: listed as in a letter index.
  put_record(15, {"#1 PLANE"});
  put_record(16, {"-ZERO"});
  write("-.IDX", entries({16}));
  EXPECT_EQ(found(), std::vector<Found>{});

  // A repair of other damage leaves them as they are.
  fs::remove(file("P.IDX"));
  const auto before = files();
  EXPECT_EQ(found(), (std::vector<Found>{{ProblemKind::file_missing, "P.IDX", 0},
                                         {ProblemKind::not_listed, "P.IDX", 0}}));
  EXPECT_TRUE(store::repair_data_base(host_dir()).remaining.empty());
  for (const char* name : {"9.IDX", "1.IDX", "#.IDX", "-.IDX"})
    EXPECT_EQ(read(name), before.at(name)) << name;
}

TEST_F(CheckTest, ATornImportJournalIsReportedAndRepairOnlyRemovesIt) {
  write_sound_data_base();
  const auto sound = files();
  write("AIRCRAFT.IMP", "VLRIMP1\n\x40\x01");  // cut off while it was written: nothing else was
  const std::vector<store::Problem> problems = store::check_data_base(host_dir());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, ProblemKind::import_unfinished);
  EXPECT_EQ(problems[0].what,
            "an import was cut off while it wrote this journal, before it changed the data base; repair "
            "removes it");
  EXPECT_TRUE(store::repair_data_base(host_dir()).remaining.empty());
  EXPECT_EQ(files(), sound);
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(read(backups()[0] + "/AIRCRAFT.IMP"), "VLRIMP1\n\x40\x01");
}

}  // namespace
}  // namespace store_test
