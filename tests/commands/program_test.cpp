// The built program on real files: the calls and exit codes, export, import and their round trip.
#include "program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <regex>

#include "console/headless.h"
#include "store/store.h"
#include "ui/context.h"

namespace commands_test {
namespace {

// The program with descriptors of this process as its own (its number -> ours); its exit status.
int run_with_descriptors(const fs::path& cwd, const std::vector<std::string>& args,
                         const std::map<int, int>& descriptors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (auto [theirs, ours] : descriptors) posix_spawn_file_actions_adddup2(&actions, ours, theirs);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const pid_t pid = spawn_program(args, actions);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything a descriptor gives until its end, which it then closes.
std::string drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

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
      {{"import", "a", "b"}, 2, "", "velair-aircraft: b: unexpected argument\n"},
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

// An empty DIR is what an unset variable gives: it must not fall back on the data base PARM.OVL names.
TEST_F(ProgramTest, AnEmptyDirectoryIsAUsageErrorForEveryCommand) {
  write_empty_data_base(scratch.path / "Planes");
  add_through_the_form(scratch.path / "Planes", {{5, {"ZLIN"}}});
  write_file(scratch.path / "PARM.OVL",
             "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\PLANES\\\","
             "\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n");
  const auto before = files_of(scratch.path / "Planes");
  const std::vector<std::vector<std::string>> calls{
      {"export"}, {"import", "-"}, {"check"}, {"repair"}, {"install", "--force", "--empty"}};
  for (const std::vector<std::string>& call : calls) {
    std::vector<std::string> args = call;
    args.insert(args.begin() + 1, {"--dir", ""});
    SCOPED_TRACE(testing::PrintToString(args));
    const ProgramRun r = run(args, "aircraft\nCUB\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("velair-aircraft: --dir: empty directory name\n\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage: velair-aircraft " + call[0]), std::string::npos) << r.err;
  }
  EXPECT_EQ(files_of(scratch.path / "Planes"), before);
}

TEST_F(ProgramTest, SaysWhatIsWrongWithADirectoryThatIsNone) {
  write_file(scratch.path / "plain", "x");
  fs::create_symlink("loop", scratch.path / "loop");
  struct Case {
    const char* dir;
    const char* what;
  };
  const Case cases[] = {{"plain", "is not a directory"},
                        {"loop", "too many levels of symbolic links"},
                        {"plain/sub", "a folder of the path is not a directory"}};
  const std::vector<std::vector<std::string>> calls{
      {"export"}, {"import", "-"}, {"check"}, {"repair"}, {"install"}};
  for (const Case& c : cases) {
    for (std::vector<std::string> args : calls) {
      args.insert(args.begin() + 1, {"--dir", c.dir});
      SCOPED_TRACE(testing::PrintToString(args));
      const ProgramRun r = run(args, "aircraft\nCUB\n");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "velair-aircraft: " + (scratch.path / c.dir).string() + "/: " + c.what + "\n");
    }
  }
  EXPECT_EQ(read_file(scratch.path / "plain"), "x");

  // Under --output too, and a name from the command line is quoted visibly.
  write_empty_data_base(db);
  const ProgramRun quoted = run({"export", "--dir", "db", "--output", "plain/\x1b[2J.csv"});
  EXPECT_EQ(quoted.status, 1);
  EXPECT_EQ(quoted.err, "velair-aircraft: plain/\\x1b[2J.csv: a folder of the path is not a directory\n");
}

// A directory's name holds what its maker typed: no command sends a control byte of it to the
// terminal, whether the directory is missing, empty or holds a data base with problems; a failure
// names it quoted.
TEST_F(ProgramTest, DirectoryNamesAreQuotedVisiblyByEveryCommand) {
  const std::string name = "db\x1b[2J\x07";
  const std::vector<std::vector<std::string>> calls{
      {"export"}, {"import", "-"}, {"check"}, {"repair"}, {"install", "--empty"}};
  for (const char* state : {"missing", "empty", "damaged"}) {
    const fs::path dir = scratch.path / name;
    fs::remove_all(dir);
    if (std::string_view(state) != "missing") fs::create_directory(dir);
    if (std::string_view(state) == "damaged") {
      write_empty_data_base(dir);
      add_through_the_form(dir, fleet);
      fs::remove(dir / "S.IDX");
    }
    for (std::vector<std::string> args : calls) {
      args.insert(args.begin() + 1, {"--dir", name});
      SCOPED_TRACE(std::string(state) + " " + testing::PrintToString(args));
      const ProgramRun r = run(args, "aircraft\nCUB\n");
      EXPECT_EQ((r.out + r.err).find_first_of("\x1b\x07"), std::string::npos) << r.out << r.err;
      if (r.status != 0) {
        EXPECT_NE((r.out + r.err).find("db\\x1b[2J\\x07"), std::string::npos) << r.out << r.err;
      }
    }
  }
}

// By whatever name: another case, a hard link, a symbolic link.
TEST_F(ProgramTest, ExportNeverWritesOverAFileOfTheDataBase) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  fs::rename(db / "S.IDX", db / "s.idx");
  fs::create_hard_link(db / "RECORD.IDX", scratch.path / "hard");
  fs::create_symlink("db/Z.IDX", scratch.path / "soft.csv");
  const auto before = files_of(db);
  struct Case {
    const char* output;
    std::string what;
  };
  const Case cases[] = {
      {"db/AIRCRAFT.DAT", "is the data base's AIRCRAFT.DAT"},
      {"db/s.idx", "is the data base's s.idx"},
      {"hard", "is the data base's RECORD.IDX"},
      {"soft.csv", "is the data base's Z.IDX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const ProgramRun r = run({"export", "--dir", "db", "--output", c.output});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("velair-aircraft: ") + c.output + ": " + c.what +
                         "; no command writes over a file of the data base\n");
  }
  // Nor makes one: the data base would take it for its own (an import's journal, an index of 9).
  fs::create_symlink("db/9.IDX", scratch.path / "nine.csv");
  for (const char* output : {"db/AIRCRAFT.IMP", "db/aircraft.dat", "nine.csv"}) {
    SCOPED_TRACE(output);
    const ProgramRun r = run({"export", "--dir", "db", "--output", output});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("velair-aircraft: ") + output +
                         ": is a name of the data base's files; no command writes one\n");
  }
  const ProgramRun into_directory = run({"export", "--dir", "db", "--output", "db"});
  EXPECT_EQ(into_directory.status, 1);
  EXPECT_EQ(into_directory.err, "velair-aircraft: db: is a directory\n");
  EXPECT_EQ(files_of(db), before);
  EXPECT_TRUE(fs::is_symlink(scratch.path / "soft.csv"));
}

// Only a regular file is written beside and renamed into place: a link is followed to it, and a FIFO
// or a descriptor (as the shell's >(...) gives one) is written as it is.
TEST_F(ProgramTest, ExportFollowsLinksAndWritesPipesInPlace) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  const std::string csv = run({"export", "--dir", "db"}).out;
  ASSERT_NE(csv, "");

