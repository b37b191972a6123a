// The printer file on what only POSIX systems have: a FIFO and its reader (in a child process too),
// and the full device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "printer_file_fixture.h"

namespace fs = std::filesystem;
using console::FilePrinter;

namespace {

class PrinterFifoTest : public printer_file_test::PrinterFileTest {
 protected:
  void SetUp() override {
    // The default action, so that a SIGPIPE escaping the printer would end this test program.
    signal(SIGPIPE, SIG_DFL);
    PrinterFileTest::SetUp();
  }
  // A reader end of the FIFO that does not wait for a writer.
  int open_reader() const {
    int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    return fd;
  }
  static std::string read_available(int fd) {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    return got;
  }
};

TEST_F(PrinterFifoTest, WhatCannotTakeOutputIsNotReady) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  FilePrinter fifo(path_);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(fifo.ready());  // no reader
  EXPECT_EQ(error_of(fifo, "X"), console::err::device_unavailable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  fs::remove(path_);

  fs::create_symlink("/dev/full", path_);
  FilePrinter full(path_);
  EXPECT_TRUE(full.ready());
  EXPECT_EQ(error_of(full, "X"), console::err::out_of_paper);
}

TEST_F(PrinterFifoTest, FifoStaysOneStreamUntilThePrinterGoes) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  int reader = open_reader();
  {
    FilePrinter p(path_);
    EXPECT_TRUE(p.ready());
    p.send("LINE 1\r\n");
    p.send("LINE 2\r\n");
    EXPECT_EQ(read_available(reader), "LINE 1\r\nLINE 2\r\n");
    // Between items the reader must not see the end of the output.
    pollfd pfd{reader, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 0);
  }
  pollfd pfd{reader, POLLIN, 0};
  ASSERT_EQ(poll(&pfd, 1, 0), 1);
  EXPECT_TRUE(pfd.revents & POLLHUP);
  close(reader);
}

TEST_F(PrinterFifoTest, ReaderThatLeavesRaisesAnErrorAndNoSignal) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  FilePrinter p(path_);

  // Gone between two items.
  int reader = open_reader();
  p.send("AB");
  EXPECT_EQ(read_available(reader), "AB");
  close(reader);
  EXPECT_FALSE(p.ready());
  EXPECT_EQ(error_of(p, "CD"), console::err::device_unavailable);

  // Gone in the middle of one item larger than the pipe holds.
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path_.c_str(), O_RDONLY);
    char buf[1000];
    ssize_t n = fd < 0 ? -1 : read(fd, buf, sizeof buf);
    _exit(n > 0 ? 0 : 1);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!p.ready() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(error_of(p, std::string(1 << 20, 'x')), console::err::device_unavailable);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A new reader makes it ready again.
  reader = open_reader();
  EXPECT_TRUE(p.ready());
  p.send("EF");
  EXPECT_EQ(read_available(reader), "EF");
  close(reader);
}

TEST_F(PrinterFifoTest, ReaderThatTakesNothingTimesOut) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  int reader = open_reader();
  FilePrinter p(path_, 0.2);
  EXPECT_TRUE(p.ready());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(p, std::string(1 << 20, 'x')), console::err::device_timeout);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(150));
  EXPECT_LT(took, std::chrono::seconds(3));
  // The full pipe means busy: not ready until the reader takes the bytes.
  EXPECT_FALSE(p.ready());
  read_available(reader);
  EXPECT_TRUE(p.ready());
  close(reader);
}

}  // namespace
