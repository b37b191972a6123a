// The data base lock: the lock file's region on every system (and the directory's flock that
// earlier POSIX versions took), one per directory and process, counted while held.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <system_error>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "console/error.h"
#include "console/files/dos_files.h"
#include "console/files/host_io.h"
#include "console/files/internal.h"
#include "console/system.h"

namespace console {

using namespace detail;

namespace {

// The directories this process holds locked. A lock belongs to one open file, so a second lock of
// the same directory taken while the first is held would wait for itself forever; instead it counts
// as held and only the last release unlocks. The descriptors of the later ones stay open until then:
// where the system has no locks of an open file, closing any descriptor of the file drops the lock.
struct HeldLock {
  int count = 0;
  int lock_file = -1;        // holds the region's lock
  int earlier_target = -1;   // holds the directory's flock (POSIX), or -1
  std::vector<int> nested;   // opened by the later locks
};
std::mutex held_mutex;
long held_pid = 0;
using FileId = std::pair<uint64_t, uint64_t>;  // device, inode
std::map<FileId, HeldLock> held_locks;
LockNotices notices;

std::map<FileId, HeldLock>& held_here() {
  // A child process starts with none of its parent's locks counted.
  if (held_pid != system::process_id()) {
    held_locks.clear();
    held_pid = system::process_id();
  }
  return held_locks;
}

// Says once that the lock is waited for, when the wait lasts a second; a thread of its own watches
// while the caller waits for the lock.
class WaitingNotice {
 public:
  // told: whether it was said already, for this lock; set when it is said.
  WaitingNotice(std::string_view dos_directory, bool& told)
      : watcher_([this, dos_directory, &told] {
          std::unique_lock<std::mutex> hold(mutex_);
          if (told || ended_cv_.wait_for(hold, std::chrono::seconds(1), [&] { return ended_; })) return;
          told = true;
          notices.waiting(dos_directory);
        }) {}
  ~WaitingNotice() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      ended_ = true;
    }
    ended_cv_.notify_all();
    watcher_.join();
  }
  WaitingNotice(const WaitingNotice&) = delete;
  WaitingNotice& operator=(const WaitingNotice&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  std::thread watcher_;
};

// Takes a lock that another process may hold (lock(true) waits for it, lock(false) fails at once
// with -EWOULDBLOCK): 0, or the failure.
template <typename Lock>
int take_waiting(Lock lock, std::string_view dos_directory, bool& told) {
  const int r = lock(false);
  if (r != -EWOULDBLOCK) return r;
  std::optional<WaitingNotice> notice;
  if (notices.waiting) {
    try {
      notice.emplace(dos_directory, told);
    } catch (const std::system_error&) {
      // No thread to watch with: the wait goes on without its notice.
    }
  }
  return lock(true);
}

void close_all(HostIo& io, const HeldLock& held) {
  for (int fd : held.nested) io.close(fd);
  if (held.earlier_target >= 0) io.close(held.earlier_target);
  if (held.lock_file >= 0) io.close(held.lock_file);
}

}  // namespace

void set_lock_notices(LockNotices n) {
  notices = n;
}

DirectoryLock::DirectoryLock(std::string_view dos_directory, LockUse use, SourcePlace where) try {
  HostIo& io = host_io();
  std::string dos_file(dos_directory);
  if (!dos_file.empty() && !is_separator(dos_file.back()) && dos_file.back() != ':') dos_file += '/';
  dos_file += lock_file_name;
  const std::string lock_path = map_path(dos_file);
  int fd = -1;
  try {
    fd = open_or_create(lock_path, O_RDWR);
  } catch (const Error& e) {
    if (use == LockUse::writer || e.number != err::permission_denied) throw;
    if (notices.reading_unlocked) notices.reading_unlocked(dos_directory);
    return;
  }
  HostStat st;
  if (io.fstat(fd, st) != 0) {
    io.close(fd);
    report_error(err::path_file_access);
  }
  std::lock_guard<std::mutex> guard(held_mutex);
  const FileId id{st.device, st.inode};
  auto& held = held_here();
  if (auto it = held.find(id); it != held.end()) {
    it->second.nested.push_back(fd);
    ++it->second.count;
  } else {
    HeldLock taken;
    taken.lock_file = fd;
    // The earlier versions' flock first, then the region: every copy takes the two in this order.
    const int earlier = system::open_earlier_lock_target(parent_of(lock_path));
    int r = 0;
    bool told = false;
    if (earlier >= 0) {
      taken.earlier_target = earlier;
      r = take_waiting([&](bool wait) { return io.flock(earlier, LOCK_EX | (wait ? 0 : LOCK_NB)); }, dos_directory, told);
    } else if (earlier != -ENOSYS) {
      r = earlier;
    }
    if (r == 0)
      r = take_waiting([&](bool wait) { return io.lock_region(fd, LOCK_EX | (wait ? 0 : LOCK_NB)); }, dos_directory, told);
    if (r != 0) {
      close_all(io, taken);
      report_error(err::path_file_access);
    }
    taken.count = 1;
    held.emplace(id, std::move(taken));
  }
  held_ = true;
  device_ = st.device;
  inode_ = st.inode;
} catch (Error& e) {
  e.called_at(where);
  throw;
}

DirectoryLock::~DirectoryLock() {
  if (!held_) return;
  std::lock_guard<std::mutex> guard(held_mutex);
  auto& held = held_here();
  auto it = held.find({device_, inode_});
  if (it == held.end()) return;  // a child process's copy of its parent's lock
  if (--it->second.count > 0) return;
  // The last one: closing the holding descriptors releases the locks.
  close_all(host_io(), it->second);
  held.erase(it);
}

}  // namespace console
