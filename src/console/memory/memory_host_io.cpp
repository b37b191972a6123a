// The file system in memory: a tree of nodes, each directory a map of names to nodes, each file a
// string of bytes. Descriptors hold their node, so an unlinked or renamed file stays usable through
// a descriptor opened before, as on the host.
#include "console/memory/memory_host_io.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace console {

namespace {

// Keeps a tree of nodes under root_ and answers file calls in the host's manner: a result of zero
// or more, or the negative errno. Paths are cut up by components, then followed by lookup to a
// node or by parent to the directory and last name that an entry is made or removed under. open
// puts the node into open_ under a descriptor number, and later calls find it there through
// descriptor. Public calls take mutex_ once, and the private helpers they use expect it to be held
// already, because the mutex is not recursive.
constexpr std::size_t name_max = 255, path_max = 4096;
// Beyond this a file cannot grow, as a host file system has a largest file; it keeps a wild offset
// from taking the process's memory.
constexpr int64_t largest_file = int64_t{1} << 30;

// The access mode is a value under the O_ACCMODE mask, not a set of bits: O_RDONLY is zero on the
// usual hosts and could not be tested with a plain &.
bool readable(int flags) {
  return (flags & O_ACCMODE) != O_WRONLY;
}
bool writable(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY;
}

// The components of a path, or the negative errno when a name or the path is too long.
int components(const std::string& path, std::vector<std::string_view>& out) {
  // The limit counts the terminating zero a host path carries, so 4095 characters is the longest
  // path accepted.
  if (path.size() >= path_max) return -ENAMETOOLONG;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t cut = rest.find('/');
    const std::string_view part = rest.substr(0, cut);
    if (part.size() > name_max) return -ENAMETOOLONG;
    // Empty parts come from leading, doubled or trailing separators and are dropped: "/a//b/"
    // gives "a" and "b". The views point into path, which must outlive them.
    if (!part.empty()) out.push_back(part);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return 0;
}

// components loses a trailing separator, so calls that must refuse "file/" ask for it here.
bool ends_in_separator(const std::string& path) {
  return !path.empty() && path.back() == '/';
}

}  // namespace

// A node is owned by its directory entry and by the descriptors open on it, and goes away when the
// last of these does. Files use data, directories use entries.
struct MemoryHostIo::Node {
  bool directory = false;
  std::string data;
  std::map<std::string, std::shared_ptr<Node>, std::less<>> entries;
  // Weak, because a strong pointer back up would form a cycle with entries and neither node would
  // be freed.
  std::weak_ptr<Node> up;  // the directory holding it; the root's is empty
  uint64_t inode = 0;
  // Kept to be reported by stat; open does not check it.
  unsigned mode = 0;
  // Indexed by LockKind; -1 means free. It must agree with the locked flags of the descriptor
  // named here.
  int lock_holder[2] = {-1, -1};  // the descriptors holding its flock and its region's lock
};

// The directory a path's last name lives in, and that name ("" for a path that ends in "." or "..",
// or names the root).
struct MemoryHostIo::Parent {
  std::shared_ptr<Node> dir;
  std::string name;
};

MemoryHostIo::MemoryHostIo() : root_(std::make_shared<Node>()) {
  root_->directory = true;
  root_->inode = next_inode_++;
  root_->mode = 0755;
}

MemoryHostIo::~MemoryHostIo() = default;

// Every path starts at the root, relative ones too, as there is no current directory. found is set
// only on success.
int MemoryHostIo::lookup(const std::string& path, std::shared_ptr<Node>& found) const {
  if (path.empty()) return -ENOENT;
  std::vector<std::string_view> parts;
  if (int r = components(path, parts); r < 0) return r;
  std::shared_ptr<Node> node = root_;
  for (std::string_view part : parts) {
    // Checked before "." and ".." as well, so "file/.." fails with ENOTDIR instead of stepping
    // back up.
    if (!node->directory) return -ENOTDIR;
    if (part == ".") continue;
    if (part == "..") {
      // The root has no parent, so ".." there stays at the root.
      if (std::shared_ptr<Node> up = node->up.lock()) node = std::move(up);
      continue;
    }
    auto it = node->entries.find(part);
    if (it == node->entries.end()) return -ENOENT;
    node = it->second;
  }
  if (ends_in_separator(path) && !node->directory) return -ENOTDIR;
  found = std::move(node);
  return 0;
}

