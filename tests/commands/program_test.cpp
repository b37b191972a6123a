// The built program on real files: the calls and exit codes, export, import and their round trip.
#include <gtest/gtest.h>

#include <regex>

#include "console/screen/headless.h"
#include "console/system.h"
#include "program_fixture.h"
#include "store/store.h"
#include "ui/context.h"

namespace commands_test {
namespace {

// Runs a table of argument lists through the built program and checks three things per row: the
// exit code, a piece of text on the expected stream, and silence on the other stream. Status 0
// means help was printed and 2 means the call itself was wrong.
TEST_F(ProgramTest, AnswersUsageWithTheExitCodesOfUnixTools) {
  // An empty out_has or err_has sets no condition of its own, because find("") returns 0 and not
  // npos. What the other stream must look like comes from the status branch in the loop.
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
      {{"import", "a", "b"}, 2, "", "velair-aircraft: b: unexpected argument\n"},
      // Blanks, quotes and backslashes reach the program as given (a command line on Windows).
      {{"import", "a", "two words \"quoted\" \\\"escaped\\\" \\"},
       2,
       "",
       "velair-aircraft: two words \"quoted\" \\\\\"escaped\\\\\" \\\\: unexpected argument\n"},
      {{"--dir", "x"}, 2, "", "Usage: velair-aircraft"},
      {{"--dir", "x", "check"},
       2,
       "",
       "velair-aircraft: --dir: an option of the commands; give it after the command\n"},
      {{"-x"}, 2, "", "velair-aircraft: -x: unknown option\n"},
      {{"check", "-x", "--dir", "db"}, 2, "", "velair-aircraft: -x: unknown option\n\nReport every problem"},
      {{"import", ""}, 2, "", "velair-aircraft: FILE: empty file name\n"},
      {{"export", "--output", ""}, 2, "", "velair-aircraft: --output: empty file name\n"},
      {{"install", "--empty", "--bogus"}, 2, "", "Usage: velair-aircraft install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    // A good call leaves stderr empty, a refused one leaves stdout empty, so a script can pipe the
    // output without picking messages out of it. rfind with position 0 is a prefix test: the
    // program's name must be the very start of stderr.
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("velair-aircraft: ", 0), 0u) << r.err;
    }
  }
  const ProgramRun v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  // regex_match has to cover the whole output, so the line needs three groups of digits and one
  // newline at the end. "velair-aircraft 1.2.3\n" would pass; "velair-aircraft 1.2\n" or a second
  // line would not.
  EXPECT_TRUE(std::regex_match(v.out, std::regex("velair-aircraft [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << v.out;
}

// "--" ends the options, of every command and of the program before it: after it every argument is
// one of the command's own, whatever it starts with. An option's value is the argument after it.
TEST_F(ProgramTest, DoubleDashEndsTheOptionsOfEveryCommand) {
  // Both the file name and the manufacturer begin with a dash. Import and report must therefore
  // take a word that looks like an option as an operand, which is what the "--" in the calls below
  // decides.
  write_file(scratch.path / "-dash.csv", "aircraft,manufacturer\r\nZ-242,-zlin\r\n");
  ASSERT_EQ(run({"install", "--empty", "--dir", "db", "--"}).status, 0);
  const ProgramRun imported = run({"import", "--dir", "db", "--", "-dash.csv"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "imported 1 record\n");
  const ProgramRun exported = run({"export", "--dir", "db", "--"});
  // The row has no number column, so the record gets 2, the lowest number there is. The leading
  // \r\n ties the match to the start of a row.
  EXPECT_NE(exported.out.find("\r\n2,Z-242,"), std::string::npos) << exported.out;
  const ProgramRun listing = run({"report", "--dir", "db", "--by", "manufacturer", "--", "-zlin"});
  EXPECT_EQ(listing.status, 0) << listing.err;
  // The search text was typed as -zlin and the heading shows it in upper case, as the record
  // stores it.
  EXPECT_NE(listing.out.find("MANUFACTURER  -ZLIN"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("Matches Total =  1"), std::string::npos) << listing.out;

  // The bytes expected in a written file are the stdout of an earlier call with the same
  // selection, so these rows prove that --output changes only where the text goes.
  struct Written {
    std::vector<std::string> args;
    std::string file, bytes;
  };
  // The file names start with a dash too. They must work both as a separate argument right after
  // --output and joined to it with =, with or without a later "--".
  const Written written[] = {
      {{"export", "--dir", "db", "--output", "-x.csv"}, "-x.csv", exported.out},
      {{"export", "--dir", "db", "--output=-y.csv", "--"}, "-y.csv", exported.out},
      {{"report", "--dir", "db", "--output", "-r.txt", "--by", "manufacturer", "--", "-zlin"},
       "-r.txt",
       listing.out},
      {{"report", "--output=-s.txt", "--dir", "db", "--by", "manufacturer", "--", "-zlin"},
       "-s.txt",
       listing.out},
  };
  for (const Written& w : written) {
    SCOPED_TRACE(testing::PrintToString(w.args));
    const ProgramRun r = run(w.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(scratch.path / w.file), w.bytes);
  }
  // The output of a plain check is the yardstick: "--" after the options, or before the command's
  // name, must change nothing in it.
  const ProgramRun checked = run({"check", "--dir", "db"});
  const std::vector<std::string> ended[] = {{"check", "--dir", "db", "--"}, {"--", "check", "--dir", "db"}};
  for (const std::vector<std::string>& args : ended) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, checked.out);
  }

  // An argument past "--" that the command has no place for is told as one, never as an option.
  struct Refused {
    std::vector<std::string> args;
    std::string err;  // before the usage
  };
  // A row with two wrong arguments lists two messages, in the order of the command line: parsing
  // goes on past the first problem. In the row with -x before "--" and y after it, the first is an
  // unknown option and the second an unexpected argument.
  const Refused refused[] = {
      {{"check", "--dir", "db", "--", "--dir", "db"},
       "velair-aircraft: --dir: unexpected argument\nvelair-aircraft: db: unexpected argument\n"},
      {{"import", "--dir", "db", "--", "-dash.csv", "--"}, "velair-aircraft: --: unexpected argument\n"},
      {{"repair", "--", "-x"}, "velair-aircraft: -x: unexpected argument\n"},
      {{"install", "--dir", "db", "--", "--force"}, "velair-aircraft: --force: unexpected argument\n"},
      {{"report", "--dir", "db", "--", "-a", "-b"}, "velair-aircraft: -b: unexpected argument\n"},
      {{"export", "--dir", "db", "-x", "--", "y"},
       "velair-aircraft: -x: unknown option\nvelair-aircraft: y: unexpected argument\n"},
      // "--" as an option's value is the end of the options one place too early.
      {{"export", "--dir", "db", "--output", "--", "-x.csv"},
       "velair-aircraft: --output: \"--\" is no file name (a FILE that starts with - goes right after "
       "--output)\n"},
      {{"check", "--dir", "--", "db"},
       "velair-aircraft: --dir: \"--\" is no directory name (a DIR that starts with - goes right after "
       "--dir)\n"},
      {{"--", "--version"}, "velair-aircraft: unknown command \"--version\"\n"},
  };
  // Taken before the refused calls and compared after all of them: a usage error must be found
  // before a command touches the data base. The install and export rows would otherwise have work
  // to do on it.
  const auto before = files_of(db);
  for (const Refused& r : refused) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    // The name run is taken by the fixture's method; a local of that name would be in scope in its
    // own initialiser and hide the method there.
    const ProgramRun run_ = run(r.args);
    EXPECT_EQ(run_.status, 2);
    EXPECT_EQ(run_.out, "");
    // The expected text already ends with a newline, so the one added here asks for the blank line
    // before the usage. That also rules out a further message: a third line after the two expected
    // ones would stand where the blank line has to be.
    EXPECT_EQ(run_.err.substr(0, r.err.size() + 1), r.err + "\n");
  }
  EXPECT_EQ(files_of(db), before);
}

// Every help fits 80 columns and shows each value by its placeholder alone; the printer and the
// variables are the full-screen program's, in the program's help only.
TEST_F(ProgramTest, HelpFitsEightyColumnsAndNamesItsValues) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shows;
  };
  const Case cases[] = {
      {{"--help"},
       {"Usage: velair-aircraft [OPTIONS] [COMMAND]\n", "  --printer WHERE ", "\nCommands:\n  export ",
        "else to VELAIR_PRINTER, else", "\nEnvironment:\n  VELAIR_PRINTER ", "\n  VELAIR_LIST_RATE "}},
      {{"export", "--help"}, {"  --dir DIR ", "  --format csv|json ", "  --output FILE "}},
      {{"import", "--help"},
       {"Usage: velair-aircraft import [OPTIONS] FILE\n", "\nArguments:\n  FILE ", "  --format csv|json "}},
      {{"check", "--help"}, {"Usage: velair-aircraft check [OPTIONS]\n", "  --dir DIR "}},
      {{"repair", "--help"}, {"  --dir DIR "}},
      {{"install", "--help"}, {"  --force ", "  --empty "}},
      {{"report", "--help"},
       {"Usage: velair-aircraft report [OPTIONS] [TEXT]\n", "  TEXT ", "  --by name|manufacturer|engines\n",
        "  --output FILE "}},
      {{"report", "--by", "author"}, {"Usage: velair-aircraft report "}},  // the help after a usage error
  };
  // Counts characters, not bytes, by skipping UTF-8 continuation bytes, whose top two bits are 10.
  // An é, stored as C3 A9, counts once. The count equals the width on screen as long as a
  // character takes one column.
  const auto columns = [](const std::string& line) {
    return std::count_if(line.begin(), line.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramRun r = run(c.args);
    // Asked-for help goes to stdout and the help after a usage error to stderr. Joining them lets
    // the last row, with its wrong --by value, go through the same checks as the others.
    const std::string help = r.out + r.err;
    for (const std::string& line : lines_of(help)) EXPECT_LE(columns(line), 80) << line;
    for (const std::string& shown : c.shows)
      EXPECT_NE(help.find(shown), std::string::npos) << shown << "\n" << help;
    for (const char* placeholder : {"TEXT TEXT", "FILE TEXT", "REQUIRED", ":{", "SUBCOMMAND"})
      EXPECT_EQ(help.find(placeholder), std::string::npos) << placeholder << "\n" << help;
    // Only the first row is the program's own help. A command's help must not mention the
    // environment variables or the printer, because they belong to the full-screen program.
    if (c.args[0] != "--help") {
      EXPECT_EQ(help.find("VELAIR_"), std::string::npos) << help;
      EXPECT_EQ(help.find("prints to"), std::string::npos) << help;
    }
  }
}

// "/?" asks for help where the system's own programs take it so (Windows), anywhere before a "--";
// elsewhere, and after a "--", it is an argument like any other.
TEST_F(ProgramTest, SlashQuestionIsHelpWhereTheSystemTakesItSo) {
  // The answer is asked of the system layer at run time, so the same test holds on both kinds of
  // system and takes the matching branch below.
  const bool is_help = console::system::slash_question_is_help();
  const std::vector<std::string> calls[] = {{"/?"}, {"import", "/?"}, {"report", "--by", "engines", "/?"}};
  for (const std::vector<std::string>& args : calls) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> asked = args;
    // Builds the same call with --help in place of "/?", for example import --help from import /?.
    // Its output is the text that "/?" must give where it counts as help, so no help text is
    // repeated here.
    std::replace(asked.begin(), asked.end(), std::string("/?"), std::string("--help"));
    const ProgramRun r = run(args);
    const ProgramRun h = run(asked);
    ASSERT_EQ(h.status, 0);
    if (is_help) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, h.out);
    } else {
      // No fixed code is asked for, because as a plain argument "/?" can be an unknown command in
      // one call and a file name in another, and those fail with different codes.
      EXPECT_NE(r.status, 0);
      EXPECT_EQ(r.out, "");
    }
  }
  // Holds on both kinds of system: after "--" the text is a file to import. Help would end with 0
  // and a usage error with 2, so status 1 shows that the call was accepted and then failed at its
  // work.
  const ProgramRun operand = run({"import", "--", "/?"});
  EXPECT_EQ(operand.status, 1);
  EXPECT_EQ(operand.out, "");
}

