/*
 * Replays recorded file operations one by one and builds the disk contents that a power cut could
 * leave at each step. Two views are kept side by side: what is surely on the disk, and what the
 * running program sees. Operations between the two wait in pending lists as indexes into the
 * recording, and flushes move them to the durable side. For the current point, choices() turns the
 * pending work into independent dimensions, build() makes one disk state from one value per
 * dimension, and states() walks or samples the combinations. Only advance() changes the object, so
 * a point can be listed repeatedly.
 */
#include "crash_states.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace crash {

namespace {

// Applies one write or truncation to a file's bytes. cut_end is a position in the file, not a
// length: a write at offset 100 with cut_end 512 stores its first 412 bytes. With -1 the write is
// stored whole.
void apply_data(std::string& bytes, const Op& op, int64_t cut_end = -1) {
  if (op.kind == OpKind::truncate) {
    bytes.resize(static_cast<std::size_t>(op.offset), '\0');
    return;
  }
  const std::size_t at = static_cast<std::size_t>(op.offset);
  std::size_t n = op.bytes.size();
  if (cut_end >= 0) n = static_cast<std::size_t>(cut_end - op.offset);
  // A write that starts past the end leaves a gap, which reads as zeros.
  if (bytes.size() < at + n) bytes.resize(at + n, '\0');
  bytes.replace(at, n, op.bytes, 0, n);
}

// The sector boundaries strictly inside a write: where it may be cut.
std::vector<int64_t> cuts_of(const Op& op) {
  std::vector<int64_t> out;
  if (op.kind != OpKind::write) return out;
  const int64_t end = op.offset + static_cast<int64_t>(op.bytes.size());
  // A write of 1000 bytes at offset 100 ends at 1100 and may be cut at 512 and 1024. One that
  // fills exactly one sector has no cut.
  for (int64_t b = (op.offset / sector_size + 1) * sector_size; b < end; b += sector_size) out.push_back(b);
  return out;
}

// Also runs on subsets of the pending operations, so it must cope with an earlier operation that
// was lost; removing an absent name does nothing.
void apply_name(std::map<std::string, int>& names, std::set<std::string>& dirs, const Op& op) {
  switch (op.kind) {
    case OpKind::create:
      names[op.path] = op.file;
      break;
    case OpKind::unlink:
      names.erase(op.path);
      break;
    case OpKind::mkdir:
      dirs.insert(op.path);
      break;
    case OpKind::rename: {
      // The new name names the renamed file; the old name goes if it still names that file.
      auto from = names.find(op.path);
      // The old name may belong to another file here. If a held file 0 and the pending operations
      // are unlink a, create a (file 1) and rename a to b, then with only the rename kept, a still
      // names file 0 and b names file 1.
      if (from != names.end() && from->second == op.file) names.erase(from);
      names[op.to] = op.file;
      break;
    }
    default:
      break;
  }
}

std::size_t state_hash(const DiskState& s) {
  std::size_t h = 0;
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  // The map and the set iterate in sorted order, so equal states give equal hashes.
  for (const auto& [path, bytes] : s.files) {
    mix(std::hash<std::string>{}(path));
    mix(std::hash<std::string>{}(bytes));
  }
  for (const auto& d : s.dirs) mix(std::hash<std::string>{}(d)*31);
  return h;
}

}  // namespace

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Keeps a reference to the recording, which must outlive this object. File ids are indexes into
// data_, so the files go in by position.
CrashStates::CrashStates(const Recording& rec) : rec_(rec) {
  for (std::size_t i = 0; i < rec.files.size(); ++i) {
    data_.push_back({rec.files[i].bytes, {}, rec.files[i].bytes});
    durable_names_[rec.files[i].path] = static_cast<int>(i);
  }
  durable_dirs_ = rec.dirs;
  volatile_names_ = durable_names_;
  volatile_dirs_ = durable_dirs_;
}

