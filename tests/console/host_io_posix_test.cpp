// The host file layer on what only POSIX systems have: symbolic links, FIFOs, and descriptors named
// as files (/dev/fd/N).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "console/files/host_files.h"
#include "host_io_fixture.h"

namespace {

using host_io_test::HostIoTest;
using test_support::error_of;
using host_io_test::Recorder;
namespace fs = std::filesystem;

// A command's output replaces a regular file (reached through links, which stay), and writes
// anything else in place: renaming over a FIFO or a descriptor would take it from its reader.
TEST_F(HostIoTest, AnOutputIsRenamedIntoPlaceOnlyOverARegularFile) {
  fs::create_directories(root_ / "sub");
  fs::create_directories(root_ / "out");
  fs::create_symlink("../sub/mid", root_ / "out" / "link.csv");
  fs::create_symlink("target.csv", root_ / "sub" / "mid");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  const int fifo_reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  int pipe_fds[2];
  ASSERT_GE(fifo_reader, 0);
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const auto drain = [](int fd) {
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  };

  struct Case {
    std::string target;
    std::vector<std::string> log;
    std::function<std::string()> received;
  };
  const Case cases[] = {
      {path("out/link.csv"),
       {"create target.csv.new~", "write target.csv.new~ 5", "fdatasync target.csv.new~",
        "rename target.csv.new~ target.csv", "fsync sub"},
       [&] {
         std::ifstream in(root_ / "sub" / "target.csv");
         std::ostringstream s;
         s << in.rdbuf();
         return s.str();
       }},
      {path("fifo"), {"write fifo 5", "fdatasync fifo"}, [&] { return drain(fifo_reader); }},
      {"/dev/fd/" + std::to_string(pipe_fds[1]),
       {"write " + std::to_string(pipe_fds[1]) + " 5", "fdatasync " + std::to_string(pipe_fds[1])},
       [&] {
         ::close(pipe_fds[1]);
         return drain(pipe_fds[0]);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Recorder rec(console::system_host_io());
    {
      console::ScopedHostIo use(rec);
      console::write_host_output(c.target, "BYTES");
    }
    EXPECT_EQ(rec.log, c.log);
    EXPECT_EQ(c.received(), "BYTES");
  }
  EXPECT_TRUE(fs::is_symlink(root_ / "out" / "link.csv"));
  EXPECT_TRUE(fs::is_symlink(root_ / "sub" / "mid"));
  EXPECT_TRUE(fs::is_fifo(root_ / "fifo"));
}

}  // namespace
