/*
 * Logs changes below one root directory as operations that can be replayed, while the layer
 * underneath does the real work. The constructor's snapshot gives each starting file an id. From
 * then on one table maps current paths to ids, and another maps open descriptors to an id and a
 * position, so a write finds its file by descriptor even after a rename. An operation is added
 * only once the inner call has succeeded, so the log follows the order of completed calls. The
 * free functions read or lay down a whole directory tree as a state.
 */
#include "recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "console/files/dos_files.h"

namespace crash {

namespace {

// The path with "", "." and ".." components resolved, absolute (a relative path is taken from the
// working directory), without a trailing slash.
std::string normal_path(const std::string& path) {
  // Works on the text alone: links are not followed and the path need not exist. For example,
  // /w/db/./x/../P.IDX leaves the parts w, db and P.IDX, giving /w/db/P.IDX.
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::vector<char> cwd(4096);
    if (!::getcwd(cwd.data(), cwd.size())) throw std::runtime_error("getcwd failed");
    full = std::string(cwd.data()) + "/" + full;
  }
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= full.size()) {
    std::size_t slash = full.find('/', at);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(at, slash - at);
    if (part == "..") {
      // At the top there is nothing to drop, so /../a becomes /a.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

DiskState read_tree(const std::string& host_dir) {
  namespace fs = std::filesystem;
  DiskState s;
  for (const auto& e : fs::recursive_directory_iterator(host_dir)) {
    const std::string rel = fs::relative(e.path(), host_dir).generic_string();
    if (e.is_directory()) {
      // Directories are noted in their own right, so an empty one still counts when two states are
      // compared.
      s.dirs.insert(rel);
    } else if (e.is_regular_file() && e.path().filename() != console::lock_file_name) {
      s.files[rel] = read_whole(e.path().string());
    }
  }
  return s;
}

void write_tree(const std::string& host_dir, const DiskState& state) {
  namespace fs = std::filesystem;
  fs::remove_all(host_dir);
  fs::create_directories(host_dir);
  // Directories come before files because an ofstream creates no missing parent. A file whose
  // parent is neither listed nor implied by a listed directory ends in the throw below.
  for (const std::string& d : state.dirs) fs::create_directories(host_dir + "/" + d);
  for (const auto& [path, bytes] : state.files) {
    std::ofstream out(host_dir + "/" + path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
}

Recorder::Recorder(console::HostIo& inner, std::string root)
    : ForwardingHostIo(inner), root_(normal_path(root)) {
  snapshot(root_, "");
  // Starting files hold ids 0 to size - 1, their indexes in rec_.files, so new files are numbered
  // from there: after 28 starting files the first one created gets id 28. Created files are not
  // added to rec_.files; they appear only through their create operation.
  next_id_ = static_cast<int>(rec_.files.size());
}

// Walks the tree through the inner layer, so taking the snapshot records no operation. Any failure
// throws, since a recording with an incomplete start could not be replayed.
void Recorder::snapshot(const std::string& host, const std::string& rel) {
  std::vector<std::string> names;
  if (inner().list_directory(host, names) < 0) throw std::runtime_error("cannot list " + host);
  for (const std::string& name : names) {
    const std::string h = host + "/" + name, r = rel.empty() ? name : rel + "/" + name;
    console::HostStat st;
    if (inner().lstat(h, st) < 0) throw std::runtime_error("cannot stat " + h);
    if (st.type == console::HostFileType::directory) {
      rec_.dirs.insert(r);
      dirs_.insert(r);
      snapshot(h, r);
      continue;
    }
    // lstat does not follow links, so a symbolic link is neither directory nor regular file and is
    // left out here.
    if (st.type != console::HostFileType::regular) continue;
    const int fd = inner().open(h, O_RDONLY, 0);
    if (fd < 0) throw std::runtime_error("cannot open " + h);
    std::string bytes;
    char chunk[65536];
    for (int64_t got; (got = inner().read(fd, chunk, sizeof chunk)) > 0;)
      bytes.append(chunk, static_cast<std::size_t>(got));
    inner().close(fd);
    // The id is taken before the push_back, while the size still equals the index the file is
    // about to get.
    names_[r] = static_cast<int>(rec_.files.size());
    rec_.files.push_back({r, std::move(bytes)});
  }
}

bool Recorder::relative(const std::string& host, std::string& out) const {
  const std::string p = normal_path(host);
  if (p == root_) {
    out.clear();
    return true;
  }
  // The slash test keeps out siblings that merely share the prefix: with root /w/db, the path
  // /w/db2/x matches the first five characters but has a 2 where the slash must be.
  if (p.size() <= root_.size() || p.compare(0, root_.size(), root_) != 0 || p[root_.size()] != '/')
    return false;
  out = p.substr(root_.size() + 1);
  return true;
}

int Recorder::open(const std::string& path, int flags, unsigned mode) {
  std::string rel;
  const bool inside = relative(path, rel);
  console::HostStat before;
  // Must be asked before the open, because O_CREAT would make the file exist and hide that it is
  // new. The size for the truncation case below also comes from here.
  const bool existed = inside && inner().stat(path, before) >= 0;
  const int fd = inner().open(path, flags, mode);
  // The lock file is no part of the data base: what a power cut leaves of it is never looked at.
  if (fd < 0 || !inside || std::filesystem::path(rel).filename() == console::lock_file_name) return fd;

  console::HostStat st;
  if (inner().fstat(fd, st) >= 0 && st.type == console::HostFileType::directory) {
    // The id -1 marks a directory: a flush of this descriptor becomes a sync_dir with the path,
    // and writes are ignored.
    open_[fd] = {-1, rel, 0};
    return fd;
  }
  Open o;
  auto known = names_.find(rel);
  // A file that was on disk but has no known id is also logged as created, so later operations
  // have an id to refer to.
  if (!existed || known == names_.end()) {
    o.file = next_id_++;
    names_[rel] = o.file;
    rec_.ops.push_back({OpKind::create, o.file, rel, "", 0, ""});
  } else {
    o.file = known->second;
    // O_TRUNC on a file that is already empty changes nothing and adds no operation.
    if ((flags & O_TRUNC) && before.size > 0) rec_.ops.push_back({OpKind::truncate, o.file, "", "", 0, ""});
  }
  open_[fd] = o;
  return fd;
}

int Recorder::close(int fd) {
  // The system hands out closed descriptor numbers again, so a stale entry would credit later
  // writes to the wrong file.
  open_.erase(fd);
  return inner().close(fd);
}

int64_t Recorder::read(int fd, void* buffer, std::size_t n) {
  const int64_t got = inner().read(fd, buffer, n);
  auto o = open_.find(fd);
  // Reads change no file but move the descriptor: after reading 4 bytes, the next plain write must
  // be logged at offset 4.
  if (got > 0 && o != open_.end()) o->second.position += got;
  return got;
}

void Recorder::record_write(int fd, const void* bytes, int64_t n, int64_t offset) {
  auto o = open_.find(fd);
  // Drops failed and empty writes, and descriptors that are not tracked, such as those of the lock
  // file or of paths outside the root.
  if (n <= 0 || o == open_.end() || o->second.file < 0) return;
  rec_.ops.push_back({OpKind::write, o->second.file, "", "", offset,
                      std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(n))});
}

int64_t Recorder::write(int fd, const void* bytes, std::size_t n) {
  const int64_t done = inner().write(fd, bytes, n);
  auto o = open_.find(fd);
  if (done > 0 && o != open_.end()) {
    // Logs the count really written, not the count asked for, at the position before it moves. Two
    // writes of 236 bytes on a fresh descriptor are logged at offsets 0 and 236.
    record_write(fd, bytes, done, o->second.position);
    o->second.position += done;
  }
  return done;
}

int64_t Recorder::pwrite(int fd, const void* bytes, std::size_t n, int64_t offset) {
  const int64_t done = inner().pwrite(fd, bytes, n, offset);
  // A positioned write leaves the descriptor's own position alone, so it is not advanced here.
  record_write(fd, bytes, done, offset);
  return done;
}

int Recorder::ftruncate(int fd, int64_t length) {
  const int r = inner().ftruncate(fd, length);
  auto o = open_.find(fd);
  // The operation's offset field carries the new length.
  if (r >= 0 && o != open_.end() && o->second.file >= 0)
    rec_.ops.push_back({OpKind::truncate, o->second.file, "", "", length, ""});
  return r;
}

// Shared by both flush calls, which pass in the inner result. A failed flush adds nothing, so the
// log never promises durability the host did not confirm.
int Recorder::sync(int fd, int result) {
  auto o = open_.find(fd);
  if (result < 0 || o == open_.end()) return result;
  if (o->second.file >= 0) {
    rec_.ops.push_back({OpKind::sync_file, o->second.file, "", "", 0, ""});
  } else {
    rec_.ops.push_back({OpKind::sync_dir, -1, o->second.dir, "", 0, ""});
  }
  return result;
}

int Recorder::fdatasync(int fd) {
  return sync(fd, inner().fdatasync(fd));
}

int Recorder::fsync(int fd) {
  return sync(fd, inner().fsync(fd));
}

int Recorder::rename(const std::string& from, const std::string& to) {
  const int r = inner().rename(from, to);
  std::string rf, rt;
  if (r < 0 || !relative(from, rf) || !relative(to, rt)) return r;
  auto known = names_.find(rf);
  if (known == names_.end()) return r;  // a directory: the data base renames none
  const int id = known->second;
  // The old name goes first, so that renaming a file to its own name still leaves an entry. If the
  // target name was in use, it now leads to the moved file's id.
  names_.erase(known);
  names_[rt] = id;
  rec_.ops.push_back({OpKind::rename, id, rf, rt, 0, ""});
  return r;
}

int Recorder::unlink(const std::string& path) {
  const int r = inner().unlink(path);
  std::string rel;
  if (r < 0 || !relative(path, rel)) return r;
  auto known = names_.find(rel);
  const int id = known == names_.end() ? -1 : known->second;
  // With the name forgotten, a file later created under it gets a new id and is kept apart from
  // the removed one.
  if (known != names_.end()) names_.erase(known);
  rec_.ops.push_back({OpKind::unlink, id, rel, "", 0, ""});
  return r;
}

int Recorder::mkdir(const std::string& path, unsigned mode) {
  const int r = inner().mkdir(path, mode);
  std::string rel;
  if (r < 0 || !relative(path, rel)) return r;
  dirs_.insert(rel);
  rec_.ops.push_back({OpKind::mkdir, -1, rel, "", 0, ""});
  return r;
}

}  // namespace crash
