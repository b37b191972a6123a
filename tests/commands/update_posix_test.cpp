// The round trip of an update through a real client of CSV files, as people keep their tables:
// sqlite3 (a Linux program, so the test is the POSIX build's) reads the export, changes values and
// names and adds rows, and writes the table out again; import --update of that file makes the data
// base hold exactly it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "commands/records_text.h"
#include "program_fixture.h"
#include "store/store.h"

namespace commands_test {
namespace {

// The program of that name on PATH; empty when there is none.
fs::path on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
  return {};
}

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Each line of a CSV by the number at its start ("" for the header).
std::map<std::string, std::string> by_number(const std::string& csv) {
  std::map<std::string, std::string> out;
  for (const std::string& line : lines_of(csv)) out[line.substr(0, line.find(','))] = line;
  return out;
}

// The table as the export writes it: CR LF, a field quoted only where it holds a comma, a quote or a
// line break, its quotes doubled.
std::string select_as_exported() {
  std::vector<std::string> columns{std::string(commands::number_column)};
  for (std::string_view c : commands::field_columns) columns.emplace_back(c);
  std::string sql = "SELECT ";
  for (const std::string& c : columns) {
    if (sql.size() > 7) sql += ", ";
    sql += "CASE WHEN instr(" + c + ", ',') OR instr(" + c + ", '\"') OR instr(" + c +
           ", char(13)) OR instr(" + c + ", char(10)) THEN '\"' || replace(" + c +
           ", '\"', '\"\"') || '\"' ELSE " + c + " END AS " + c;
  }
  return sql + " FROM fleet ORDER BY CAST(number AS INTEGER);";
}

TEST_F(ProgramTest, AnUpdateBringsBackWhatAClientOfCsvFilesChanged) {
  const fs::path sqlite = on_path("sqlite3");
  ASSERT_FALSE(sqlite.empty()) << "sqlite3 is not installed (the Makefile's PACKAGES name it)";

  // A fleet over many letters, with commas, quotes and characters of code page 437 beyond ASCII.
  static const char* names[] = {"BARON, \"58\"", "CESSNA 172",  "M\xc3\x9cNCHEN \xc2\xbd",
                                "PIPER CUB",     "ARCHER",      "DAKOTA",
                                "ERCOUPE",       "GRUMMAN AA5", "LEARJET",
                                "TAYLORCRAFT"};
  std::string csv = "number,aircraft,engines,manufacturer,year,user_notes\r\n";
  for (int n = 2; n <= 61; ++n) {
    std::string name = std::string(names[n % 10]) + " " + std::to_string(n), doubled;
    for (char c : name) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
    csv += std::to_string(n) + ",\"" + doubled + "\"," + std::to_string(1 + n % 2) + ",MAKER " +
           std::to_string(n % 7) + ",19" + std::to_string(40 + n % 50) + ",NOTE " + std::to_string(n) +
           "\r\n";
  }
  write_file(scratch.path / "fleet-in.csv", csv);
  ASSERT_EQ(run({"install", "--empty", "--dir", "db"}).status, 0);
  const ProgramRun first = run({"import", "--dir", "db", "fleet-in.csv"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(first.out, "imported 60 records\n");
  ASSERT_EQ(run({"export", "--dir", "db", "--output", "fleet.csv"}).status, 0);

  // The spreadsheet's work: values and names changed (in lower case too), rows added under free
  // numbers, the table written out again.
  const std::string script =
      std::string(".mode csv\n.import fleet.csv fleet\n") +
      "UPDATE fleet SET year = '2001', manufacturer = lower(manufacturer) || ' co'"
      " WHERE CAST(number AS INTEGER) % 3 = 0;\n"
      "UPDATE fleet SET aircraft = 'Zenair CH' || number WHERE CAST(number AS INTEGER) % 7 = 0;\n"
      "UPDATE fleet SET aircraft = 'QUICKSILVER ' || number, engines = ''"
      " WHERE CAST(number AS INTEGER) % 11 = 0;\n"
      "UPDATE fleet SET user_notes = 'SEEN, \"TWICE\"' WHERE number = '2';\n"
      "INSERT INTO fleet (number, aircraft, engines, avionics) VALUES"
      " ('8000', 'HUSKY A-1', '1', 'GPS'), ('8001', 'Stinson', '1', ''),"
      " ('9999', 'W\xc3\xa4rtsil\xc3\xa4', '2', 'NAV/COM');\n"
      ".headers on\n.mode list\n.separator , \"\\r\\n\"\n.output edited.csv\n" +
      select_as_exported() + "\n";
  write_file(scratch.path / "edit.sql", script);
  {
    Scratch io;
    test_support::ChildProcess client(
        {sqlite, {}, scratch.path, scratch.path / "edit.sql", io.path / "out", io.path / "err"});
    const test_support::ChildEnd end = client.wait();
    ASSERT_EQ(end.status, 0) << read_file(io.path / "err");
  }
  const std::string edited = read_file(scratch.path / "edited.csv");
  const std::string exported = read_file(scratch.path / "fleet.csv");
  ASSERT_EQ(lines_of(edited).size(), 64u) << edited.substr(0, 400);

  // What the update must say: the rows that differ from the export, once capitals are taken for
  // small letters, are replaced, the others unchanged.
  const auto old_rows = by_number(upper_ascii(exported)), new_rows = by_number(upper_ascii(edited));
  long replaced = 0;
  for (const auto& [n, line] : old_rows) replaced += n != "NUMBER" && new_rows.at(n) != line;
  ASSERT_GT(replaced, 20);
  const ProgramRun r = run({"import", "--dir", "db", "--update", "edited.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "imported: 3 added, " + std::to_string(replaced) + " replaced, " +
                       std::to_string(60 - replaced) + " unchanged\n");

  const ProgramRun after = run({"export", "--dir", "db"});
  EXPECT_EQ(upper_ascii(after.out), upper_ascii(edited))
      << "byte for byte, but for a..z, which are stored as capitals";
  EXPECT_EQ(run({"check", "--dir", "db"}).out, "0 problems\n");
  // Every letter index lists exactly the records whose names start with its letter.
  std::map<char, std::set<int>> by_letter;
  for (const auto& [n, line] : new_rows) {
    if (n == "NUMBER") continue;
    const std::size_t name = line.find(',') + 1;
    by_letter[line[name] == '"' ? line[name + 1] : line[name]].insert(std::stoi(n));
  }
  for (char c = 'A'; c <= 'Z'; ++c) {
    const std::vector<int> listed = listed_numbers(db / (std::string(1, c) + ".IDX"));
    EXPECT_EQ(std::set<int>(listed.begin(), listed.end()), by_letter[c]) << c;
    EXPECT_EQ(listed.size(), by_letter[c].size()) << c << " lists a number twice";
  }
  EXPECT_EQ(by_letter['Z'].size(), 8u) << "the renames to Zenair";
}

}  // namespace
}  // namespace commands_test
