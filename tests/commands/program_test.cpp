// The built program on real files: the calls and exit codes, export, import and their round trip.
#include "program.h"

#include <gtest/gtest.h>

#include <regex>

#include "console/headless.h"
#include "store/store.h"
#include "ui/context.h"

namespace commands_test {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  Scratch scratch;
  fs::path db = scratch.path / "db";
  ProgramRun run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(scratch.path, args, input);
  }
};

// Records as the form stores them: upper case, trimmed; code page 437 bytes; commas and quotes.
const std::map<int, std::vector<std::string>> fleet{
    {2, {"SKYHAWK N1190F", "1", "172N", "LYCOMBING", "", "", "CESSNA", "", "", "42"}},
    {3, {"BARON, \"58\"", "2", "58", "CONTINENTAL", "1200", "300", "BEECH", "1979"}},
    {7, {"M\x81NCHEN \xAB", "1"}},
    {40, {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "NOTE", "OVERHAUL DUE"}},
    {9999, {"ZLIN Z-242"}},
};

TEST_F(ProgramTest, AnswersUsageWithTheExitCodesOfUnixTools) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_has, err_has;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: velair-aircraft", ""},
      {{"-h"}, 0, "import", ""},
      {{"export", "--help"}, 0, "--output FILE", ""},
      {{"import", "-h"}, 0, "FILE", ""},
      {{"bogus"}, 2, "", "velair-aircraft: unknown command \"bogus\""},
      {{"export", "--bogus"}, 2, "", "Usage: velair-aircraft export"},
      {{"export", "--dir"}, 2, "", "velair-aircraft: "},
      {{"export", "--format", "xml"}, 2, "", "Usage: velair-aircraft export"},
      {{"import"}, 2, "", "Usage: velair-aircraft import"},
      {{"import", "a", "b"}, 2, "", "velair-aircraft: "},
      {{"--dir", "x"}, 2, "", "Usage: velair-aircraft"},
      {{"install", "--empty", "--bogus"}, 2, "", "Usage: velair-aircraft install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("velair-aircraft: ", 0), 0u) << r.err;
    }
  }
  const ProgramRun v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(std::regex_match(v.out, std::regex("velair-aircraft [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << v.out;
}

TEST_F(ProgramTest, FindsTheDirectoryInTheParametersFileWithoutCreatingOne) {
  const ProgramRun missing = run({"export"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(
      missing.err,
      "velair-aircraft: PARM.OVL: missing in the working directory; name the aircraft directory with --dir "
      "DIR\n");
  EXPECT_FALSE(fs::exists(scratch.path / "PARM.OVL"));

  // The DOS path maps onto the working directory, names matched without regard to case.
  write_empty_data_base(scratch.path / "Planes");
  add_through_the_form(scratch.path / "Planes", {{5, {"ZLIN"}}});
  write_file(scratch.path / "PARM.OVL",
             "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\PLANES\\\","
             "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n");
  const ProgramRun found = run({"export"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("\r\n5,ZLIN,"), std::string::npos) << found.out;

  write_file(scratch.path / "PARM.OVL", "\"C:\\VLR\\\",\"x\"\r\n");
  const ProgramRun cut = run({"export"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err.rfind("velair-aircraft: PARM.OVL: ", 0), 0u) << cut.err;
}

TEST_F(ProgramTest, InstallMakesTheMissingFoldersOfTheParametersDirectory) {
  // An existing folder is matched without regard to case; the missing ones below it are made.
  fs::create_directory(scratch.path / "Sim");
  write_file(
      scratch.path / "PARM.OVL",
      "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\SIM\\VLR\\AIRCRAFT\\\","
      "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n");
  const ProgramRun made = run({"install"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(fs::file_size(scratch.path / "Sim" / "VLR" / "AIRCRAFT" / "RECORD.IDX"), 19998u);
  EXPECT_EQ(run({"check"}).status, 0);
  // Other commands still need the directory to be there.
  write_file(scratch.path / "PARM.OVL",
             "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\NONE\\AIRCRAFT\\\","
             "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n");
  EXPECT_EQ(run({"check"}).status, 1);
  EXPECT_FALSE(fs::exists(scratch.path / "NONE"));
}

// Old data files hold codes the form cannot type (1..31, 127), at either end of a value too; an
// export writes a symbol for each. Only a..z are left out: an import stores them in upper case, as
// the form does.
std::map<int, std::vector<std::string>> every_code() {
  std::string codes;
  for (int c = 1; c < 256; ++c)
    if (c < 'a' || c > 'z') codes += static_cast<char>(c);
  std::map<int, std::vector<std::string>> records;
  int n = 100;
  for (std::size_t i = 0; i < codes.size(); i += 48, ++n) {
    records[n].assign(store::field_count, "");
    records[n][0] = "CODES " + std::to_string(i);
    records[n][18] = codes.substr(i, 48);
  }
  records[n] = {
      "\x01"
      "ACE\x1F"};
  records[n].resize(store::field_count);
  records[n][19] =
      "\x7F"
      "X \x10";
  return records;
}

TEST_F(ProgramTest, AnExportImportedIntoAnEmptyDataBaseGivesTheSameFiles) {
  write_empty_data_base(db);
  std::map<int, std::vector<std::string>> records = every_code();
  records.insert(fleet.begin(), fleet.end());
  add_through_the_form(db, records);
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const ProgramRun exported = run({"export", "--dir", db.string(), "--format", format});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const fs::path copy = scratch.path / (std::string("copy_") + format);
    ASSERT_EQ(run({"install", "--empty", "--dir", copy.string()}).status, 0);
    const ProgramRun imported =
        run({"import", "--dir", copy.string(), "--format", format, "-"}, exported.out);
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported " + std::to_string(records.size()) + " records\n");
    EXPECT_EQ(files_of(copy), files_of(db));
  }
}

TEST_F(ProgramTest, ARefusedImportReportsEveryRowAndChangesNoFile) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  const auto before = files_of(db);
  struct Case {
    const char* format;
    std::string input;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"csv",
       "number,aircraft,engines\r\n"
       "12,fine,1\r\n"
       "3,taken,1\r\n"
       "13,\"a name of more than twenty\",1\r\n"
       "12,again,€\r\n",
       {"in.csv:3:1: number: record 3 is in use in the data base",
        "in.csv:4:4: aircraft: 26 characters, the field holds 20",
        "in.csv:5:1: number: 12 is given twice (first on line 2)",
        "in.csv:5:10: engines: U+20AC is not a character of code page 437",
        "in.csv: nothing imported (4 problems)"}},
      {"csv",
       "aircraft,colour\r\nx,red\r\n",
       {"in.csv:1:10: \"colour\": unknown column", "in.csv: nothing imported (1 problem)"}},
      {"json", "[{\"aircraft\": \"ok\"},\n {\"aircraft\": \"tab\\there\"}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    write_file(scratch.path / "in.csv", c.input);
    const ProgramRun r = run({"import", "--dir", db.string(), "--format", c.format, "in.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string expected;
    for (const std::string& e : c.errors) expected += "velair-aircraft: " + e + "\n";
    if (!c.errors.empty()) {
      EXPECT_EQ(r.err, expected);
    }
    EXPECT_NE(r.err.find("nothing imported"), std::string::npos) << r.err;
    EXPECT_EQ(files_of(db), before);
  }
}

TEST_F(ProgramTest, ImportsFromStandardInputUnderTheLowestFreeNumbers) {
  write_empty_data_base(db);
  add_through_the_form(db, {{2, {"A1"}}, {4, {"A2"}}});
  const ProgramRun r = run({"import", "--dir", db.string(), "-"},
                           "\xEF\xBB\xBF"
                           "aircraft,number\nbeta,\ngamma,3\ndelta,\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "imported 3 records\n");
  const ProgramRun back = run({"export", "--dir", db.string()});
  std::vector<std::string> numbers_and_names;
  std::istringstream lines(back.out);
  for (std::string line; std::getline(lines, line);)
    numbers_and_names.push_back(line.substr(0, line.find(',', line.find(',') + 1)));
  EXPECT_EQ(numbers_and_names,
            (std::vector<std::string>{"number,aircraft", "2,A1", "3,GAMMA", "4,A2", "5,BETA", "6,DELTA"}));
}

TEST_F(ProgramTest, ExportsIntoAFileOnlyWhenTheWholeExportIsThere) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  const fs::path out = scratch.path / "out.csv";
  write_file(out, "old bytes");
  const ProgramRun to_stdout = run({"export", "--dir", db.string()});
  const ProgramRun to_file = run({"export", "--dir", db.string(), "--output", "out.csv"});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(out), to_stdout.out);

  const ProgramRun nowhere = run({"export", "--dir", "db", "--output", "missing/out.csv"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err.rfind("velair-aircraft: missing/out.csv: ", 0), 0u) << nowhere.err;

  // A failed export leaves the old file, and no other.
  write_file(out, "old bytes");
  const auto names_before = files_of(scratch.path);
  const ProgramRun no_data =
      run({"export", "--dir", (scratch.path / "nothing").string(), "--output", "out.csv"});
  EXPECT_EQ(no_data.status, 1);
  EXPECT_EQ(no_data.err.rfind("velair-aircraft: " + (scratch.path / "nothing").string() + "/: ", 0), 0u)
      << no_data.err;
  fs::remove(db / "AIRCRAFT.DAT");
  const ProgramRun torn = run({"export", "--dir", db.string(), "--output", "out.csv"});
  EXPECT_EQ(torn.status, 1);
  EXPECT_EQ(torn.err, "velair-aircraft: " + (db / "AIRCRAFT.DAT").string() +
                          ": no such file (no data base here; install makes one)\n");
  EXPECT_EQ(files_of(scratch.path), names_before);
}

}  // namespace
}  // namespace commands_test
