// report: the pages of a listing as the printer gets them, the same bytes as the search screen
// prints with "SHEET PAPER"; and its usage and failures.
#include <gtest/gtest.h>

#include <ctime>

#include "console/printer/page_text.h"
#include "console/printer/printer_choice.h"
#include "console/screen/headless.h"
#include "console/system.h"
#include "program.h"
#include "reports/reports.h"

namespace commands_test {
namespace {

// Runs the report command over a small data base and checks its standard output, error text, exit
// status and the files it leaves. A fresh fixture for each test writes the data base and a
// PARM.OVL that names it, so a run works with or without --dir. The expected pages are not stored:
// they come from the listing functions of the search screen, called in this process on a headless
// console, or from an earlier run whose output serves as the reference. Tests that set
// VELAIR_PRINTER clear it straight after the run, because the environment outlives the fixture.
class ReportTest : public ::testing::Test {
 protected:
  // Declared before db, whose initializer reads scratch.path; members are initialized in the order
  // of their declaration.
  Scratch scratch;
  fs::path db = scratch.path / "VLR" / "AIRCRAFT";  // where PARM.OVL names it, in the working directory
  // Relative names in the arguments, such as paper.prn, end up under scratch.path, where the tests
  // look for them.
  ProgramRun run(const std::vector<std::string>& args) { return run_program(scratch.path, args); }

  // 57 aircraft: more than a page of Cessnas, a few twins, a name in code page 437 and one under a
  // digit that no listing reaches.
  void SetUp() override {
    // The empty data base has to exist before the form can add records to it.
    write_empty_data_base(db);
    // Keyed by record number; the values are the form's fields in order, with the name first, the
    // engines second and the manufacturer seventh. A shorter list leaves the later fields out.
    std::map<int, std::vector<std::string>> fleet;
    // The suffix keeps the names distinct although the models repeat after 13. For k = 7 the
    // record is 107, C549-7, with one engine; for k = 13 it is C500-13, the same model as k = 0.
    // Multiples of 5 get two engines, which makes 11 twins among the 53.
    for (int k = 0; k < 53; ++k)
      fleet[100 + k] = {"C" + std::to_string(500 + 7 * (k % 13)) + "-" + std::to_string(k),
                        k % 5 ? "1" : "2",
                        "",
                        "",
                        "3400",
                        "900",
                        "CESSNA",
                        "1978",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "14200"};
    // In code page 437 byte 81 is u umlaut, 99 is O umlaut, and C9 CD BB draw a double-lined
    // corner, bar and corner. The tests below look for the same characters in UTF-8.
    fleet[2] = {"M\x81NCHEN \xC9\xCD\xBB", "2", "", "", "", "", "D\x99RNIER"};
    fleet[3] = {"BARON 58", "2", "", "", "", "", "BEECH"};
    fleet[9999] = {"ZLIN", "1", "", "", "", "", "CESSNA AIRCRAFT"};
    fleet[7] = {"9LIVES", "1", "", "", "", "", "CESSNA"};
    add_through_the_form(db, fleet);
    // The fifth value is the relative path of db and the sixth the owner's name in the heading.
    // Both must agree with what printed_on_the_screen puts into ctx.params, or the two sets of
    // pages differ.
    write_file(scratch.path / "PARM.OVL",
               "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"VLR\\AIRCRAFT\\\","
               "\"Amelia \x8Erhart\",15,0,\"(555) 010-0199\"\r\n");
  }

