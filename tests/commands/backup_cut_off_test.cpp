// repair and install --force when the disk fills up: a backup that cannot be finished is removed with
// nothing changed, and a repair that stops after its backup keeps it, leaves each file whole and is
// finished by the next repair.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "console/failing_io.h"
#include "console/files/host_files.h"
#include "console/memory/memory_host_io.h"
#include "program.h"

namespace commands_test {
namespace {

// Relative, which the file system in memory takes from its root: a rooted path would get the working
// directory's drive on Windows.
const std::string db = "db/";

// The regular files of a directory of the memory file system (the lock file aside), and its backup
// folders.
std::map<std::string, std::string> files_in(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : console::list_host_directory(dir))
    if (console::is_host_file(dir + name) && !test_support::is_lock_file(name))
      out[name] = *console::read_host_file(dir + name);
  return out;
}

std::vector<std::string> backups() {
  std::vector<std::string> out;
  for (const std::string& name : console::list_host_directory(db))
    if (name.rfind("BACKUP-", 0) == 0) out.push_back(db + name);
  return out;
}

// A data base with the sample record whose AIRCRAFT.DAT ends in a torn slot and whose P.IDX lists a
// record that is not there: repair replaces AIRCRAFT.DAT, then P.IDX.
void write_damaged_data_base() {
  std::ostringstream out, err;
  ASSERT_EQ(commands::run_install(db, false, false, out, err), 0) << err.str();
  console::replace_host_file(db + "AIRCRAFT.DAT", *console::read_host_file(db + "AIRCRAFT.DAT") + "torn");
  console::replace_host_file(db + "P.IDX", entry_bytes(2) + entry_bytes(9));
}

// The damaged data base in a memory file system of its own, and its files before the run.
struct Damaged {
  console::MemoryHostIo memory;
  console::ScopedHostIo use{memory};
  std::map<std::string, std::string> before;
  Damaged() {
    write_damaged_data_base();
    before = files_in(db);
  }
};

struct Outcome {
  int status;
  std::string out, err;
};

Outcome repair() {
  std::ostringstream out, err;
  const int status = commands::run_repair(db, out, err);
  return {status, out.str(), err.str()};
}

Outcome install_forced() {
  std::ostringstream out, err;
  const int status = commands::run_install(db, true, false, out, err);
  return {status, out.str(), err.str()};
}

using Disk = std::function<std::unique_ptr<console::HostIo>(console::MemoryHostIo&)>;

Disk full_at(const std::string& name, int write, test_io::FullDisk::Options options = {}) {
  return
      [=](console::MemoryHostIo& m) { return std::make_unique<test_io::FullDisk>(m, name, write, options); };
}

Disk space_for(int64_t bytes) {
  return [=](console::MemoryHostIo& m) {
    m.set_space_left(bytes);
    return std::make_unique<console::ForwardingHostIo>(m);
  };
}

Outcome on(console::MemoryHostIo& memory, const Disk& disk, const std::function<Outcome()>& command) {
  const std::unique_ptr<console::HostIo> io = disk(memory);
  Outcome r;
  {
    console::ScopedHostIo use(*io);
    r = command();
  }
  memory.set_space_left(std::nullopt);
  return r;
}

const std::string stamp = "BACKUP-[0-9]{8}-[0-9]{6}";

TEST(BackupOnAFullDisk, IsRemovedAndNothingChanges) {
  const struct {
    const char* what;
    std::function<Outcome()> command;
    Disk disk;
    std::string failed_copy;  // in the backup folder
  } cases[] = {
      {"repair, the first copy", repair, full_at("AIRCRAFT.DAT", 0), "AIRCRAFT.DAT"},
      {"repair, a later copy", repair, full_at("P.IDX", 0), "P.IDX"},
      {"repair, the disk filling up part-way through RECORD.IDX", repair, space_for(1000), "RECORD.IDX"},
      {"repair, the full disk found at the flush", repair, full_at("K.IDX", 0, {.at_flush = true}), "K.IDX"},
      {"install --force, a later copy", install_forced, full_at("RECORD.IDX", 0), "RECORD.IDX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Damaged d;
    const std::vector<std::string> names = console::list_host_directory(db);

    const Outcome r = on(d.memory, c.disk, c.command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(
        std::regex_match(slashed(r.err), std::regex("velair-aircraft: db/" + stamp + "/" + c.failed_copy +
                                                    ": disk full; the backup could not be made, nothing "
                                                    "changed\n")))
        << r.err;
    EXPECT_EQ(console::list_host_directory(db), names);
    EXPECT_EQ(files_in(db), d.before);
    EXPECT_EQ(d.memory.open_descriptors(), 0u);
  }
}

// A folder the host will not remove is named, so that whoever reads the message can.
TEST(BackupOnAFullDisk, NamesTheFolderWhenItCannotBeRemoved) {
  struct KeepingFolders : test_io::FullDisk {
    using FullDisk::FullDisk;
    int rmdir(const std::string&) override { return -EBUSY; }
  };
  Damaged d;

  const Outcome r = on(
      d.memory, [](console::MemoryHostIo& m) { return std::make_unique<KeepingFolders>(m, "P.IDX", 0); },
      repair);
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(slashed(r.err),
            "velair-aircraft: " + backups()[0] +
                "/P.IDX: disk full; the backup could not be made, nothing changed; its unfinished folder " +
                backups()[0] + " is left\n");
  EXPECT_TRUE(console::list_host_directory(backups()[0]).empty());
  EXPECT_EQ(files_in(db), d.before);
}

// What the repair makes of the damaged data base with room enough.
std::map<std::string, std::string> mended_files() {
  Damaged d;
  EXPECT_EQ(repair().status, 0);
  return files_in(db);
}

TEST(RepairOnAFullDisk, StoppedAfterTheBackupKeepsItAndTheNextRepairFinishes) {
  const auto mended = mended_files();
  const struct {
    const char* what;
    Disk disk;
    std::string stopped_at;
  } cases[] = {
      {"AIRCRAFT.DAT not replaced", full_at("AIRCRAFT.DAT.new~", 0), "AIRCRAFT.DAT"},
      {"AIRCRAFT.DAT replaced, P.IDX not", full_at("P.IDX.new~", 0), "P.IDX"},
      {"the full disk found at P.IDX's flush", full_at("P.IDX.new~", 0, {.at_flush = true}), "P.IDX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Damaged d;

    const Outcome stopped = on(d.memory, c.disk, repair);
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out, "");
    ASSERT_EQ(backups().size(), 1u);
    const std::string backup = backups()[0];
    EXPECT_EQ(slashed(stopped.err),
              "velair-aircraft: db/" + c.stopped_at +
                  ": disk full; the repair stopped with each file whole, as it was or mended "
                  "(repair again to finish); the old files are in " +
                  backup + "\n");
    EXPECT_EQ(files_in(backup + "/"), d.before);
    const auto now = files_in(db);
    ASSERT_EQ(now.size(), d.before.size());
    for (const auto& [name, bytes] : now) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(bytes == d.before.at(name) || bytes == mended.at(name));
    }
    EXPECT_EQ(now.at(c.stopped_at), d.before.at(c.stopped_at));

    const Outcome again = repair();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(files_in(db), mended);
    std::ostringstream out, err;
    EXPECT_EQ(commands::run_check(db, out, err), 0) << out.str();
  }
}

TEST(InstallOnAFullDisk, StoppedAfterTheBackupKeepsIt) {
  Damaged d;

  const Outcome stopped = on(d.memory, full_at("Z.IDX", 1), install_forced);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.out, "");
  ASSERT_EQ(backups().size(), 1u);
  const std::string backup = backups()[0];
  EXPECT_EQ(slashed(stopped.err),
            "velair-aircraft: db/: disk full; the installation stopped part-way (install --force again to "
            "finish); the old files are in " +
                backup + "\n");
  EXPECT_EQ(files_in(backup + "/"), d.before);

  EXPECT_EQ(install_forced().status, 0);
  std::ostringstream out, err;
  EXPECT_EQ(commands::run_check(db, out, err), 0) << out.str();
}

}  // namespace
}  // namespace commands_test