// Without --dir the commands take the directory from PARM.OVL in the working directory. The test
// goes through three states of that file: absent, naming a folder, and holding a line from which
// no directory is accepted.
TEST_F(ProgramTest, FindsTheDirectoryInTheParametersFileWithoutCreatingOne) {
  const ProgramRun missing = run({"export"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(
      missing.err,
      "velair-aircraft: PARM.OVL: missing in the working directory; name the aircraft directory with --dir "
      "DIR\n");
  // Looking for the parameters must not leave a file behind. A PARM.OVL made here would turn the
  // next call's clear message into a different result.
  EXPECT_FALSE(fs::exists(scratch.path / "PARM.OVL"));

  // A DOS path without a drive is taken from the working directory, names matched without regard to
  // case.
  write_empty_data_base(scratch.path / "Planes");
  // Record 5 marks this data base: finding it in the export proves that the folder called Planes
  // was opened, although the file names it PLANES with a DOS backslash at the end.
  add_through_the_form(scratch.path / "Planes", {{5, {"ZLIN"}}});
  write_file(scratch.path / "PARM.OVL", parameters_naming("PLANES\\"));
  const ProgramRun found = run({"export"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("\r\n5,ZLIN,"), std::string::npos) << found.out;

  // One line with two values, the first of them a path. The call must fail with a message that
  // names PARM.OVL as the source; the test fixes only the start of that message, not the reason.
  write_file(scratch.path / "PARM.OVL", "\"C:\\VLR\\\",\"x\"\r\n");
  const ProgramRun cut = run({"export"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err.rfind("velair-aircraft: PARM.OVL: ", 0), 0u) << cut.err;
}

// Old data files hold codes the form cannot type (1..31, 127), at either end of a value too; an
// export writes a symbol for each. Only a..z are left out: an import stores them in upper case, as
// the form does.
std::map<int, std::vector<std::string>> every_code() {
  std::string codes;
  // Starts at 1, so code 0 is left out. The loop collects 229 codes: 255 less the 26 small
  // letters.
  for (int c = 1; c < 256; ++c)
    if (c < 'a' || c > 'z') codes += static_cast<char>(c);
  std::map<int, std::vector<std::string>> records;
  int n = 100;
  // Cuts the codes into pieces of 48, one record each: 229 codes give records 100 to 104, the last
  // with 37 codes. The blank is the 32nd character of the first piece, well inside it, so trimming
  // at the ends cannot lose it.
  for (std::size_t i = 0; i < codes.size(); i += 48, ++n) {
    records[n].assign(store::field_count, "");
    records[n][0] = "CODES " + std::to_string(i);
    records[n][18] = codes.substr(i, 48);
  }
  // After the loop n is 105, a record of its own for control codes at the very ends of a value.
  // The literal is split because A, C and E are hex digits and would otherwise be read as part of
  // the \x01 escape.
  records[n] = {
      "\x01"
      "ACE\x1F"};
  // The assignment above left a vector of one value. It has to grow to the full number of fields
  // before index 19 is written.
  records[n].resize(store::field_count);
  records[n][19] =
      "\x7F"
      "X \x10";
  return records;
}

// Full round trip for both formats: fill a data base, export it, import the text into a new one
// and compare the files. Equal files mean that the values, the record numbers and the indexes all
// come back, which comparing two exports would not show.
TEST_F(ProgramTest, AnExportImportedIntoAnEmptyDataBaseGivesTheSameFiles) {
  write_empty_data_base(db);
  std::map<int, std::vector<std::string>> records = every_code();
  // insert keeps a record already present under the same number, so the expected count further
  // down is taken from the merged map and not from the two sizes added up.
  records.insert(fleet.begin(), fleet.end());
  add_through_the_form(db, records);
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const ProgramRun exported = run({"export", "--dir", db.string(), "--format", format});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // A folder for each format, so the JSON import does not meet the numbers that the CSV import
    // has already used.
    const fs::path copy = scratch.path / (std::string("copy_") + format);
    ASSERT_EQ(run({"install", "--empty", "--dir", copy.string()}).status, 0);
    const ProgramRun imported =
        run({"import", "--dir", copy.string(), "--format", format, "-"}, exported.out);
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported " + std::to_string(records.size()) + " records\n");
    EXPECT_EQ(files_of(copy), files_of(db));
  }
}

// An import is all or nothing: one bad value keeps the good rows out too. The test checks that the
// problems come as one list in the order of the text, and that the data base's files stay as they
// were.
TEST_F(ProgramTest, ARefusedImportReportsEveryRowAndChangesNoFile) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  const auto before = files_of(db);
  // An empty errors list means that the exact text is not fixed. Such a row still has to fail, say
  // that nothing was imported and leave the files alone.
  struct Case {
    const char* format;
    std::string input;
    std::vector<std::string> errors;
  };
  // Places are line and column in characters, counted from 1. In the first input the row
  // 12,again,€ has its third field at column 10, after two digits, a comma, five letters and a
  // comma. That row has two problems, its number and its engines, which makes four in all; the row
  // 12,fine,1 has none and is still not stored.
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
    // The name stays in.csv for the JSON input too, so --format in the call below is what selects
    // the reader there.
    write_file(scratch.path / "in.csv", c.input);
    const ProgramRun r = run({"import", "--dir", db.string(), "--format", c.format, "in.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string expected;
    for (const std::string& e : c.errors) expected += "velair-aircraft: " + e + "\n";
    if (!c.errors.empty()) {
      // The whole of stderr is compared, so an extra, missing or reordered message fails as well
      // as a changed one.
      EXPECT_EQ(r.err, expected);
    }
    EXPECT_NE(r.err.find("nothing imported"), std::string::npos) << r.err;
    EXPECT_EQ(files_of(db), before);
  }
}

// Numbers 2 and 4 are taken and gamma asks for 3. Beta comes first in the text but must not get 3,
// the lowest free number at that point: given numbers are set aside first, then beta gets 5 and
// delta 6.
TEST_F(ProgramTest, ImportsFromStandardInputUnderTheLowestFreeNumbers) {
  write_empty_data_base(db);
  add_through_the_form(db, {{2, {"A1"}}, {4, {"A2"}}});
  // The input begins with a UTF-8 byte order mark and uses bare newlines. The mark must not become
  // part of the first column's name, or aircraft would be an unknown column.
  const ProgramRun r = run({"import", "--dir", db.string(), "-"},
                           "\xEF\xBB\xBF"
                           "aircraft,number\nbeta,\ngamma,3\ndelta,\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "imported 3 records\n");
  EXPECT_EQ(numbers_and_names(run({"export", "--dir", db.string()}).out),
            (std::vector<std::string>{"number,aircraft", "2,A1", "3,GAMMA", "4,A2", "5,BETA", "6,DELTA"}));
}

TEST_F(ProgramTest, ExportsIntoAFileOnlyWhenTheWholeExportIsThere) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  const fs::path out = scratch.path / "out.csv";
  // The file exists beforehand, so a successful export has to replace its content completely:
  // anything left of the old bytes would break the comparison with stdout.
  write_file(out, "old bytes");
  const ProgramRun to_stdout = run({"export", "--dir", db.string()});
  const ProgramRun to_file = run({"export", "--dir", db.string(), "--output", "out.csv"});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(out), to_stdout.out);

  const ProgramRun nowhere = run({"export", "--dir", "db", "--output", "missing/out.csv"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(slashed(nowhere.err).rfind("velair-aircraft: missing/out.csv: ", 0), 0u) << nowhere.err;

  // A failed export leaves the old file, and no other.
  write_file(out, "old bytes");
  // Compared once more after both failing exports. A half-written out.csv or a leftover temporary
  // file beside it would show up as a difference.
  const auto names_before = files_of(scratch.path);
  const ProgramRun no_data =
      run({"export", "--dir", (scratch.path / "nothing").string(), "--output", "out.csv"});
  EXPECT_EQ(no_data.status, 1);
  EXPECT_EQ(slashed(no_data.err)
                .rfind("velair-aircraft: " + (scratch.path / "nothing").generic_string() + "/: ", 0),
            0u)
      << no_data.err;
  // The folder and its other files remain, so this is a data base with a part missing and not a
  // missing directory. The message must name the lost file.
  fs::remove(db / "AIRCRAFT.DAT");
  const ProgramRun torn = run({"export", "--dir", db.string(), "--output", "out.csv"});
  EXPECT_EQ(torn.status, 1);
  EXPECT_EQ(slashed(torn.err), "velair-aircraft: " + (db / "AIRCRAFT.DAT").generic_string() +
                                   ": no such file (no data base here; install makes one)\n");
  EXPECT_EQ(files_of(scratch.path), names_before);
}

// A folder of the path that is missing is told apart from a file where a folder must be.
TEST_F(ProgramTest, TellsAMissingFolderOfThePathFromAFile) {
  write_empty_data_base(db);
  write_file(scratch.path / "plain", "x");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Messages about a data base give the full path with a slash at the end, even when --dir was
  // relative. File operands and --output are named as they were typed.
  const auto named = [&](const char* dir) { return (scratch.path / dir).generic_string() + "/: "; };
  // The wording depends on what the path was for. Under the folder "missing", an export says there
  // is no such directory because it has to create a file in it, while an import says there is no
  // such file.
  const Case cases[] = {
      {{"export", "--dir", "db", "--output", "missing/out.csv"}, "missing/out.csv: no such directory"},
      {{"export", "--dir", "db", "--output", "plain/out.csv"},
       "plain/out.csv: a folder of the path is not a directory"},
      {{"import", "--dir", "db", "missing/rows.csv"}, "missing/rows.csv: no such file"},
      {{"import", "--dir", "db", "plain/rows.csv"}, "plain/rows.csv: no such directory"},
      {{"check", "--dir", "missing/db"}, named("missing/db") + "no such directory"},
      {{"check", "--dir", "plain/db"}, named("plain/db") + "a folder of the path is not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slashed(r.err), "velair-aircraft: " + c.err + "\n");
  }
}

// An empty DIR is what an unset variable gives: it must not fall back on the data base PARM.OVL names.
TEST_F(ProgramTest, AnEmptyDirectoryIsAUsageErrorForEveryCommand) {
  // A working data base that PARM.OVL names is the trap: if an empty --dir counted as no --dir,
  // the calls would succeed on it. Import would then add CUB, which the comparison at the end
  // would catch.
  write_empty_data_base(scratch.path / "Planes");
  add_through_the_form(scratch.path / "Planes", {{5, {"ZLIN"}}});
  write_file(scratch.path / "PARM.OVL", parameters_naming("PLANES\\"));
  const auto before = files_of(scratch.path / "Planes");
  const std::vector<std::vector<std::string>> calls{
      {"export"}, {"import", "-"}, {"check"}, {"repair"}, {"install", "--force", "--empty"}};
  for (const std::vector<std::string>& call : calls) {
    std::vector<std::string> args = call;
    // Inserted behind the command's name, since the program refuses --dir in front of it.
    args.insert(args.begin() + 1, {"--dir", ""});
    SCOPED_TRACE(testing::PrintToString(args));
    // The same input is offered in all the calls; it is there for import, whose "-" operand reads
    // standard input.
    const ProgramRun r = run(args, "aircraft\nCUB\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("velair-aircraft: --dir: empty directory name\n\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage: velair-aircraft " + call[0]), std::string::npos) << r.err;
  }
  EXPECT_EQ(files_of(scratch.path / "Planes"), before);
}

// Two shapes of the mistake: the path is itself a plain file, or it runs through one. The messages
// differ, so the user can tell which part of the path is wrong. The file must still hold its x
// afterwards.
TEST_F(ProgramTest, SaysWhatIsWrongWithADirectoryThatIsNone) {
  write_file(scratch.path / "plain", "x");
  expect_every_command_refuses("plain", "is not a directory");
  expect_every_command_refuses("plain/sub", "a folder of the path is not a directory");
  EXPECT_EQ(read_file(scratch.path / "plain"), "x");

  // Under --output too, and a name from the command line is quoted visibly.
  write_empty_data_base(db);
  const ProgramRun quoted = run({"export", "--dir", "db", "--output", "plain/\x7f[2J.csv"});
  EXPECT_EQ(quoted.status, 1);
  // The message shows the DEL byte as the four characters \x7f, so the terminal does not get the
  // raw byte. as_written puts the folder's separator in the form this system uses in messages.
  EXPECT_EQ(quoted.err, "velair-aircraft: " + as_written("plain/") +
                            "\\x7f[2J.csv: a folder of the path is not a directory\n");
}

// A directory's name holds what its maker typed: no command sends a control character of it to the
// terminal, whether the directory is missing, empty or holds a data base with problems; a failure
// names it quoted. DEL: a control character that every system allows in a name.
TEST_F(ProgramTest, DirectoryNamesAreQuotedVisiblyByEveryCommand) {
  const std::string name = "db\x7f[2J\x7f";
  // The calls of one state share the folder and run in this order. Install stands last because it
  // can make a data base there, and the others would then no longer meet a missing or empty
  // folder.
  const std::vector<std::vector<std::string>> calls{
      {"export"}, {"import", "-"}, {"check"}, {"repair"}, {"install", "--empty"}};
  for (const char* state : {"missing", "empty", "damaged"}) {
    const fs::path dir = scratch.path / name;
    // Clears what the previous state left, above all the data base that install may have made.
    fs::remove_all(dir);
    if (std::string_view(state) != "missing") fs::create_directory(dir);
    if (std::string_view(state) == "damaged") {
      write_empty_data_base(dir);
      add_through_the_form(dir, fleet);
      // With one index file gone the data base exists but has a problem, which takes the commands
      // down other message paths than a missing or empty folder.
      fs::remove(dir / "S.IDX");
    }
    // Takes a copy of the call, because --dir is inserted into it and the list is used again for
    // the next state.
    for (std::vector<std::string> args : calls) {
      args.insert(args.begin() + 1, {"--dir", name});
      SCOPED_TRACE(std::string(state) + " " + testing::PrintToString(args));
      const ProgramRun r = run(args, "aircraft\nCUB\n");
      EXPECT_EQ((r.out + r.err).find('\x7f'), std::string::npos) << r.out << r.err;
      // A call that succeeds need not mention the directory at all. One that fails must name it in
      // the quoted form, so dropping the name is no way to pass.
      if (r.status != 0) {
        EXPECT_NE((r.out + r.err).find("db\\x7f[2J\\x7f"), std::string::npos) << r.out << r.err;
      }
    }
  }
}

// By whatever name: a hard link too.
TEST_F(ProgramTest, ExportNeverWritesOverAFileOfTheDataBase) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  // Another directory entry for the same file: its name and folder say nothing about the data
  // base, so only a check of the file's identity can refuse it.
  fs::create_hard_link(db / "RECORD.IDX", scratch.path / "hard");
  const auto before = files_of(db);
  struct Case {
    const char* output;
    std::string what;
  };
  const Case cases[] = {
      {"db/AIRCRAFT.DAT", "is the data base's AIRCRAFT.DAT" + writes_over},
      {"hard", "is the data base's RECORD.IDX" + writes_over},
      // Nor makes one: the data base would take it for its own (an import's journal).
      {"db/AIRCRAFT.IMP", writes_one},
  };
  for (const Case& c : cases) expect_export_refused(c.output, c.what);
  // A directory as the output gets its own message, even though this one is the data base's
  // folder.
  const ProgramRun into_directory = run({"export", "--dir", "db", "--output", "db"});
  EXPECT_EQ(into_directory.status, 1);
  EXPECT_EQ(into_directory.err, "velair-aircraft: db: is a directory\n");
  EXPECT_EQ(files_of(db), before);
}

// Letters outside ASCII in every argument that names a folder or a file, and in a search text: what
// is made carries the name as given, and messages name it so.
TEST_F(ProgramTest, NamesOutsideAsciiAreTakenAsWritten) {
  const std::string fleet_dir = "Flotte_\xc3\xa9", rows = "Liste_\xc3\xbc.csv",
                    sorted = "Sortie_\xc3\xa9.csv";
  // How the name is stored and shown again: the letters a to z go to upper case, while ü and é
  // stay small.
  const std::string name = "F\xc3\xbcR R\xc3\xa9GIS";
  // A UTF-8 name as the path of this system (a char string would be read in its code page).
  const auto at = [&](const std::string& utf8) {
    return scratch.path / fs::path(std::u8string(utf8.begin(), utf8.end()));
  };
  const ProgramRun made = run({"install", "--empty", "--dir", fleet_dir});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(slashed(made.out),
            "installed a new data base in " + at(fleet_dir).generic_string() + "/ (no records)\n");
  EXPECT_TRUE(fs::is_regular_file(at(fleet_dir) / "RECORD.IDX"));

  // Folder, file name and values all carry letters outside ASCII. With no number column the record
  // becomes number 2, which the exported row is checked for below.
  write_file(at(rows), "aircraft,engines,manufacturer\nF\xc3\xbcr R\xc3\xa9gis,1,Soci\xc3\xa9t\xc3\xa9\n");
  const ProgramRun imported = run({"import", "--dir", fleet_dir, rows});
  EXPECT_EQ(imported.out, "imported 1 record\n") << imported.err;
  EXPECT_EQ(run({"check", "--dir", fleet_dir}).out, "0 problems\n");
  const ProgramRun exported = run({"export", "--dir", fleet_dir, "--output", sorted});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(read_file(at(sorted)).find("\n2," + name + ",1,"), std::string::npos) << read_file(at(sorted));
  // The search text must match the stored manufacturer although it is typed in small letters, and
  // its é has to survive the way from the command line to the comparison.
  const ProgramRun found =
      run({"report", "--dir", fleet_dir, "--by", "manufacturer", "Soci\xc3\xa9t\xc3\xa9"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find(name), std::string::npos) << found.out;

  // A name of the data base's files in that folder is refused, as in any other.
  const ProgramRun refused = run({"export", "--dir", fleet_dir, "--output", fleet_dir + "/9.IDX"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(slashed(refused.err), "velair-aircraft: " + fleet_dir + "/9.IDX: " + writes_one + "\n");
  EXPECT_FALSE(fs::exists(at(fleet_dir) / "9.IDX"));
  const ProgramRun missing = run({"check", "--dir", "Flotte_\xc3\xb6"});
  EXPECT_EQ(slashed(missing.err),
            "velair-aircraft: " + at("Flotte_\xc3\xb6").generic_string() + "/: no such directory\n");
}

TEST_F(ProgramTest, TheFormatFollowsTheFileExtensionUnlessGiven) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  // The first byte tells the formats apart: JSON starts with [ and CSV with the n of its header's
  // "number".
  struct Case {
    std::vector<std::string> options;
    const char* output;
    char first;
  };
  // Letter case does not matter and only the last extension counts, so fleet.json.txt is written
  // as CSV. A file called just json has no extension and gets CSV too. With --format given, the
  // name has no say.
  const Case cases[] = {
      {{}, "fleet.json", '['},
      {{}, "FLEET.Json", '['},
      {{}, "fleet.csv", 'n'},
      {{}, "fleet.json.txt", 'n'},
      {{}, "json", 'n'},
      {{"--format", "csv"}, "forced.json", 'n'},
      {{"--format", "json"}, "forced.csv", '['},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> args{"export", "--dir", "db", "--output", c.output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(scratch.path / c.output).substr(0, 1), std::string(1, c.first));
  }

  // A JSON file is read as JSON by its name alone.
  ASSERT_EQ(run({"install", "--empty", "--dir", "copy"}).status, 0);
  const ProgramRun imported = run({"import", "--dir", "copy", "fleet.json"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(files_of(scratch.path / "copy"), files_of(db));
  // The option also wins when reading: JSON text forced through the CSV reader is refused,
  // whatever the name suggests.
  EXPECT_EQ(run({"import", "--dir", "copy", "--format", "csv", "FLEET.Json"}).status, 1);
}

}  // namespace
}  // namespace commands_test