// Only the directory has to exist; whether the last name does is left to the caller. An empty name
// tells the caller that the path names no entry it could create, remove or rename.
int MemoryHostIo::parent(const std::string& path, Parent& out) const {
  if (path.empty()) return -ENOENT;
  std::vector<std::string_view> parts;
  if (int r = components(path, parts); r < 0) return r;
  if (parts.empty() || parts.back() == "." || parts.back() == "..") {
    out.name.clear();
    return lookup(path, out.dir);
  }
  // The last part is a view into path, so the pointer difference is its position. For "a/b/" cut
  // is 2, the directory is "a/" and the name "b", without the trailing separator.
  const auto cut = static_cast<std::size_t>(parts.back().data() - path.data());
  const std::size_t length = parts.back().size();
  std::string dir = cut == 0 ? std::string(".") : path.substr(0, cut);
  if (int r = lookup(dir, out.dir); r < 0) return r;
  if (!out.dir->directory) return -ENOTDIR;
  out.name = path.substr(cut, length);
  return 0;
}

// The pointer is good only while mutex_ is held and the descriptor stays open, since close erases
// the entry.
MemoryHostIo::OpenFile* MemoryHostIo::descriptor(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

int MemoryHostIo::open(const std::string& path, int flags, unsigned mode) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::shared_ptr<Node> node;
  int r = lookup(path, node);
  if (r == 0) {
    // The refusals come before the truncation, so an open that fails leaves the bytes as they
    // were.
    if ((flags & O_CREAT) && (flags & O_EXCL)) return -EEXIST;
    if ((flags & O_DIRECTORY) && !node->directory) return -ENOTDIR;
    if (node->directory && writable(flags)) return -EISDIR;
    if ((flags & O_TRUNC) && writable(flags)) node->data.clear();
  } else if (r == -ENOENT && (flags & O_CREAT)) {
    Parent p;
    // ENOENT from lookup may also mean a missing directory on the way; parent then fails with the
    // same error and nothing is created.
    if (int e = parent(path, p); e < 0) return e;
    if (p.name.empty() || ends_in_separator(path)) return -EISDIR;
    node = std::make_shared<Node>();
    node->up = p.dir;
    node->inode = next_inode_++;
    node->mode = mode & 07777;
    p.dir->entries.emplace(p.name, node);
  } else {
    return r;
  }
  // Takes the lowest free number from 3 up, leaving 0 to 2 to the standard streams. The scan needs
  // open_ in ascending order: with 3, 4 and 6 open it stops at 6 and gives 5.
  int fd = 3;
  for (const auto& [used, file] : open_) {
    if (used != fd) break;
    ++fd;
  }
  open_.emplace(fd, OpenFile{std::move(node), flags, 0, {false, false}});
  return fd;
}

// Clears the flag and the node's holder together. All waiters are woken because they share one
// condition variable whatever node or kind they wait for; each checks its own lock again.
void MemoryHostIo::release_lock(OpenFile& f, LockKind kind) {
  if (!f.locked[kind]) return;
  f.locked[kind] = false;
  f.node->lock_holder[kind] = -1;
  unlocked_.notify_all();
}

int MemoryHostIo::close(int fd) {
  std::lock_guard<std::mutex> guard(mutex_);
  OpenFile* f = descriptor(fd);
  if (!f) return -EBADF;
  // Both locks are released before the entry goes; otherwise the node would keep naming a closed
  // descriptor as holder and later requests would wait for good.
  release_lock(*f, whole_file);
  release_lock(*f, region);
  open_.erase(fd);
  return 0;
}

