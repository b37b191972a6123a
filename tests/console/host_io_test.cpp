#include "console/host_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/files.h"
#include "console/host_files.h"

namespace fs = std::filesystem;

namespace {

// Writes down every operation that changes what the disk holds, with the path of its descriptor.
class Recorder : public console::ForwardingHostIo {
 public:
  using ForwardingHostIo::ForwardingHostIo;
  std::vector<std::string> log;

  int open(const std::string& path, int flags, unsigned mode) override {
    int fd = ForwardingHostIo::open(path, flags, mode);
    if (fd >= 0) paths_[fd] = fs::path(path).filename().string();
    if (fd >= 0 && (flags & O_CREAT)) log.push_back("create " + name(fd));
    return fd;
  }
  int close(int fd) override {
    paths_.erase(fd);
    return ForwardingHostIo::close(fd);
  }
  int64_t write(int fd, const void* bytes, std::size_t n) override {
    log.push_back("write " + name(fd) + " " + std::to_string(n));
    return ForwardingHostIo::write(fd, bytes, n);
  }
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    log.push_back("pwrite " + name(fd) + " " + std::to_string(offset) + " " + std::to_string(n));
    return ForwardingHostIo::pwrite(fd, bytes, n, offset);
  }
  int fdatasync(int fd) override {
    log.push_back("fdatasync " + name(fd));
    return ForwardingHostIo::fdatasync(fd);
  }
  int fsync(int fd) override {
    log.push_back("fsync " + name(fd));
    return ForwardingHostIo::fsync(fd);
  }
  int rename(const std::string& from, const std::string& to) override {
    log.push_back("rename " + fs::path(from).filename().string() + " " + fs::path(to).filename().string());
    return ForwardingHostIo::rename(from, to);
  }

 private:
  std::string name(int fd) const {
    auto it = paths_.find(fd);
    return it == paths_.end() ? "?" : it->second;
  }
  std::map<int, std::string> paths_;
};

// Stores at most `room` more bytes, then reports a full disk; every other operation passes through.
class FillingDisk : public console::ForwardingHostIo {
 public:
  FillingDisk(console::HostIo& inner, std::size_t room) : ForwardingHostIo(inner), room_(room) {}
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    if (room_ == 0) return -ENOSPC;
    const std::size_t take = std::min(n, room_);
    room_ -= take;
    return ForwardingHostIo::pwrite(fd, bytes, take, offset);
  }
  int fdatasync(int fd) override { return sync_error != 0 ? -sync_error : ForwardingHostIo::fdatasync(fd); }
  int sync_error = 0;

 private:
  std::size_t room_;
};

class HostIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "host_io_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string path(const std::string& name) const { return (root_ / name).string(); }

  static int error_of(const std::function<void()>& op) {
    try {
      op();
    } catch (const console::Error& e) {
      return e.number;
    }
    return 0;
  }

  fs::path root_;
};

TEST_F(HostIoTest, EveryChangeOfTheDiskPassesThroughTheLayer) {
  Recorder rec(console::system_host_io());
  {
    console::ScopedHostIo use(rec);
    auto f = console::open_record_file(path("AIRCRAFT.DAT"), 236);
    console::set_field_list(f, {236});
    console::set_field(f, 1, "X");
    console::write_record(f, 3);
    console::close_file(f);
    console::replace_host_file(path("RECORD.IDX"), "AB");
  }
  const std::string dir = root_.filename().string();
  const std::vector<std::string> expected = {"create AIRCRAFT.DAT",
                                             "fsync " + dir,
                                             "pwrite AIRCRAFT.DAT 472 236",
                                             "fdatasync AIRCRAFT.DAT",
                                             "create RECORD.IDX.new~",
                                             "write RECORD.IDX.new~ 2",
                                             "fdatasync RECORD.IDX.new~",
                                             "rename RECORD.IDX.new~ RECORD.IDX",
                                             "fsync " + dir};
  EXPECT_EQ(rec.log, expected);
  EXPECT_EQ(fs::file_size(path("AIRCRAFT.DAT")), 708u);
}

TEST_F(HostIoTest, AFailedAppendLeavesTheFileAsItWas) {
  auto f = console::open_record_file(path("AIRCRAFT.DAT"), 236);
  console::set_field_list(f, {236});
  console::set_field(f, 1, "FIRST");
  console::write_record(f, 1);

  FillingDisk disk(console::system_host_io(), 100);
  console::ScopedHostIo use(disk);
  console::set_field(f, 1, "SECOND");
  EXPECT_EQ(error_of([&] { console::write_record(f, 2); }), console::err::disk_full);
  EXPECT_EQ(fs::file_size(path("AIRCRAFT.DAT")), 236u) << "the 100 bytes stored are cut off again";

  // A flush the disk refuses is a device error, and the descriptor is closed all the same.
  disk.sync_error = EIO;
  EXPECT_EQ(error_of([&] { console::close_file(f); }), console::err::device_io);
  EXPECT_EQ(f.fd, -1);
}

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
