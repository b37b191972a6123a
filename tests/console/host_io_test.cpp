/*
 * Runs the console's record and file services over a substituted host layer and checks what
 * reaches the disk. A layer wraps the system's one and becomes current while a ScopedHostIo lives;
 * the services called in that scope then go through it. One test compares the recorded order of
 * operations, the other makes writes and flushes fail and checks the error raised and the file
 * left behind.
 */
#include "console/files/host_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "host_io_fixture.h"

namespace {

using host_io_test::HostIoTest;
using test_support::error_of;
using host_io_test::Recorder;
namespace fs = std::filesystem;

// Stores at most `room` more bytes, then reports a full disk; every other operation passes through.
class FillingDisk : public console::ForwardingHostIo {
 public:
  FillingDisk(console::HostIo& inner, std::size_t room) : ForwardingHostIo(inner), room_(room) {}
  int64_t pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) override {
    if (room_ == 0) return -ENOSPC;
    // With room 100, a 236-byte write stores 100 bytes and returns that short count; the next call
    // finds room 0 and gets -ENOSPC.
    const std::size_t take = std::min(n, room_);
    room_ -= take;
    return ForwardingHostIo::pwrite(fd, bytes, take, offset);
  }
  // sync_error holds a positive errno value and is negated here, as the layer reports failures as
  // negative numbers.
  int fdatasync(int fd) override { return sync_error != 0 ? -sync_error : ForwardingHostIo::fdatasync(fd); }
  int sync_error = 0;

 private:
  std::size_t room_;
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
  // Record 3 starts at (3 - 1) * 236 = 472 and ends at 708, the size checked below. The directory
  // is synced after the create and after the rename.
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

  // The file was opened before this layer took over; its descriptor stays valid because
  // FillingDisk forwards to the same system layer.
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

}  // namespace