int64_t MemoryHostIo::read(int fd, void* buffer, std::size_t n) {
  std::lock_guard<std::mutex> guard(mutex_);
  OpenFile* f = descriptor(fd);
  if (!f || !readable(f->flags)) return -EBADF;
  if (f->node->directory) return -EISDIR;
  const std::string& data = f->node->data;
  // The position can lie past the end when the file was shortened after it was reached; the read
  // then takes 0 bytes, which means end of file.
  const std::size_t at = std::min(static_cast<std::size_t>(f->position), data.size());
  const std::size_t take = std::min(n, data.size() - at);
  if (take > 0) std::memcpy(buffer, data.data() + at, take);
  f->position += static_cast<int64_t>(take);
  return static_cast<int64_t>(take);
}

// Leaves the descriptor's position alone, unlike read.
int64_t MemoryHostIo::pread(int fd, void* buffer, std::size_t n, int64_t offset) {
  std::lock_guard<std::mutex> guard(mutex_);
  OpenFile* f = descriptor(fd);
  if (!f || !readable(f->flags)) return -EBADF;
  if (f->node->directory) return -EISDIR;
  if (offset < 0) return -EINVAL;
  const std::string& data = f->node->data;
  if (offset >= static_cast<int64_t>(data.size())) return 0;
  const std::size_t at = static_cast<std::size_t>(offset);
  const std::size_t take = std::min(n, data.size() - at);
  if (take > 0) std::memcpy(buffer, data.data() + at, take);
  return static_cast<int64_t>(take);
}

// Stores as much as fits and returns that count, so callers must expect short writes; an error
// comes back only when not one byte fits.
int64_t MemoryHostIo::store(OpenFile& f, const void* bytes, std::size_t n, int64_t offset) {
  std::string& data = f.node->data;
  const auto size = static_cast<int64_t>(data.size());
  // Appending overrides the offset even for pwrite, as Linux does.
  if (f.flags & O_APPEND) offset = size;
  if (n == 0) return 0;
  if (offset >= largest_file) return -EFBIG;
  // n is capped before the addition so that the sum cannot overflow.
  int64_t end =
      offset + static_cast<int64_t>(std::min<std::size_t>(n, static_cast<std::size_t>(largest_file)));
  end = std::min(end, largest_file);
  // Only growth uses up space; overwriting is free. With 100 bytes stored and 10 left, 50 bytes at
  // offset 90 end at 110: 20 are stored and 10 charged. The next write at 110 gets ENOSPC.
  if (space_left_ && end > size) {
    const int64_t limit = size + *space_left_;
    if (offset >= limit) return -ENOSPC;
    end = std::min(end, limit);
    *space_left_ -= end - size;
  }
  // Fills a gap between the old end and offset with zero bytes, which also count as growth.
  if (end > size) data.resize(static_cast<std::size_t>(end), '\0');
  const auto take = static_cast<std::size_t>(end - offset);
  std::memcpy(data.data() + offset, bytes, take);
  return static_cast<int64_t>(take);
}

int64_t MemoryHostIo::write(int fd, const void* bytes, std::size_t n) {
  std::lock_guard<std::mutex> guard(mutex_);
  OpenFile* f = descriptor(fd);
  if (!f || !writable(f->flags)) return -EBADF;
  // store changes only its own copy of the offset, so the position is moved to the end here for
  // the addition below to come out right.
  if (f->flags & O_APPEND) f->position = static_cast<int64_t>(f->node->data.size());
  const int64_t r = store(*f, bytes, n, f->position);
  if (r > 0) f->position += r;
  return r;
}

int64_t MemoryHostIo::pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) {
  std::lock_guard<std::mutex> guard(mutex_);
  OpenFile* f = descriptor(fd);
  if (!f || !writable(f->flags)) return -EBADF;
  if (offset < 0) return -EINVAL;
  return store(*f, bytes, n, offset);
}