void CrashStates::advance() {
  if (at_end()) throw std::logic_error("no operation left");
  const std::size_t index = done_++;
  const Op& op = rec_.ops[index];
  auto file_data = [&]() -> FileData& {
    if (op.file < 0 || static_cast<std::size_t>(op.file) >= data_.size())
      throw std::invalid_argument("operation on an unknown file");
    return data_[static_cast<std::size_t>(op.file)];
  };
  switch (op.kind) {
    case OpKind::write:
    case OpKind::truncate: {
      FileData& d = file_data();
      d.pending.push_back(index);
      apply_data(d.current, op);
      break;
    }
    case OpKind::sync_file: {
      FileData& d = file_data();
      // All pending writes are in `current` already, so the file has a single possible content
      // until its next write.
      d.durable = d.current;
      d.pending.clear();
      break;
    }
    case OpKind::sync_dir: {
      // Every name operation in this directory is durable now; apply them in their order.
      std::vector<std::size_t> still;
      // A rename between two directories stays pending until the second of them is flushed. The
      // others keep their order, because later name operations may build on earlier ones.
      for (std::size_t p : pending_names_) {
        auto& dirs = unflushed_dirs_[p];
        dirs.erase(op.path);
        if (dirs.empty()) {
          unflushed_dirs_.erase(p);
          apply_name(durable_names_, durable_dirs_, rec_.ops[p]);
        } else {
          still.push_back(p);
        }
      }
      pending_names_ = std::move(still);
      break;
    }
    default: {
      if (op.kind == OpKind::create) {
        if (static_cast<std::size_t>(op.file) != data_.size())
          throw std::invalid_argument("a create must give the next file id");
        // The new file starts with empty durable bytes, so its name may survive a cut while its
        // contents do not.
        data_.push_back({});
      }
      apply_name(volatile_names_, volatile_dirs_, op);
      std::set<std::string> dirs{parent_of(op.path)};
      if (op.kind == OpKind::rename) dirs.insert(parent_of(op.to));
      pending_names_.push_back(index);
      unflushed_dirs_[index] = std::move(dirs);
      break;
    }
  }
}

std::size_t CrashStates::torn_cuts(std::size_t op) const {
  return cuts_of(rec_.ops[op]).size();
}

void CrashStates::choices(std::vector<Choice>& out) const {
  // Only files some name may reach matter: those named now, durably or by a pending name operation.
  std::set<int> reachable;
  for (const auto& [path, id] : durable_names_) reachable.insert(id);
  for (const auto& [path, id] : volatile_names_) reachable.insert(id);
  // A file created and then unlinked is in neither map, yet the cut may keep the create and lose
  // the unlink.
  for (std::size_t p : pending_names_)
    if (rec_.ops[p].file >= 0) reachable.insert(rec_.ops[p].file);
  for (int id : reachable) {
    const FileData& d = data_[static_cast<std::size_t>(id)];
    if (d.pending.empty()) continue;
    // Values 0 to n are the whole prefixes of n pending operations, and the torn writes follow.
    // Two writes, the first with two cuts and the second with none, give 3 + 2 = 5 values.
    std::size_t count = d.pending.size() + 1;
    for (std::size_t p : d.pending) count += torn_cuts(p);
    out.push_back({id, count});
  }
  // Name dimensions come in the order of pending_names_, which build() relies on to match them up.
  for (std::size_t i = 0; i < pending_names_.size(); ++i) out.push_back({-1, 2});
}

std::string CrashStates::file_bytes(int file, std::size_t value) const {
  const FileData& d = data_[static_cast<std::size_t>(file)];
  std::string bytes = d.durable;
  if (value <= d.pending.size()) {
    for (std::size_t i = 0; i < value; ++i) apply_data(bytes, rec_.ops[d.pending[i]]);
    return bytes;
  }
  // Past the whole prefixes: the torn writes, in order of the write and then of the cut.
  std::size_t torn = value - d.pending.size() - 1;
  for (std::size_t i = 0; i < d.pending.size(); ++i) {
    const Op& op = rec_.ops[d.pending[i]];
    const std::vector<int64_t> cuts = cuts_of(op);
    if (torn < cuts.size()) {
      apply_data(bytes, op, cuts[torn]);
      return bytes;
    }
    torn -= cuts.size();
    // The cut lies in a later write, so this one is on the disk whole.
    apply_data(bytes, op);
  }
  throw std::out_of_range("no such file state");
}

