// The built program's import on real files: what FILE may be, what it says when done or refused, and
// the memory it takes for an input of any length.
#include <gtest/gtest.h>

#include "program.h"

namespace commands_test {
namespace {

// Runs the import command as a subprocess and compares its exit status, messages and the bytes of
// the data base with exact expectations. The fixture lays out a fresh scratch directory holding an
// empty data base; a test writes its input there, imports it and reads back what the run left.
// Refusals are checked by a snapshot of the files taken before the run, which must equal one taken
// after it.
class ImportTest : public testing::Test {
 protected:
  void SetUp() override { write_empty_data_base(db); }
  ProgramRun run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(scratch.path, args, input);
  }
  // The scratch directory is the program's working directory, so a bare name finds a file written
  // there and comes back unchanged in the messages.
  ProgramRun import_file(const std::string& file, const std::string& format = "csv") {
    return run({"import", "--dir", db.string(), "--format", format, file});
  }
  Scratch scratch;
  // Initialised from scratch.path, so it must stay declared after scratch.
  fs::path db = scratch.path / "db";
};

TEST_F(ImportTest, ReadsStandardInputAndRefusesADirectoryOrAMissingFile) {
  const ProgramRun from_stdin = run({"import", "--dir", db.string(), "-"}, "aircraft\r\nfrom stdin\r\n");
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out, "imported 1 record\n");

  // Taken after the import that succeeded, so the record from standard input is part of what both
  // refusals must leave alone.
  const auto before = files_of(db);
  fs::create_directory(scratch.path / "folder");
  const ProgramRun folder = import_file("folder");
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "velair-aircraft: folder: is a directory\n");
  const ProgramRun missing = import_file("missing.csv");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "velair-aircraft: missing.csv: no such file\n");
  EXPECT_EQ(files_of(db), before);
  // The input had no number column: the record took 2, the lowest number in an empty data base,
  // and its name was stored in upper case.
  EXPECT_EQ(numbers_and_names(run({"export", "--dir", db.string()}).out),
            (std::vector<std::string>{"number,aircraft", "2,FROM STDIN"}));
}

TEST_F(ImportTest, SaysWhatItDidAndARefusedRerunSaysOneThingARow) {
  write_file(scratch.path / "rows.csv", "number,aircraft\r\n7,seven\r\n,\r\n8,eight\r\n,,\r\n0009,nine\r\n");
  const ProgramRun first = import_file("rows.csv");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "imported 3 records, skipped 2 empty rows\n");
  write_file(scratch.path / "one.json", "[{\"aircraft\": \"one\", \"engines\": 2}, {}]");
  EXPECT_EQ(import_file("one.json", "json").out, "imported 1 record, skipped 1 empty row\n");

  const auto before = files_of(db);
  const ProgramRun again = import_file("rows.csv");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(
      lines_of(again.err),
      (std::vector<std::string>{"velair-aircraft: rows.csv:2:1: number: record 7 is in use in the data base",
                                "velair-aircraft: rows.csv:4:1: number: record 8 is in use in the data base",
                                "velair-aircraft: rows.csv:6:1: number: record 9 is in use in the data base",
                                "velair-aircraft: rows.csv: nothing imported (3 problems)"}));
  EXPECT_EQ(files_of(db), before);
}