// Lengthening adds zero bytes and shortening drops the tail. Descriptors keep their positions
// either way.
int MemoryHostIo::ftruncate(int fd, int64_t length) {
  std::lock_guard<std::mutex> guard(mutex_);
  OpenFile* f = descriptor(fd);
  if (!f) return -EBADF;
  if (!writable(f->flags) || f->node->directory || length < 0) return -EINVAL;
  if (length > largest_file) return -EFBIG;
  // A file lengthened this way is sparse on the host: it takes no space.
  f->node->data.resize(static_cast<std::size_t>(length), '\0');
  return 0;
}

namespace {

void fill(const MemoryHostIo::Node& node, HostStat& st) {
  st.type = node.directory ? HostFileType::directory : HostFileType::regular;
  st.size = node.directory ? 4096 : static_cast<int64_t>(node.data.size());
  st.mode = node.mode;
  // All nodes share one device number, so the inode alone tells two files apart.
  st.device = 1;
  st.inode = node.inode;
}

}  // namespace

int MemoryHostIo::fstat(int fd, HostStat& st) {
  std::lock_guard<std::mutex> guard(mutex_);
  OpenFile* f = descriptor(fd);
  if (!f) return -EBADF;
  fill(*f->node, st);
  return 0;
}

int MemoryHostIo::stat(const std::string& path, HostStat& st) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::shared_ptr<Node> node;
  if (int r = lookup(path, node); r < 0) return r;
  fill(*node, st);
  return 0;
}

int MemoryHostIo::lstat(const std::string& path, HostStat& st) {
  // Must not take mutex_ itself, as stat does.
  return stat(path, st);  // there are no links
}

int MemoryHostIo::link_end(const std::string& path, HostLinkEnd& end) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::shared_ptr<Node> node;
  // A path that does not exist is accepted and is its own end; other lookup errors are passed on.
  if (int r = lookup(path, node); r < 0 && r != -ENOENT) return r;
  end = HostLinkEnd{path, false};  // whatever exists is no link
  return 0;
}

int MemoryHostIo::fdatasync(int fd) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Memory has nothing to flush, so only the descriptor is checked.
  return descriptor(fd) ? 0 : -EBADF;
}

int MemoryHostIo::fsync(int fd) {
  return fdatasync(fd);
}

// All checks come before the first change, so a rename that fails leaves the tree as it was.
int MemoryHostIo::rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> guard(mutex_);
  Parent source, target;
  if (int r = parent(from, source); r < 0) return r;
  if (source.name.empty()) return -EBUSY;
  auto it = source.dir->entries.find(source.name);
  if (it == source.dir->entries.end()) return -ENOENT;
  std::shared_ptr<Node> node = it->second;
  if (int r = parent(to, target); r < 0) return r;
  if (target.name.empty()) return -EBUSY;
  if ((ends_in_separator(from) || ends_in_separator(to)) && !node->directory) return -ENOTDIR;
  if (auto old = target.dir->entries.find(target.name); old != target.dir->entries.end()) {
    // Both paths name the same entry: there is nothing to do, and the erase below is not reached.
    if (old->second == node) return 0;
    if (node->directory && !old->second->directory) return -ENOTDIR;
    if (!node->directory && old->second->directory) return -EISDIR;
    if (old->second->directory && !old->second->entries.empty()) return -ENOTEMPTY;
  }
  // The walk climbs from the target's directory to the root. Moving "/a" to "/a/b/c" starts at
  // "/a/b", meets "/a" next and is refused; otherwise the subtree would hang only from itself, cut
  // off from the root.
  if (node->directory) {
    // A directory cannot move into itself or below itself.
    for (std::shared_ptr<Node> d = target.dir; d; d = d->up.lock())
      if (d == node) return -EINVAL;
  }
  source.dir->entries.erase(it);
  node->up = target.dir;
  // Replaces an existing entry; the old node lives on while a descriptor holds it.
  target.dir->entries[target.name] = std::move(node);
  return 0;
}

