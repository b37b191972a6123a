// The data base lock: one exclusive lock per directory and process, counted while held.
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "console/error.h"
#include "console/file_services.h"
#include "console/files.h"
#include "console/host_io.h"
#include "console/system.h"

namespace console {

using namespace detail;

namespace {

// The directories this process holds locked. A flock belongs to one open file description, so a
// second lock of the same directory taken while the first is held would wait for itself forever;
// instead it counts as held and only the last release unlocks.
struct HeldLock {
  int count = 0;
  int fd = -1;  // the descriptor that holds the flock
};
std::mutex held_mutex;
long held_pid = 0;
using FileId = std::pair<uint64_t, uint64_t>;  // device, inode
std::map<FileId, HeldLock> held_locks;

std::map<FileId, HeldLock>& held_here() {
  // A child process starts with none of its parent's locks counted.
  if (held_pid != system::process_id()) {
    held_locks.clear();
    held_pid = system::process_id();
  }
  return held_locks;
}

}  // namespace

DirectoryLock::DirectoryLock(std::string_view dos_directory) {
  HostIo& io = host_io();
  std::string host = map_path(dos_directory);
  const int fd = system::open_lock_target(host);
  if (fd < 0) raise_open_error(-fd);
  HostStat st;
  if (io.fstat(fd, st) != 0) {
    io.close(fd);
    report_error(err::path_file_access);
  }
  std::lock_guard<std::mutex> guard(held_mutex);
  const FileId id{st.device, st.inode};
  HeldLock& held = held_here()[id];
  if (held.count == 0) {
    if (io.flock(fd, LOCK_EX) != 0) {
      io.close(fd);
      held_here().erase(id);
      report_error(err::path_file_access);
    }
    held.fd = fd;
  }
  ++held.count;
  fd_ = fd;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ < 0) return;
  HostIo& io = host_io();
  HostStat st;
  std::lock_guard<std::mutex> guard(held_mutex);
  auto& held = held_here();
  auto it = io.fstat(fd_, st) == 0 ? held.find({st.device, st.inode}) : held.end();
  if (it == held.end()) {
    io.close(fd_);
    return;
  }
  if (--it->second.count > 0) {
    if (fd_ != it->second.fd) io.close(fd_);
    return;
  }
  // The last one: closing the holding descriptor releases the flock.
  if (fd_ != it->second.fd) io.close(fd_);
  io.close(it->second.fd);
  held.erase(it);
}

}  // namespace console
