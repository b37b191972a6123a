// An import that cannot finish: on a full disk it takes itself back and says that nothing was
// imported; killed, it leaves its journal, which stops the next import until repair has taken the
// batch back.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>

#include "commands/commands.h"
#include "console/failing_io.h"
#include "console/files/host_files.h"
#include "console/memory/memory_host_io.h"
#include "program.h"

namespace commands_test {
namespace {

// Rows without numbers, their names spread over the letters.
std::string rows(int n) {
  std::string csv = "aircraft,engines\r\n";
  for (int i = 0; i < n; ++i)
    csv += std::string(1, static_cast<char>('A' + i % 26)) + "IRCRAFT " + std::to_string(i) + ",1\r\n";
  return csv;
}

std::map<std::string, std::string> data_files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : files_of(dir))
    if (fs::is_regular_file(dir / name)) out[name] = bytes;
  return out;
}

// The files below a directory of the memory file system, read through it, but the lock file.
std::map<std::string, std::string> memory_files(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : console::list_host_directory(dir))
    if (!test_support::is_lock_file(name)) out[name] = console::read_host_file(dir + name).value_or("?");
  return out;
}

// The rows of an update of records 2..count+1: every record renamed to the next letter, with a year;
// then `added` rows without a number.
std::string update_rows(int count, int added) {
  std::string csv = "number,aircraft,year\r\n";
  for (int i = 0; i < count; ++i)
    csv += std::to_string(2 + i) + "," + std::string(1, static_cast<char>('A' + (i + 1) % 26)) + "IRCRAFT " +
           std::to_string(i) + "," + std::to_string(1900 + i % 100) + "\r\n";
  for (int i = 0; i < added; ++i) csv += ",NEW " + std::to_string(i) + ",1999\r\n";
  return csv;
}

// An import into an empty data base, and an update of its records (in place) with rows to add.
TEST(ImportOnAFullDisk, ExitsOneWithNothingImportedAndEveryFileAsItWas) {
  using Disk = std::function<std::unique_ptr<console::HostIo>(console::MemoryHostIo&)>;
  const auto space_left = [](int64_t bytes) -> Disk {
    return [bytes](console::MemoryHostIo& m) {
      m.set_space_left(bytes);
      return std::make_unique<console::ForwardingHostIo>(m);
    };
  };
  const auto full_at = [](const char* file, int write) -> Disk {
    return [file, write](console::MemoryHostIo& m) {
      return std::make_unique<test_io::FullDisk>(m, file, write);
    };
  };
  const struct {
    const char* what;
    bool update;
    Disk disk;
  } cases[] = {
      {"the disk full while the slots are written", false, space_left(236 * 40)},
      {"while RECORD.IDX is written", false, full_at("RECORD.IDX", 1)},
      {"while the letter indexes are written", false, full_at("K.IDX", 0)},
      {"an update, the disk full while the new slots are written", true, space_left(236 * 20)},
      {"an update, a write in place of a replaced record failing", true, full_at("AIRCRAFT.DAT", 100)},
      {"an update, while RECORD.IDX is written", true, full_at("RECORD.IDX", 1)},
      {"an update, while the letter indexes are written", true, full_at("K.IDX", 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console::MemoryHostIo memory;
    console::ScopedHostIo use(memory);
    console::make_host_directory("db");  // relative: see backup_cut_off_test
    console::replace_host_file("db/RECORD.IDX", entry_bytes(1) + std::string(9998 * 2, '\0'));
    for (char l = 'A'; l <= 'Z'; ++l)
      console::replace_host_file("db/" + std::string(1, l) + ".IDX", entry_bytes(1));
    console::replace_host_file("db/AIRCRAFT.DAT", "");
    console::replace_host_file("rows.csv", rows(200));
    commands::ImportOptions options;
    options.update = c.update;
    if (c.update) {
      console::replace_host_file("update.csv", update_rows(200, 50));
      std::ostringstream first, ignored;
      ASSERT_EQ(commands::run_import("db/", "csv", "rows.csv", first, ignored), 0) << ignored.str();
    }
    const auto before = memory_files("db/");

    const std::unique_ptr<console::HostIo> disk = c.disk(memory);
    std::ostringstream out, err;
    int status = 0;
    {
      console::ScopedHostIo full(*disk);
      status = commands::run_import("db/", "csv", c.update ? "update.csv" : "rows.csv", out, err, options);
    }
    memory.set_space_left(std::nullopt);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(slashed(err.str()), "velair-aircraft: db/: disk full; nothing imported\n");
    EXPECT_EQ(memory_files("db/"), before);
  }
}

// Kills the program as soon as `ready` holds; false when it ended first.
bool kill_when(StartedProgram& p, const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) {
      p.kill();
      return true;
    }
    if (p.ended()) return false;
  }
}