int MemoryHostIo::unlink(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  Parent p;
  if (int r = parent(path, p); r < 0) return r;
  if (p.name.empty()) return -EISDIR;
  // A missing name is reported before the trailing separator is looked at: "x/" gives ENOENT
  // without x and ENOTDIR when x is a file.
  auto it = p.dir->entries.find(p.name);
  if (it == p.dir->entries.end()) return -ENOENT;
  if (it->second->directory) return -EISDIR;
  if (ends_in_separator(path)) return -ENOTDIR;
  p.dir->entries.erase(it);
  return 0;
}

int MemoryHostIo::mkdir(const std::string& path, unsigned mode) {
  std::lock_guard<std::mutex> guard(mutex_);
  Parent p;
  if (int r = parent(path, p); r < 0) return r;
  // An empty name stands for the root or a path ending in "." or "..", which parent has already
  // found to exist.
  if (p.name.empty() || p.dir->entries.count(p.name) > 0) return -EEXIST;
  auto node = std::make_shared<Node>();
  node->directory = true;
  node->up = p.dir;
  node->inode = next_inode_++;
  node->mode = mode & 07777;
  p.dir->entries.emplace(p.name, std::move(node));
  return 0;
}

int MemoryHostIo::rmdir(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  Parent p;
  if (int r = parent(path, p); r < 0) return r;
  if (p.name.empty()) return p.dir == root_ ? -EBUSY : -EINVAL;
  auto it = p.dir->entries.find(p.name);
  if (it == p.dir->entries.end()) return -ENOENT;
  if (!it->second->directory) return -ENOTDIR;
  // Only an empty directory may go, so no subtree is dropped with it.
  if (!it->second->entries.empty()) return -ENOTEMPTY;
  p.dir->entries.erase(it);
  return 0;
}

int MemoryHostIo::list_directory(const std::string& path, std::vector<std::string>& names) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::shared_ptr<Node> node;
  if (int r = lookup(path, node); r < 0) return r;
  if (!node->directory) return -ENOTDIR;
  // Cleared only after the checks, so the caller's list survives an error. The names come out in
  // the map's order, and "." and ".." are not among them because they are not stored.
  names.clear();
  for (const auto& [name, child] : node->entries) names.push_back(name);
  return 0;
}

// This lock and the one of lock_region are independent: holding one does not block the other.
int MemoryHostIo::flock(int fd, int operation) {
  return take_lock(fd, operation, whole_file);
}

int MemoryHostIo::lock_region(int fd, int operation) {
  return take_lock(fd, operation, region);
}

// LOCK_SH is handled like LOCK_EX, so one descriptor at a time holds each kind on a node.
// Unlocking what is not held succeeds.
int MemoryHostIo::take_lock(int fd, int operation, LockKind kind) {
  std::unique_lock<std::mutex> guard(mutex_);
  OpenFile* f = descriptor(fd);
  if (!f) return -EBADF;
  if (operation & LOCK_UN) {
    release_lock(*f, kind);
    return 0;
  }
  if (!(operation & (LOCK_EX | LOCK_SH))) return -EINVAL;
  for (;;) {
    // Looked up anew on each round, because the wait lets go of mutex_ and a close meanwhile would
    // leave the old pointer dangling.
    f = descriptor(fd);
    if (!f) return -EBADF;  // closed by another thread meanwhile
    // Asking again for a lock this descriptor already holds succeeds at once instead of waiting
    // for itself.
    if (f->locked[kind]) return 0;
    if (f->node->lock_holder[kind] < 0) break;
    if (operation & LOCK_NB) return -EWOULDBLOCK;
    unlocked_.wait(guard);
  }
  f->node->lock_holder[kind] = fd;
  f->locked[kind] = true;
  return 0;
}

// Sets how many bytes files may still grow by in total; nullopt lifts the limit.
void MemoryHostIo::set_space_left(std::optional<int64_t> bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  space_left_ = bytes;
}

std::size_t MemoryHostIo::open_descriptors() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return open_.size();
}

}  // namespace console
