#pragma once
// The disk states a power cut may leave, from a recorded sequence of file operations.
//
// The model: a file's data is durable up to its last data flush; of the writes and truncations since
// then, any prefix may be on the disk, and the last of that prefix may be torn at a sector boundary
// (512 bytes). Files are independent of one another between flushes. A new name, a removed name or a
// rename is durable once its directory was flushed; until then each may be present or absent,
// independently of the others. Paths are relative to the recorded root ("" is the root itself).
// A rename between two directories counts as one operation, durable once both are flushed; the
// program renames only within a directory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace crash {

inline constexpr int64_t sector_size = 512;

enum class OpKind { create, write, truncate, rename, unlink, mkdir, sync_file, sync_dir };

struct Op {
  OpKind kind = OpKind::write;
  int file = -1;       // the file written, truncated, flushed or created (its id), or the one renamed
  std::string path;    // create, unlink, mkdir, the old name of a rename, the directory of sync_dir
  std::string to;      // the new name of a rename
  int64_t offset = 0;  // where a write starts; the new length of a truncation
  std::string bytes;   // what a write stores
};

struct Recording {
  // The files before the first operation, all durable; a file's id is its position here. Each create
  // gives the next id after these and the earlier creates.
  struct File {
    std::string path;
    std::string bytes;
  };
  std::vector<File> files;
  std::set<std::string> dirs;  // directories below the root before the first operation
  std::vector<Op> ops;
};

struct DiskState {
  std::map<std::string, std::string> files;  // path -> bytes
  std::set<std::string> dirs;
  bool operator==(const DiskState&) const = default;
};

std::string parent_of(const std::string& path);

// The states of each crash point, the point after the first `point()` operations. Walk the points in
// order with advance(); states() lists the current point's states, every one of them when there are
// at most `limit`, else a seeded sample of `limit` distinct ones drawn with `rng`.
class CrashStates {
 public:
  explicit CrashStates(const Recording& rec);

  std::size_t point() const { return done_; }
  bool at_end() const { return done_ == rec_.ops.size(); }
  void advance();  // takes in the next operation

  // How many states the current point has (before removing equal ones), saturated at `cap`.
  uint64_t state_count(uint64_t cap) const;
  // Calls `each` once per distinct state; true when it was a sample rather than every state.
  bool states(uint64_t limit, std::mt19937_64& rng, const std::function<void(const DiskState&)>& each) const;

  // What the files hold if nothing is lost (the state a running program sees).
  DiskState volatile_state() const;

 private:
  struct FileData {
    std::string durable;
    std::vector<std::size_t> pending;  // ops since the last data flush
    std::string current;
  };
  struct Choice {           // one dimension of the states: a file's prefix or a name operation's presence
    int file = -1;          // -1: a name operation
    std::size_t count = 0;  // how many values it takes
  };

  std::string file_bytes(int file, std::size_t value) const;
  void choices(std::vector<Choice>& out) const;
  DiskState build(const std::vector<Choice>& dims, const std::vector<std::size_t>& values) const;
  std::size_t torn_cuts(std::size_t op) const;

  const Recording& rec_;
  std::size_t done_ = 0;
  std::vector<FileData> data_;
  std::vector<std::size_t> pending_names_;  // name operations whose directories are not all flushed
  std::map<std::size_t, std::set<std::string>> unflushed_dirs_;  // per pending name op
  std::map<std::string, int> durable_names_;  // path -> file id, with every durable name op applied
  std::set<std::string> durable_dirs_;
  std::map<std::string, int> volatile_names_;
  std::set<std::string> volatile_dirs_;
};

}  // namespace crash
