// The built program's import --update and --dry-run on real files: what an update replaces, adds
// and leaves alone and what it says; a dry run that writes nothing and says what the import would
// do, refusing what it refuses; an update that waits for another copy's lock.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "console/files.h"
#include "program_fixture.h"

namespace commands_test {
namespace {

const std::string header =
    "number,aircraft,engines,model,power_plant,total_hours,smoh,manufacturer,year,avionics,fuel_capacity,"
    "cruise,endurance,passengers,useful_cargo,service_ceiling,stall_tas,rate_of_climb,ramp_weight,user_notes,"
    "maintenance_notes\r\n";

class UpdateTest : public ProgramTest {
 protected:
  void SetUp() override {
    write_empty_data_base(db);
    add_through_the_form(db, fleet);
  }
  ProgramRun import(const std::vector<std::string>& options, const std::string& file) {
    std::vector<std::string> args{"import", "--dir", "db"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file);
    return run(args);
  }
};

// Rows with the numbers of records: one changed in two columns, one renamed from B to Q, one as it
// is stored; rows for new records with a free number and without; a JSON object that lacks columns
// keeps the record's values in them.
TEST_F(UpdateTest, ReplacesTheRecordsUnderTheirNumbersAddsTheRestAndSaysWhatItDid) {
  write_file(scratch.path / "fleet.csv",
             header + "2,SKYHAWK N1190F,1,172N,LYCOMBING,,,TEXTRON,1977,,42,,,,,,,,,,\r\n" +
                 "3,Queen Air,2,58,CONTINENTAL,1200,300,BEECH,1979,,,,,,,,,,,,\r\n" +
                 "9999,ZLIN Z-242,,,,,,,,,,,,,,,,,,,\r\n" + "500,PITTS S-2,1,,,,,,,,,,,,,,,,,,\r\n" +
                 ",TIGER MOTH,1,,,,,,,,,,,,,,,,,,\r\n");
  const ProgramRun r = import({"--update", "--verbose"}, "fleet.csv");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{"replace 2 SKYHAWK N1190F (manufacturer, year)",
                                      "replace 3 QUEEN AIR (aircraft)", "add 500 PITTS S-2",
                                      "add 4 TIGER MOTH", "imported: 2 added, 2 replaced, 1 unchanged"}));
  const std::string after = run({"export", "--dir", "db"}).out;
  EXPECT_NE(after.find("\r\n2,SKYHAWK N1190F,1,172N,LYCOMBING,,,TEXTRON,1977,,42,"), std::string::npos)
      << after;
  EXPECT_NE(after.find("\r\n3,QUEEN AIR,2,58,CONTINENTAL,1200,300,BEECH,1979,"), std::string::npos) << after;
  EXPECT_NE(after.find("\r\n7,M"), std::string::npos) << "a record the file does not hold stays";
  EXPECT_EQ(listed_numbers(db / "B.IDX"), std::vector<int>{});
  EXPECT_EQ(listed_numbers(db / "Q.IDX"), std::vector<int>{3});
  EXPECT_EQ(listed_numbers(db / "T.IDX"), std::vector<int>{4});
  EXPECT_EQ(run({"check", "--dir", "db"}).out, "0 problems\n");

  // Only the columns an object names are replaced; the same rows again change nothing.
  write_file(scratch.path / "year.json",
             "[{\"number\": 3, \"year\": 1981}, {\"number\": 40, \"user_notes\": \"\"}]");
  const ProgramRun year = import({"--update", "--verbose"}, "year.json");
  EXPECT_EQ(
      year.out,
      "replace 3 QUEEN AIR (year)\nreplace 40 (user_notes)\nimported: 0 added, 2 replaced, 0 unchanged\n");
  EXPECT_NE(run({"export", "--dir", "db"}).out.find("\r\n3,QUEEN AIR,2,58,CONTINENTAL,1200,300,BEECH,1981,"),
            std::string::npos);
  const auto before = files_of(db);
  const ProgramRun again = import({"--update"}, "year.json");
  EXPECT_EQ(again.out, "imported: 0 added, 0 replaced, 2 unchanged\n");
  EXPECT_EQ(files_of(db), before);
}