TEST_F(ImportTest, ListsAScreenfulOfProblemsThenCountsTheRestAndEchoesNoControlByte) {
  std::string csv = "aircraft,engines\r\n";
  for (int i = 0; i < 250; ++i) csv += "\x1b[2Jplane,12345\r\n";
  // A row one field short adds a single problem to the two of each row above: 250 * 2 + 1 = 501,
  // of which 100 are listed and 401 counted.
  csv += "x\r\n";
  write_file(scratch.path / "rows.csv", csv);
  const ProgramRun r = import_file("rows.csv");
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.err);
  // An assertion that ends the test, since the lines below index up to 101.
  ASSERT_EQ(lines.size(), 102u) << r.err;
  EXPECT_EQ(lines[0], "velair-aircraft: rows.csv:2:1: aircraft: control character U+001B");
  EXPECT_EQ(lines[100], "velair-aircraft: rows.csv: ... and 401 more problems");
  EXPECT_EQ(lines[101], "velair-aircraft: rows.csv: nothing imported (501 problems)");

  // The length is given because the text holds a zero byte, which would otherwise end it. The
  // names start at columns 1, 10 and 15, and the carriage return without a line feed belongs to
  // the third.
  write_file(scratch.path / "head.csv", std::string("aircraft,\x1b[2J,a\0\r\x7f\r\n", 20));
  const ProgramRun head = import_file("head.csv");
  EXPECT_EQ(head.err,
            "velair-aircraft: head.csv:1:10: \"\\x1b[2J\": unknown column\n"
            "velair-aircraft: head.csv:1:15: \"a\\x00\\x0d\\x7f\": unknown column\n"
            "velair-aircraft: head.csv: nothing imported (2 problems)\n");
}

// The data base takes at most 9,998 records: an input of any length is read through, holding no
// more than those, and each row past them is a problem.
TEST_F(ImportTest, AnInputOfAnyLengthIsReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory and time say nothing of the program's";
#endif
  constexpr long bound_kib = 64 * 1024;
  struct Case {
    const char* format;
    int rows;
    std::string column;  // of a row's place in the messages
  };
  // A CSV row takes 51 bytes and a JSON one 84, so these counts give about 30.6 and 21.0 million
  // bytes, both past the 20 MiB asserted below. Lowering either may fail that assertion.
  const Case cases[] = {{"csv", 600000, ""}, {"json", 250000, ":1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string text = c.format == std::string("csv") ? "aircraft,engines,model,year,user_notes\r\n" : "[";
    for (int i = 0; i < c.rows; ++i) {
      // Starting at 1000000 keeps the number at seven digits, so the rows are equally long.
      const std::string n = std::to_string(1000000 + i);
      text += c.format == std::string("csv")
                  ? "CESSNA " + n + ",1,172,1970,ROW " + n + " OF THE TEST\r\n"
                  : std::string(i == 0 ? "\n" : ",\n") + "{\"aircraft\":\"CESSNA " + n +
                        "\",\"engines\":1,\"model\":\"172\",\"user_notes\":\"ROW " + n + "\"}";
    }
    if (c.format == std::string("json")) text += "\n]\n";
    ASSERT_GT(text.size(), 20u << 20);
    write_file(scratch.path / "big.csv", text);
    // Both rounds use the same data base: the second finds 9998 numbers free only because the
    // first was refused whole.
    const ProgramRun r = run({"import", "--dir", db.string(), "--format", c.format, "big.csv"});
    EXPECT_EQ(r.status, 1);
    // The rows past the 9,998th, from line 10000 on: the first 100 named, the rest counted.
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 102u) << r.err.substr(0, 1000);
    const std::string what = ": number: no free record number is left for this record (" +
                             std::to_string(c.rows) + " records to add, 9998 numbers free)";
    EXPECT_EQ(lines[0], "velair-aircraft: big.csv:10000" + c.column + what);
    EXPECT_EQ(lines[99], "velair-aircraft: big.csv:10099" + c.column + what);
    // For CSV 600000 - 9998 = 590002 problems, of which 589902 are only counted.
    const long left_over = c.rows - 9998;
    EXPECT_EQ(lines[100],
              "velair-aircraft: big.csv: ... and " + std::to_string(left_over - 100) + " more problems");
    EXPECT_EQ(lines[101],
              "velair-aircraft: big.csv: nothing imported (" + std::to_string(left_over) + " problems)");
    // Without this, an unmeasured peak of 0 would pass the bound below.
    EXPECT_GT(r.peak_kib, 0) << "the system told nothing of the program's memory";
    EXPECT_LE(r.peak_kib, bound_kib) << "for " << text.size() << " bytes of input";
  }
}

}  // namespace
}  // namespace commands_test