DiskState CrashStates::build(const std::vector<Choice>& dims, const std::vector<std::size_t>& values) const {
  std::map<std::string, int> names = durable_names_;
  std::set<std::string> dirs = durable_dirs_;
  std::map<int, std::size_t> file_value;
  std::size_t name_dim = 0;
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (dims[i].file >= 0) {
      file_value[dims[i].file] = values[i];
    } else {
      if (values[i] == 1) apply_name(names, dirs, rec_.ops[pending_names_[name_dim]]);
      ++name_dim;
    }
  }
  DiskState s;
  s.dirs = dirs;
  for (const auto& [path, id] : names) {
    // A name in a directory that did not survive went with it.
    const std::string dir = parent_of(path);
    if (!dir.empty() && !dirs.count(dir)) continue;
    auto v = file_value.find(id);
    // A file without pending operations has no dimension, and its durable bytes are its only
    // content.
    s.files[path] =
        v == file_value.end() ? data_[static_cast<std::size_t>(id)].durable : file_bytes(id, v->second);
  }
  return s;
}

uint64_t CrashStates::state_count(uint64_t cap) const {
  std::vector<Choice> dims;
  choices(dims);
  uint64_t total = 1;
  for (const Choice& c : dims) {
    // Dividing first keeps the product from overflowing. Every count is at least 2, so the divisor
    // is never zero.
    if (total > cap / c.count) return cap;
    total *= c.count;
  }
  return std::min(total, cap);
}

bool CrashStates::states(uint64_t limit, std::mt19937_64& rng,
                         const std::function<void(const DiskState&)>& each) const {
  std::vector<Choice> dims;
  choices(dims);
  std::unordered_set<std::size_t> seen;
  auto emit = [&](const std::vector<std::size_t>& values) {
    DiskState s = build(dims, values);
    if (seen.insert(state_hash(s)).second) {
      each(s);
      return true;
    }
    return false;
  };
  std::vector<std::size_t> values(dims.size(), 0);
  // The cap is limit + 1 so that exactly `limit` combinations can be told from more. Combinations
  // are counted before equal states are dropped.
  if (state_count(limit + 1) <= limit) {
    // Every combination, counted like the digits of a number.
    for (;;) {
      emit(values);
      // The first digit turns fastest: counts 3 and 2 give 00, 10, 20, 01, 11, 21. With no
      // dimensions the single state has been emitted and the loop ends.
      std::size_t i = 0;
      while (i < dims.size() && ++values[i] == dims[i].count) values[i++] = 0;
      if (i == dims.size()) return false;
    }
  }
  // A sample: the state with everything since the flushes lost and the one with nothing lost first,
  // then random ones.
  emit(values);
  // Nothing lost means the full prefix, pending.size(), not the highest value, which may be a torn
  // write.
  for (std::size_t i = 0; i < dims.size(); ++i)
    values[i] = dims[i].file >= 0 ? data_[static_cast<std::size_t>(dims[i].file)].pending.size() : 1;
  emit(values);
  std::size_t emitted = seen.size();
  // Repeated states do not count as emitted, so the tries are bounded: a limit of 16 allows at
  // most 128 draws, even if fewer distinct states exist.
  for (uint64_t tries = 0; emitted < limit && tries < limit * 8; ++tries) {
    for (std::size_t i = 0; i < dims.size(); ++i)
      values[i] = std::uniform_int_distribution<std::size_t>(0, dims[i].count - 1)(rng);
    if (emit(values)) ++emitted;
  }
  return true;
}

DiskState CrashStates::volatile_state() const {
  DiskState s;
  s.dirs = volatile_dirs_;
  for (const auto& [path, id] : volatile_names_) s.files[path] = data_[static_cast<std::size_t>(id)].current;
  return s;
}

}  // namespace crash