class ImportKilled : public ::testing::Test {
 protected:
  Scratch scratch;
  fs::path db = scratch.path / "db";
  ProgramRun run(const std::string& command, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{command, "--dir", db.string()};
    args.insert(args.end(), more.begin(), more.end());
    return run_program(scratch.path, args);
  }
  // Check tells first of the batch cut off, then repair takes it back: every file of the data base
  // as `before`, byte for byte, and check clean.
  void expect_taken_back(const std::string& batch, const std::map<std::string, std::string>& before) {
    const ProgramRun check = run("check");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(slashed(check.out.substr(0, check.out.find('\n'))),
              db.generic_string() + "/AIRCRAFT.IMP: " + batch +
                  " was cut off before it was complete; repair takes it back");
    EXPECT_EQ(run("repair").status, 0);
    EXPECT_EQ(run("check").out, "0 problems\n");
    EXPECT_EQ(data_files(db), before);
  }
  // Runs the program with `args` on the data base `files` again and again until it is killed as
  // soon as `ready` holds; false when every run ended first.
  bool killed_when(const std::map<std::string, std::string>& files, const std::vector<std::string>& args,
                   const std::function<bool()>& ready) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      for (const auto& [name, bytes] : data_files(db)) fs::remove(db / name);
      for (const auto& [name, bytes] : files) write_file(db / name, bytes);
      StartedProgram p(scratch.path, args);
      const bool killed = kill_when(p, ready);
      const ProgramRun r = p.wait();
      if (killed) {
        EXPECT_EQ(r.status, -1) << r.err;
        return true;
      }
    }
    return false;
  }
};

int16_t slot_count(const fs::path& record_index) {
  const std::string bytes = read_file(record_index);
  return bytes.size() < 2
             ? 0
             : static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
}

TEST_F(ImportKilled, LeavesAJournalThatStopsImportsAndThatRepairTakesBack) {
  // Enough rows for the import to be caught at each point; under wine every write is a round trip
  // to its server, which the other tests share.
  constexpr int count = 2000;
  write_file(scratch.path / "rows.csv", rows(count));
  const fs::path journal = db / "AIRCRAFT.IMP", data = db / "AIRCRAFT.DAT";
  const struct {
    const char* what;
    std::function<bool()> ready;
  } points[] = {
      {"while the slots are written",
       [&] { return fs::exists(journal) && fs::exists(data) && fs::file_size(data) > 0; }},
      {"while the numbers are published",
       [&] { return fs::exists(journal) && slot_count(db / "RECORD.IDX") > 1; }},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.what);
    fs::remove_all(db);
    write_empty_data_base(db);
    const auto before = data_files(db);

    ASSERT_TRUE(killed_when(before, {"import", "--dir", db.string(), "rows.csv"}, point.ready))
        << "every import finished before it could be killed";
    ASSERT_TRUE(fs::exists(journal));

    // Nothing writes while the journal is there: the next import is refused and says what to do.
    const auto left = data_files(db);
    const ProgramRun refused = run("import", {"rows.csv"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(slashed(refused.err),
              "velair-aircraft: " + db.generic_string() +
                  "/: an import was cut off and its journal AIRCRAFT.IMP is left; run repair, which "
                  "takes that import back, then import again; nothing imported\n");
    EXPECT_EQ(data_files(db), left);

    expect_taken_back("an import of 2000 records", before);

    // Now the same import goes in once, whole.
    const ProgramRun again = run("import", {"rows.csv"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(slot_count(db / "RECORD.IDX"), 1 + count);
    EXPECT_EQ(run("check").status, 0);
  }
}

// A kill -9 while an update of every record of a full data base rewrites the slots in place, or
// while it moves the numbers between the letter indexes: the journal left holds every old byte, and
// repair makes the data base exactly what it was.
TEST_F(ImportKilled, InTheMiddleOfAnUpdateOfEveryRecordRepairGivesBackTheDataBaseAsItWas) {
  constexpr int count = 9998;
  write_file(scratch.path / "rows.csv", rows(count));
  write_file(scratch.path / "update.csv", update_rows(count, 0));
  const fs::path journal = db / "AIRCRAFT.IMP", data = db / "AIRCRAFT.DAT";
  write_empty_data_base(db);
  ASSERT_EQ(run("import", {"rows.csv"}).status, 0);
  const auto before = data_files(db);
  // Record 9999 is the last one the update rewrites; its slot is its number.
  const std::size_t last_slot = static_cast<std::size_t>(9999 - 1) * 236;
  const auto name_at = [&](std::size_t at) {
    std::ifstream in(data, std::ios::binary);
    std::string name(20, '\0');
    in.seekg(static_cast<std::streamoff>(at));
    in.read(name.data(), 20);
    return name;
  };
  const std::string first_old = name_at(236), last_old = name_at(last_slot);
  const struct {
    const char* what;
    std::function<bool()> ready;
  } points[] = {
      {"while the slots are rewritten",
       [&] { return fs::exists(journal) && name_at(236) != first_old && name_at(last_slot) == last_old; }},
      {"while the letter indexes are written",
       [&] { return fs::exists(journal) && read_file(db / "A.IDX") != before.at("A.IDX"); }},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.what);
    ASSERT_TRUE(killed_when(before, {"import", "--dir", db.string(), "--update", "update.csv"}, point.ready))
        << "every update finished before it could be killed";
    ASSERT_TRUE(fs::exists(journal));
    expect_taken_back("an update of 9998 records (0 added, 9998 replaced)", before);
  }
}

}  // namespace
}  // namespace commands_test