  fs::create_directories(scratch.path / "out");
  fs::create_directories(scratch.path / "sub");
  fs::create_symlink("../sub/target.csv", scratch.path / "out" / "link.csv");
  for (const char* round : {"a missing target is made", "an existing one replaced"}) {
    SCOPED_TRACE(round);
    const ProgramRun r = run({"export", "--dir", "db", "--output", "out/link.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(scratch.path / "out" / "link.csv"));
    EXPECT_EQ(read_file(scratch.path / "sub" / "target.csv"), csv);
  }

  ASSERT_EQ(mkfifo((scratch.path / "fifo").c_str(), 0600), 0);
  const int reader = ::open((scratch.path / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ProgramRun to_fifo = run({"export", "--dir", "db", "--output", "fifo"});
  EXPECT_EQ(to_fifo.status, 0) << to_fifo.err;
  EXPECT_EQ(drain(reader), csv);
  EXPECT_TRUE(fs::is_fifo(scratch.path / "fifo"));

  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  EXPECT_EQ(run_with_descriptors(scratch.path, {"export", "--dir", "db", "--output", "/dev/fd/9"},
                                 {{9, pipe_fds[1]}}),
            0);
  ::close(pipe_fds[1]);
  EXPECT_EQ(drain(pipe_fds[0]), csv);

  for (const char* standard_output : {"-", "/dev/fd/1"}) {
    SCOPED_TRACE(standard_output);
    const ProgramRun r = run({"export", "--dir", "db", "--output", standard_output});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, csv);
  }
}

// Device nodes made in the scratch directory stand for /dev/null and /dev/full, so that a program
// that renames over its output harms nothing of the system's.
TEST_F(ProgramTest, ExportWritesDevicesInPlaceAndTellsAFullOne) {
  const fs::path null_device = scratch.path / "null", full_device = scratch.path / "full";
  if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "device nodes cannot be made here";
  const int full = ::open(full_device.c_str(), O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "device nodes cannot be opened here";
  write_empty_data_base(db);
  add_through_the_form(db, fleet);

  const ProgramRun to_null = run({"export", "--dir", "db", "--output", "null"});
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  EXPECT_TRUE(fs::is_character_file(null_device));
  const ProgramRun to_full = run({"export", "--dir", "db", "--output", "full"});
  EXPECT_EQ(to_full.status, 1);
  EXPECT_EQ(to_full.err, "velair-aircraft: full: disk full\n");
  EXPECT_TRUE(fs::is_character_file(full_device));

  // Standard output on the full device: an export, and the one line of a sound check.
  for (const char* command : {"export", "check"}) {
    SCOPED_TRACE(command);
    int err_fds[2];
    ASSERT_EQ(::pipe2(err_fds, O_CLOEXEC), 0);
    EXPECT_EQ(run_with_descriptors(scratch.path, {command, "--dir", "db"}, {{1, full}, {2, err_fds[1]}}), 1);
    ::close(err_fds[1]);
    EXPECT_EQ(drain(err_fds[0]), "velair-aircraft: standard output: cannot be written\n");
  }
  ::close(full);
}

TEST_F(ProgramTest, TheFormatFollowsTheFileExtensionUnlessGiven) {
  write_empty_data_base(db);
  add_through_the_form(db, fleet);
  struct Case {
    std::vector<std::string> options;
    const char* output;
    char first;
  };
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
  EXPECT_EQ(run({"import", "--dir", "copy", "--format", "csv", "FLEET.Json"}).status, 1);
}

}  // namespace
}  // namespace commands_test
