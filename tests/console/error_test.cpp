#include "console/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "console/files/host_io.h"
#include "failing_io.h"
#include "files_fixture.h"

using files_test::FilesTest;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view this_file = "tests/console/error_test.cpp";

// Opens of one file name fail as a failing disk's do.
class FailingOpen : public console::ForwardingHostIo {
 public:
  FailingOpen(console::HostIo& inner, std::string name) : ForwardingHostIo(inner), name_(std::move(name)) {}
  int open(const std::string& path, int flags, unsigned mode) override {
    if (test_io::base_name(path) == name_) return -EIO;
    return inner().open(path, flags, mode);
  }

 private:
  std::string name_;
};

// The error an operation raises; `at` is set to the line of its call into the file services.
std::optional<console::Error> raised_by(const std::function<void(int& at)>& op, int& at) {
  try {
    op(at);
  } catch (const console::Error& e) {
    return e;
  }
  return std::nullopt;
}

std::string place(std::string_view file, int line) {
  return std::string(file) + ":" + std::to_string(line);
}

TEST_F(FilesTest, AnErrorNamesTheCallOfTheFileServiceAndWhereItWasRaised) {
  fs::create_directory("DB");
  put("PARM.OVL", "\"A\"\r\n");
  FailingOpen failing(console::host_io(), "PARM.OVL");
  const console::ScopedHostIo scoped(failing);
  using console::ItemKind;
  struct Case {
    const char* what;
    std::function<void(int&)> op;
    int number;
    std::string_view raised_in;
  };
  // A service that calls another (the open and the lock map their paths) names the outermost call,
  // the one made here.
  const Case cases[] = {
      {"an open in a missing folder",
       [](int& at) { at = __LINE__, console::open_record_file("NOPE\\AIRCRAFT.DAT", 236); },
       console::err::path_not_found, "src/console/files/dos_paths.cpp"},
      {"a read of items the disk fails",
       [](int& at) { at = __LINE__, console::read_items("PARM.OVL", {ItemKind::text}); },
       console::err::device_io, "src/console/files/internal.cpp"},
      {"a write of items the disk fails",
       [](int& at) { at = __LINE__, console::write_items("PARM.OVL", {std::string("A")}); },
       console::err::device_io, "src/console/files/internal.cpp"},
      {"a record of a closed file",
       [](int& at) {
         console::RecordFile f = console::open_record_file("DB\\RECORD.IDX", 2);
         console::close_file(f);
         at = __LINE__, console::read_record(f, 2);
       },
       console::err::bad_file_number, "src/console/files/record_files.cpp"},
      {"a copy of a missing file", [](int& at) { at = __LINE__, console::copy_host_file("GONE", "COPY"); },
       console::err::file_not_found, "src/console/files/host_files.cpp"},
      {"a lock of a missing folder", [](int& at) { at = __LINE__, console::DirectoryLock("NOPE"); },
       console::err::path_not_found, "src/console/files/dos_paths.cpp"},
  };
  std::optional<int> disk_failure_line;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int at = 0;
    const std::optional<console::Error> e = raised_by(c.op, at);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->number, c.number);
    EXPECT_EQ(console::project_file(e->where.file), this_file);
    EXPECT_EQ(e->where.line, at);
    EXPECT_EQ(console::project_file(e->file), c.raised_in);
    EXPECT_EQ(e->what(), "error " + std::to_string(c.number) + " at " + place(this_file, at) +
                             " (raised at " + place(c.raised_in, e->line) + ")");
    // The line the fatal stop shows is where the error was raised, whoever called: both failed opens
    // of the parameters file meet the same errno switch.
    if (c.number == console::err::device_io) {
      if (!disk_failure_line) disk_failure_line = e->line;
      EXPECT_EQ(e->line, *disk_failure_line);
    }
  }
}

TEST(Error, OneRaisedOutsideTheFileServicesNamesOnlyWhereItWasRaised) {
  int at = 0;
  const std::optional<console::Error> e =
      raised_by([](int& line) { line = __LINE__, console::report_error(console::err::disk_full); }, at);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->line, at);
  EXPECT_EQ(e->where.line, 0);
  EXPECT_EQ(e->what(), "error 61 at " + place(this_file, at));
  EXPECT_STREQ(console::Error(62, 123).what(), "error 62 at line 123");  // no file known
}

}  // namespace