  // The paper of the same listing run on the search screen after "SHEET PAPER", dated today.
  std::string printed_on_the_screen(reports::ReportBy by, const std::string& typed) {
    console::HeadlessConsole hc;
    const std::tm t = console::system::local_time_of(std::time(nullptr));
    // A tm counts years from 1900 and months from 0, hence the two corrections. The headless clock
    // needs today's date because the command run for comparison dates its pages by the real one.
    hc.backend.set_time(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    ui::Context ctx{hc.con, {}, {}, {}};
    ctx.params.owner_name = "Amelia \x8Erhart";
    ctx.params.aircraft_path = db.string() + "/";
    store::Store st;
    reports::ReportState rs;
    // The state is set directly here instead of being reached by typing the command on the screen.
    rs.printer_on = true;
    rs.closing_block_due = true;
    // The answer is queued before the search starts, as the search reads it from the keyboard and
    // nobody types later. The listing by name asks for nothing, so typed is ignored for it.
    if (by != reports::ReportBy::name) hc.backend.type(typed + "\r");
    if (by == reports::ReportBy::name) reports::list_all_alphabetically(ctx, st, rs);
    if (by == reports::ReportBy::manufacturer) reports::search_manufacturer(ctx, st, rs);
    if (by == reports::ReportBy::engines) reports::search_engine_class(ctx, st, rs);
    // The printer received code page 437 bytes; page_text turns them into the UTF-8 text that the
    // command writes.
    return console::page_text(hc.printer.output);
  }
};

TEST_F(ReportTest, GivesThePagesTheSearchScreenPrints) {
  struct Case {
    std::vector<std::string> args;
    reports::ReportBy by;
    std::string typed;
    std::size_t pages;
  };
  // The last number is the count of sheets. No aircraft has seven engines, so that search is
  // expected to give a single sheet without a form feed.
  const std::vector<Case> cases = {
      {{"report"}, reports::ReportBy::name, "", 2},
      {{"report", "--by", "name"}, reports::ReportBy::name, "", 2},
      // A search's closing block follows its form feed, on a sheet of its own.
      {{"report", "--by", "manufacturer", "cessna"}, reports::ReportBy::manufacturer, "cessna", 3},
      {{"report", "--by", "engines", "21"}, reports::ReportBy::engines, "21", 2},
      {{"report", "--by", "engines", "7"}, reports::ReportBy::engines, "7", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramRun r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string screen = printed_on_the_screen(c.by, c.typed);
    EXPECT_EQ(r.out, screen);
    // Form feeds separate the sheets, so there is one sheet more than there are form feeds: the
    // full list has one form feed and counts as 2.
    std::size_t pages = 1;
    for (char ch : r.out) pages += ch == '\f';
    EXPECT_EQ(pages, c.pages);
  }
  const ProgramRun all = run({"report"});
  // Comparing with the screen alone would miss an error common to both sides, so these lines check
  // fixed text: the converted owner's name, a number padded to four places, the absent name under
  // a digit, and a closing rule with nothing after it.
  EXPECT_NE(all.out.find("AIRCRAFT List for Amelia \u00c4rhart\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("   2 M\u00fcNCHEN \u2554\u2550\u2557"), std::string::npos) << all.out;
  EXPECT_EQ(all.out.find("9LIVES"), std::string::npos);
  EXPECT_EQ(all.out.substr(all.out.size() - 80), std::string(80, '_'));
}

// TEXT is UTF-8: a character of code page 437 beyond ASCII is searched for, one outside it refused.
TEST_F(ReportTest, TakesTheTextInUtf8) {
  // The small letters are typed on purpose: the heading shows them as capitals, and the search
  // still finds record 2, stored as capitals.
  const ProgramRun dornier = run({"report", "--by", "manufacturer", "D\u00d6rnier"});
  EXPECT_NE(dornier.out.find("Searching  MANUFACTURER  D\u00d6RNIER "), std::string::npos) << dornier.out;
  EXPECT_NE(dornier.out.find("\n   2 M\u00fcNCHEN"), std::string::npos) << dornier.out;
  const ProgramRun euro = run({"report", "--dir", db.string(), "--by", "manufacturer", "\u20ac"});
  EXPECT_EQ(euro.status, 2);
  EXPECT_EQ(euro.out, "");
  EXPECT_NE(euro.err.find("not a character of code page 437"), std::string::npos) << euro.err;
}

TEST_F(ReportTest, RefusesWhatNamesNoListingAndWritesNothingIntoTheDataBase) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_has;
  };
  // Status 2 stands for a command line that is refused, status 1 for a well-formed one that fails
  // on the files, as with the folder that does not exist.
  const std::vector<Case> cases = {
      {{"report", "--by", "year"}, 2, "--by"},
      {{"report", "--by", "manufacturer"}, 2, "needs the manufacturer as TEXT"},
      {{"report", "--by", "engines", ""}, 2, "needs the number of engines as TEXT"},
      {{"report", "CESSNA"}, 2, "TEXT is for --by manufacturer or --by engines"},
      {{"report", "--by", "manufacturer", "c"}, 2, "two characters or more"},
      {{"report", "--by", "manufacturer", "A\x1b[2J"}, 2, "control character"},
      {{"report", "--dir", "nowhere"}, 1, "nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    // The option goes right after the command's name, giving report --dir DB --by year for the
    // first case. The case that brings its own --dir is left alone. Reading args[1] needs at least
    // two arguments in every case.
    if (args[1] != "--dir") args.insert(args.begin() + 1, {"--dir", db.string()});
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    // The refused text holds an escape character, which must not reach the terminal through the
    // error message.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  }

  fs::remove(db / "Q.IDX");
  // Taken after Q.IDX is removed, so the comparison would also notice a run that creates the
  // missing index again.
  const auto before = files_of(db);
  const ProgramRun missing = run({"report", "--dir", db.string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Q.IDX: no such file"), std::string::npos) << missing.err;
  EXPECT_TRUE(files_of(db) == before);
}

TEST_F(ReportTest, WritesIntoAFileWhole) {
  const ProgramRun to_stdout = run({"report", "--dir", db.string(), "--by", "engines", "2"});
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  const fs::path file = scratch.path / "twins.txt";
  // Old contents in place show that the pages replace the file and are not added to it.
  write_file(file, "old");
  const ProgramRun to_file =
      run({"report", "--dir", db.string(), "--by", "engines", "2", "--output", file.string()});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(file), to_stdout.out);
  // The folder "no" does not exist, so the output file cannot be created there.
  const ProgramRun refused =
      run({"report", "--dir", db.string(), "--output", (scratch.path / "no/such").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(slashed(refused.err).find("no/such"), std::string::npos) << refused.err;

  // The pages never go over a file of the data base, and "-" is standard output.
  const auto before = files_of(db);
  const ProgramRun over = run({"report", "--dir", db.string(), "--output", (db / "RECORD.IDX").string()});
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("no command writes over a file of the data base"), std::string::npos) << over.err;
  EXPECT_TRUE(files_of(db) == before);
  const ProgramRun dash = run({"report", "--dir", db.string(), "--by", "engines", "2", "--output", "-"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, to_stdout.out);
}

// report --printer: the pages on the full-screen program's printer, one document; a file gets the
// printer's own bytes (code page 437, CR LF), which are the page text the report command writes.
TEST_F(ReportTest, PrintsOnThePrinterTheFullScreenProgramWouldTake) {
  const std::string pages = run({"report"}).out;
  // The table of cases keeps a pointer into this string, so it must outlive the table and stay
  // unchanged.
  const std::string lpt(console::printer_file_name);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* variable;
    bool lpt_present;
    const char* file;  // where the paper goes
  };
  // The cases go down the order of choice. In the first, WHERE wins over a variable naming another
  // printer; in the third, the variable wins although the printer file is present; in the last,
  // only that file remains.
  const std::vector<Case> cases = {
      {"a path", {"--printer", "paper.prn"}, "lp:Office", false, "paper.prn"},
      {"the form with =", {"--printer=paper.prn"}, nullptr, false, "paper.prn"},
      {"without WHERE: the variable", {"--printer"}, "var.prn", true, "var.prn"},
      {"without WHERE or variable: the printer file", {"--printer"}, nullptr, true, lpt.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Paper left by the previous case would otherwise be read as this one's. Removing a file that
    // is not there is no error.
    for (const char* name : {"paper.prn", "var.prn", lpt.c_str()}) fs::remove(scratch.path / name);
    if (c.lpt_present) write_file(scratch.path / lpt, "");
    std::vector<std::string> args{"report"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.variable) test_support::set_environment("VELAIR_PRINTER", c.variable);
    const ProgramRun r = run(args);
    // Cleared before the ASSERT, which leaves the test on failure and would let the variable reach
    // later tests.
    test_support::set_environment("VELAIR_PRINTER", std::nullopt);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ALL AIRCRAFT: 2 pages printed\n");
    const std::string paper = read_file(scratch.path / c.file);
    // The raw file is checked for code page 437 bytes and CR LF first; converted, it must equal
    // the pages from standard output.
    EXPECT_NE(paper.find("M\x81NCHEN \xC9\xCD\xBB"), std::string::npos);
    EXPECT_NE(paper.find("Page 1 \r\n\r\n"), std::string::npos);
    EXPECT_EQ(console::page_text(paper), pages);
  }
}

TEST_F(ReportTest, APrinterThatIsNotReadyOrNamesNothingPrintsNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* variable;
    int status;
    std::string err;
  };
  // A printer that cannot be opened gives status 1, a name or combination that is refused gives 2.
  const std::vector<Case> cases = {
      {{"--printer", "no/such/folder.prn"},
       nullptr,
       1,
       "velair-aircraft: printer " + as_written("no/such/folder.prn") + ": not ready\n"},
      {{"--printer"},
       "lp:",
       2,
       "velair-aircraft: VELAIR_PRINTER: \"lp:\" names no printer (lp, lp:NAME or a path)\n"},
      {{"--printer", "lp:"}, nullptr, 2, "--printer: names no printer"},
      {{"--printer", "x.prn", "--output", "x.txt"}, nullptr, 2, "--output excludes --printer"},
  };
  const auto before = files_of(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args{"report"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.variable) test_support::set_environment("VELAIR_PRINTER", c.variable);
    const ProgramRun r = run(args);
    test_support::set_environment("VELAIR_PRINTER", std::nullopt);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // The message for status 1 is compared whole; for a usage error it is enough that the text
    // occurs in it.
    if (c.status == 1)
      EXPECT_EQ(r.err, c.err);
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_TRUE(files_of(db) == before);
  // Options that exclude each other are refused before either destination is created.
  EXPECT_FALSE(fs::exists(scratch.path / "x.prn"));
  EXPECT_FALSE(fs::exists(scratch.path / "x.txt"));
}

// --printer WHERE alone starts the full-screen program, which here finds no terminal.
TEST_F(ReportTest, ThePrinterOptionIsForTheFullScreenProgramAlone) {
  struct Case {
    std::vector<std::string> args;
    const char* variable;
    int status;
    std::string err_has;  // "": nothing on stderr
  };
  const std::string no_terminal(test_support::no_terminal_message());
  // Reaching the terminal message proves that the printer options were accepted. In the second
  // case a valid WHERE keeps the bad variable from mattering, and --version succeeds in spite of
  // it.
  const std::vector<Case> cases = {
      {{"--printer", "lp:Office"}, nullptr, 1, no_terminal},
      {{"--printer", "paper.prn"}, "lp:", 1, no_terminal},
      {{"--printer", "lp:"}, nullptr, 2, "--printer: names no printer"},
      {{"--printer", ""}, nullptr, 2, "--printer: names no printer"},
      {{"--printer", "lp", "export"}, nullptr, 2, "--printer is for the full-screen program"},
      {{"--printer"}, nullptr, 2, "--printer"},
      {{"--version"}, "lp:", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    if (c.variable) test_support::set_environment("VELAIR_PRINTER", c.variable);
    const ProgramRun r = run(c.args);
    test_support::set_environment("VELAIR_PRINTER", std::nullopt);
    EXPECT_EQ(r.status, c.status);
    if (c.err_has.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    if (c.status == 0) {
      // rfind with position 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(r.out.rfind("velair-aircraft ", 0), 0u) << r.out;
    }
  }
  // Without arguments the variable is checked before the terminal is.
  test_support::set_environment("VELAIR_PRINTER", "lp:");
  // Status 2 and not 1 shows which check came first, since the missing terminal would have given
  // 1.
  const ProgramRun bad = run({});
  test_support::set_environment("VELAIR_PRINTER", std::nullopt);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "velair-aircraft: VELAIR_PRINTER: \"lp:\" names no printer (lp, lp:NAME or a path)\n");
}

}  // namespace
}  // namespace commands_test