// A dry run reads and checks everything and writes nothing: no journal, no lock file, every file
// byte for byte. It says what the import then does, record for record.
TEST_F(UpdateTest, ADryRunWritesNothingAndSaysWhatTheImportWouldDo) {
  write_file(scratch.path / "rows.csv",
             header + "2,SKYHAWK,,,,,,,,,,,,,,,,,,,\r\n7,M\xc3\xbcnchen \xc2\xbd,1,,,,,,,,,,,,,,,,,,\r\n" +
                 ",PIPER CUB,1,,,,,,,,,,,,,,,,,,\r\n,,,,,,,,,,,,,,,,,,,,\r\n");
  write_file(scratch.path / "new.csv", "aircraft,engines\r\nPIPER CUB,1\r\nTAYLORCRAFT,\r\n,\r\n");
  const struct {
    std::vector<std::string> options;
    std::string file;
    std::vector<std::string> would, did;  // did: empty for a dry run alone
  } cases[] = {
      {{"--update", "--verbose"},
       "rows.csv",
       {"replace 2 SKYHAWK (aircraft, engines, model, power_plant, manufacturer, fuel_capacity)",
        "add 4 PIPER CUB", "would add 1, replace 1 and leave 1 unchanged (1 empty row skipped)"},
       {"replace 2 SKYHAWK (aircraft, engines, model, power_plant, manufacturer, fuel_capacity)",
        "add 4 PIPER CUB", "imported: 1 added, 1 replaced, 1 unchanged (1 empty row skipped)"}},
      {{"--verbose"},
       "new.csv",
       {"add 5 PIPER CUB", "add 6 TAYLORCRAFT", "would import 2 records and skip 1 empty row"},
       {"add 5 PIPER CUB", "add 6 TAYLORCRAFT", "imported 2 records, skipped 1 empty row"}},
      // With the lock file there, taken as a reader's lock.
      {{"--update"}, "rows.csv", {"would add 1, replace 0 and leave 2 unchanged (1 empty row skipped)"}, {}},
  };
  const fs::path lock_file = db / std::string(console::lock_file_name);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const bool lock_file_there = c.did.empty();
    if (!lock_file_there) fs::remove(lock_file);
    ASSERT_EQ(fs::exists(lock_file), lock_file_there);
    const auto before = files_of(db);
    std::vector<std::string> dry = c.options;
    dry.push_back("--dry-run");
    const ProgramRun would = import(dry, c.file);
    EXPECT_EQ(would.status, 0) << would.err;
    EXPECT_EQ(would.err, "");
    EXPECT_EQ(lines_of(would.out), c.would);
    EXPECT_EQ(files_of(db), before);
    EXPECT_EQ(fs::exists(lock_file), lock_file_there) << "a lock file was made";
    if (c.did.empty()) continue;
    const ProgramRun did = import(c.options, c.file);
    EXPECT_EQ(did.status, 0) << did.err;
    EXPECT_EQ(lines_of(did.out), c.did);
    EXPECT_NE(files_of(db), before);
  }
}

// What the check of the rows refuses, and what the store refuses under the lock, a dry run refuses
// alike: the same problems, the same exit status; and a refused update writes nothing.
TEST_F(UpdateTest, ARefusedRowGivesTheSameProblemsInADryRunAndChangesNothing) {
  // Record 30 names the slot of record 2: it cannot be rewritten in place until repair has given it
  // a slot of its own.
  std::string idx = read_file(db / "RECORD.IDX");
  idx.replace(29 * 2, 2, entry_bytes(2));
  write_file(db / "RECORD.IDX", idx);
  write_file(scratch.path / "bad.csv", "number,aircraft,year\r\n2,ok,1970\r\n3,x,19700\r\n3,y,1\r\n");
  write_file(scratch.path / "damaged.csv", "number,aircraft\r\n3,ok\r\n30,CUB\r\n");
  write_file(scratch.path / "in-use.csv", "number,aircraft\r\n2,ok\r\n");
  const struct {
    std::vector<std::string> options;
    std::string file;
    std::vector<std::string> problems;
  } cases[] = {
      {{"--update"},
       "bad.csv",
       {"bad.csv:3:5: year: 5 characters, the field holds 4",
        "bad.csv:4:1: number: 3 is given twice (first on line 3)", "bad.csv: nothing imported (2 problems)"}},
      {{"--update"},
       "damaged.csv",
       {"damaged.csv:3: number: record 30 cannot be replaced: RECORD.IDX gives it no slot of its own; run "
        "repair, then import again",
        "damaged.csv: nothing imported (1 problem)"}},
      {{},
       "in-use.csv",
       {"in-use.csv:2:1: number: record 2 is in use in the data base",
        "in-use.csv: nothing imported (1 problem)"}},
  };
  const auto before = files_of(db);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> expected;
    for (const std::string& p : c.problems) expected.push_back("velair-aircraft: " + p);
    std::vector<std::string> dry = c.options;
    dry.push_back("--dry-run");
    for (const auto& options : {dry, c.options}) {
      const ProgramRun r = import(options, c.file);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(lines_of(r.err), expected);
      EXPECT_EQ(files_of(db), before);
    }
  }
}

// An update is a writer like any other: it waits for another copy's lock, says so after a second,
// and goes on when the lock is let go.
TEST_F(UpdateTest, WaitsForTheLockOfAnotherCopy) {
  write_file(scratch.path / "rows.csv", "number,aircraft\r\n2,CESSNA 172\r\n");
  std::optional<console::DirectoryLock> held;
  held.emplace(db.string() + "/");
  StartedProgram update(scratch.path, {"import", "--dir", "db", "--update", "rows.csv"});
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500))
    ASSERT_FALSE(update.ended()) << "the update did not wait for the lock";
  held.reset();
  const ProgramRun r = update.wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "imported: 0 added, 1 replaced, 0 unchanged\n");
  EXPECT_EQ(slashed(r.err), "velair-aircraft: " + (scratch.path / "db").generic_string() +
                                "/: waiting for another copy of the program that is writing the data base\n");
}

}  // namespace
}  // namespace commands_test
