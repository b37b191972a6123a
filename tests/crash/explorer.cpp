/*
 * Builds the recorded scenarios, walks the crash points of each and judges the disk states found
 * there, in this process or in forked workers that send their counts back through pipes. To judge
 * a state, the files are put into the judge's own directory, checked and if need be repaired by
 * the store, and then the records are looked up by number and by name and compared with the
 * versions allowed at that crash point. Those versions come from the recorded actions, before and
 * after each. An unsound state is afterwards written out again and read unrepaired, to see that
 * lookups and listings bear the damage.
 */
#include "explorer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "console/error.h"
#include "console/screen/headless.h"
#include "editor/editor.h"
#include "recorder.h"
#include "reports/reports.h"
#include "store/check.h"
#include "store/store.h"
#include "ui/context.h"

namespace crash {

namespace fs = std::filesystem;

namespace {

// Bytes per slot of AIRCRAFT.DAT. Slots count from 1, so slot 2 starts at byte 236.
constexpr std::size_t slot_length = 236;

// Reads entry n as a signed 16-bit number, low byte first. Entries count from 1, so n must be at
// least 1: entry 3 is bytes 4 and 5. An entry that the file does not wholly reach reads as 0,
// which lets callers pass short or empty files.
int entry_at(const std::string& bytes, long n) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  if (at + 2 > bytes.size()) return 0;
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// The pointer leads into the caller's map and holds only as long as that entry does; null means
// there is no such file.
const std::string* file_in(const std::map<std::string, std::string>& files, const std::string& name) {
  auto f = files.find(name);
  return f == files.end() ? nullptr : &f->second;
}

// True for RECORD.IDX, AIRCRAFT.DAT and A.IDX to Z.IDX. The whole relative path is compared, so a
// copy inside a backup directory does not count.
bool is_data_base_file(const std::string& name) {
  if (name == "RECORD.IDX" || name == "AIRCRAFT.DAT") return true;
  return name.size() == 5 && name.substr(1) == ".IDX" && name[0] >= 'A' && name[0] <= 'Z';
}

// For messages only: the first 20 bytes of the slot without trailing blanks, in quotes, so that a
// missing record cannot be confused with one whose name is "absent".
std::string printable(const std::optional<std::string>& slot) {
  if (!slot) return "absent";
  std::string name = slot->substr(0, 20);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return "\"" + name + "\"";
}

}  // namespace

// Decodes the records straight from the bytes, without the store, keyed by record number. If
// either file is missing the result is empty.
Records records_of(const std::map<std::string, std::string>& files) {
  Records out;
  const std::string* idx = file_in(files, "RECORD.IDX");
  const std::string* dat = file_in(files, "AIRCRAFT.DAT");
  if (!idx || !dat) return out;
  for (long n = store::first_record_number; n <= store::last_record_number; ++n) {
    const int slot = entry_at(*idx, n);
    // Entries below 2 lead to no record here: 0 is an empty entry, and slot 1 is not read as a
    // record.
    if (slot < 2) continue;
    const std::size_t at = static_cast<std::size_t>(slot - 1) * slot_length;
    if (at >= dat->size()) continue;
    std::string bytes = dat->substr(at, slot_length);
    // A last slot cut short by the end of the file is filled up with zero bytes to full length;
    // one that is then all zeros counts as no record.
    bytes.resize(slot_length, '\0');
    if (bytes.find_first_not_of('\0') == std::string::npos) continue;
    out[static_cast<int>(n)] = bytes;
  }
  return out;
}

// Works out what each record may look like after the first `point` operations. With an action
// whose begin is 4 and end is 9, point 4 still demands the state before it, points 5 to 8 have it
// running, and from point 9 its result must be there. The actions must be in recorded order, as
// the search stops at the first unfinished one.
Allowed allowed_at(const Scenario& sc, std::size_t point) {
  const Records* done = &sc.initial;
  const Action* running = nullptr;
  for (const Action& a : sc.actions) {
    if (a.end <= point) {
      done = &a.after;
    } else {
      if (a.begin < point) running = &a;
      break;
    }
  }
  Allowed out;
  // Records no running action touches have exactly one allowed version. A number left out of the
  // map must be absent, which is how verify reads it.
  for (const auto& [n, bytes] : *done) out.versions[n] = {bytes};
  if (running) {
    std::set<int> touched;
    for (const auto& [n, bytes] : running->before) touched.insert(n);
    for (const auto& [n, bytes] : running->after) touched.insert(n);
    for (int n : touched) {
      // A record missing on one side stays nullopt, so an add allows "absent or new" and a delete
      // "old or absent".
      auto b = running->before.find(n), a = running->after.find(n);
      std::optional<std::string> vb, va;
      if (b != running->before.end()) vb = b->second;
      if (a != running->after.end()) va = a->second;
      if (running->remakes_all) {
        // While everything is being remade, a record may also be missing altogether, even if it is
        // the same before and after.
        out.versions[n] = {vb, va, std::nullopt};
      } else if (vb != va) {
        // The order matters: verify takes versions[1] as the one after the action.
        out.versions[n] = {vb, va};  // what the action does not touch stays as it was
        if (running->one_unit) out.together.insert(n);
      }
    }
  }
  return out;
}

namespace {

// The headless program the judge looks through: the store's own lookups and listings.
struct Viewer {
  // The console has to be declared before the context, which is initialised from it.
  console::HeadlessConsole hc;
  ui::Context ctx{hc.con, {}, {}, {}};
  store::Store st;
  editor::EditorState es;
  explicit Viewer(const std::string& dir) { ctx.params.aircraft_path = dir + "/"; }
  console::Directory aircraft() const { return ui::aircraft_directory(ctx); }
  // Resets console, store and editor state, so that nothing held over from the last state can
  // answer for the files now on disk. The directory in the context stays.
  void fresh() {
    hc.backend.script.clear();
    hc.backend.fallback_budget = 200;
    hc.backend.quiet = 0;
    st = store::Store{};
    es = editor::EditorState{};
  }
};

// Keeps one viewer per directory for the life of the process and resets it on each call, so a
// caller must not go on using the state of a viewer obtained earlier for the same directory.
Viewer& viewer_for(const std::string& dir) {
  static std::map<std::string, std::unique_ptr<Viewer>> viewers;
  auto& v = viewers[dir];
  if (!v) v = std::make_unique<Viewer>(dir);
  v->fresh();
  return *v;
}

// Joins the fields in order, to be compared byte for byte with the slots from records_of; the two
// match only if the fields keep their full stored width, padding included.
std::string slot_of(const store::AircraftRecord& r) {
  std::string out;
  for (const std::string& f : r.fields) out += f;
  return out;
}

// The numbers a letter index lists, entries 2 to its count, as far as the file reaches: what the
// name lookup walks.
std::set<int> listed_by(const std::string& letters) {
  std::set<int> out;
  // Entry 1 is the count and includes itself: a count of 4 means entries 2, 3 and 4. The file
  // length bounds it too, so a damaged count cannot stretch the walk, and an empty file or a
  // negative count gives an empty set.
  const long last = std::min<long>(entry_at(letters, 1), static_cast<long>(letters.size() / 2));
  for (long i = 2; i <= last; ++i) out.insert(entry_at(letters, i));
  return out;
}

// The name lookup settles on the record; where several records share its name it shows a list
// instead, and then the record must be among those its letter index lists.
bool found_by_lookup(Viewer& v, int n, const std::string& name) {
  const editor::LookupResult r = editor::find_record(v.ctx, v.st, v.es, name, 17, 8);
  if (r.record_number == n && !r.not_found) return true;
  // A different number or a refusal is a failure. Number 0 without a refusal is taken as the list
  // of several matches, and the letter index decides.
  if (r.record_number != 0 || r.refused) return false;
  return listed_by(read_whole(store::letter_index_path(v.aircraft(), static_cast<uint8_t>(name[0]))))
             .count(n) > 0;
}

}  // namespace

Judge::Judge(std::string host_dir) : dir_(std::move(host_dir)) {
  fs::create_directories(dir_);
}

// Makes the directory hold the given state, writing only files whose bytes differ from those last
// written, since neighbouring states share most of their content.
void Judge::put_state(const DiskState& state) {
  // Whatever the last judgement left that this state does not hold goes: files the lookups created,
  // backups the repair made.
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    // Directories are looked up among the directories and files among the files, so an entry that
    // has changed its kind is removed as well.
    if (e.is_directory() ? !state.dirs.count(name) : !state.files.count(name)) {
      fs::remove_all(e.path());
      written_.erase(name);
    }
  }
  // A repair may have changed files behind the cache's back; forgetting it makes the loop below
  // write every file anew.
  if (dirty_) written_.clear();
  for (const std::string& d : state.dirs) fs::create_directories(dir_ + "/" + d);
  for (const auto& [path, bytes] : state.files) {
    auto w = written_.find(path);
    if (w != written_.end() && w->second == bytes) continue;
    std::ofstream out(dir_ + "/" + path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    written_[path] = bytes;
  }
  // A directory of a backup may hold files the state lacks; a state's directories are few.
  for (const std::string& d : state.dirs) {
    for (const auto& e : fs::recursive_directory_iterator(dir_ + "/" + d)) {
      // Forward slashes and a path relative to the judge's directory, to match the keys of
      // state.files.
      const std::string rel = fs::relative(e.path(), dir_).generic_string();
      if (e.is_regular_file() && !state.files.count(rel)) fs::remove(e.path());
    }
  }
  dirty_ = false;
}

// Returns an empty string when every record fits, else a description of the first that does not.
// It reads the directory as it stands, so put_state and any repair must have run before.
std::string Judge::verify(const Allowed& allowed) {
  Viewer& v = viewer_for(dir_);
  std::set<int> numbers;
  for (const auto& [n, versions] : allowed.versions) numbers.insert(n);
  {
    const std::string idx = read_whole(dir_ + "/RECORD.IDX");
    // Numbers the index holds but the action history does not are checked too; otherwise a record
    // that came from nowhere would pass unnoticed.
    for (long n = store::first_record_number; n <= store::last_record_number; ++n)
      if (entry_at(idx, n) != 0) numbers.insert(static_cast<int>(n));
  }
  std::map<std::string, std::set<int>> listed;  // by letter index path
  std::map<bool, int> as_after;                 // of the numbers that go together: one of each kind
  // One action's files for all the loads, as a listing reads them.
  store::ActionFiles files(v.aircraft());
  for (int n : numbers) {
    std::optional<std::string> found;
    if (store::load_record(files, v.st, n)) found = slot_of(v.st.record);
    auto a = allowed.versions.find(n);
    const std::vector<std::optional<std::string>> absent{std::nullopt};
    const auto& versions = a == allowed.versions.end() ? absent : a->second;
    if (std::find(versions.begin(), versions.end(), found) == versions.end()) {
      std::string expected;
      for (const auto& version : versions) expected += (expected.empty() ? "" : " or ") + printable(version);
      return "record " + std::to_string(n) + " by number: " + printable(found) + ", expected " + expected;
    }
    if (allowed.together.count(n)) {
      // The key tells whether the record is as after the action, and emplace keeps the first
      // number of each kind. If record 7 is as before and record 12 as after, the map holds two
      // entries and the unit was torn apart. versions[1] exists because allowed_at puts a number
      // in `together` only along with a pair of versions.
      as_after.emplace(found == versions[1], n);
      if (as_after.size() > 1)
        return "records " + std::to_string(as_after[false]) + " and " + std::to_string(as_after[true]) +
               " of one unit: one as before it, the other as after it";
    }
    // An allowed absence ends here: there is no name to look up.
    if (!found) continue;
    // The records the cut-off action touched go through the name lookup itself; for the others,
    // being listed in the letter index of their first character is what the lookup needs.
    const std::string name = found->substr(0, 20);
    bool by_name;
    if (versions.size() > 1) {
      by_name = found_by_lookup(v, n, name);
    } else {
      const std::string path = store::letter_index_path(v.aircraft(), static_cast<uint8_t>(name[0]));
      auto l = listed.find(path);
      // Each letter index is read once per call and then shared by all records with that first
      // character.
      if (l == listed.end()) l = listed.emplace(path, listed_by(read_whole(path))).first;
      by_name = l->second.count(n) > 0;
    }
    if (!by_name) return "record " + std::to_string(n) + " not found by its name " + printable(found);
  }
  return {};
}

// Looks up every letter and then lists all records, on whatever put_state left in the directory.
// Only an exception that is not a numbered error is reported; a numbered one ends the run early,
// leaving out the remaining letters and the listing.
std::string Judge::exercise() {
  Viewer& v = viewer_for(dir_);
  try {
    for (char c = 'A'; c <= 'Z'; ++c) editor::find_record(v.ctx, v.st, v.es, std::string(1, c), 17, 8);
    reports::ReportState rs;
    reports::list_all_alphabetically(v.ctx, v.st, rs);
  } catch (const console::Error&) {
    // A numbered error is the program's own reaction to a damaged file, not a crash.
  } catch (const std::exception& e) {
    return std::string("a lookup or listing of the damaged state failed: ") + e.what();
  }
  return {};
}

// Takes one state through check, repair, a second check, verify and the kept files, and stops at
// the first failure. The state on disk changes on the way, while `state` keeps the bytes as the
// power cut left them.
Verdict Judge::judge(const Scenario& sc, const DiskState& state, const Allowed& allowed) {
  Verdict v;
  put_state(state);
  auto fail = [&](std::string why) {
    v.mended = false;
    v.why = std::move(why);
    return v;
  };
  try {
    std::vector<store::Problem> problems = store::check_data_base(dir_);
    v.was_sound = problems.empty();
    if (!v.was_sound) {
      const bool any = std::any_of(state.files.begin(), state.files.end(),
                                   [](const auto& f) { return is_data_base_file(f.first); });
      if (!any) {
        // No file of a data base at all: an installation cut off before its first file.
        for (const auto& [n, versions] : allowed.versions)
          if (std::find(versions.begin(), versions.end(), std::nullopt) == versions.end())
            return fail("the data base is gone, record " + std::to_string(n) + " with it");
        return v;
      }
      store::repair_data_base(dir_);
      dirty_ = true;
      problems = store::check_data_base(dir_);
      if (!problems.empty())
        return fail("after repair, check still finds " + problems[0].file + ": " + problems[0].what);
    }
  } catch (const console::Error& e) {
    // The repair may have been stopped halfway, so the files can no longer be taken to match the
    // cache.
    dirty_ = true;
    return fail("check or repair raised error " + std::to_string(e.number));
  }
  if (std::string bad = verify(allowed); !bad.empty()) return fail(bad);

  if (!sc.kept_files.empty()) {
    // The old files are still the data base, or a backup folder holds every one of them.
    auto holds_all = [&](const std::string& prefix) {
      // Looks at the state before repair, not at the directory. All kept files must be under the
      // same prefix with unchanged bytes: half in place and half in a backup does not count.
      return std::all_of(sc.kept_files.begin(), sc.kept_files.end(), [&](const auto& kept) {
        const std::string* f = file_in(state.files, prefix + kept.first);
        return f && *f == kept.second;
      });
    };
    bool kept = holds_all("");
    for (const std::string& d : state.dirs) kept = kept || holds_all(d + "/");
    if (!kept) return fail("the old data base files are neither in place nor in a backup");
  }

  if (!v.was_sound) {
    // The repair has mended the files on disk, so the damage is put back first; exercise is meant
    // to meet it as a user would.
    put_state(state);
    if (std::string bad = exercise(); !bad.empty()) return fail(bad);
  }
  return v;
}

namespace {

std::string describe_op(const Op& op) {
  // Indexed by the value of OpKind, so the names must stay in the order of that enum.
  static const char* names[] = {"create", "write", "truncate", "rename",
                                "unlink", "mkdir", "sync",     "sync dir"};
  // A write of 236 bytes at offset 472 to file 1 reads "write @472 +236 (file 1)".
  std::string out = names[static_cast<int>(op.kind)];
  if (!op.path.empty()) out += " " + op.path;
  if (!op.to.empty()) out += " -> " + op.to;
  if (op.kind == OpKind::write)
    out += " @" + std::to_string(op.offset) + " +" + std::to_string(op.bytes.size());
  if (op.file >= 0) out += " (file " + std::to_string(op.file) + ")";
  return out;
}

// How a state differs from what the files held with nothing lost.
std::string difference(const DiskState& state, const DiskState& full) {
  std::string out;
  for (const auto& [path, bytes] : full.files) {
    auto s = state.files.find(path);
    if (s == state.files.end()) {
      out += " " + path + " missing;";
    } else if (s->second != bytes) {
      // A length alone would not show a change when both sizes are equal, hence the added
      // "(differs)".
      out += " " + path + " " + std::to_string(s->second.size()) + " bytes of " +
             std::to_string(bytes.size()) + (s->second.size() == bytes.size() ? " (differs)" : "") + ";";
    }
  }
  // Names gone from the full state but present here come from a removal or rename that had not
  // reached the disk. Directories are not compared.
  for (const auto& [path, bytes] : state.files)
    if (!full.files.count(path)) out += " " + path + " still there;";
  return out.empty() ? " nothing lost" : out;
}

}  // namespace

namespace {

// Workers send these through a pipe as raw bytes, so the struct must stay trivially copyable: no
// strings, containers or pointers.
struct OperationCounts {
  uint64_t points = 0, judged = 0, not_mended = 0, sound = 0, sampled_points = 0;
  double seconds = 0;
};

// What a state that hangs leaves on standard error when the watchdog ends the process.
char judging[256];

// Runs inside a signal handler, where stdio and allocation are not allowed, so it uses just write,
// strlen and _exit. The nonzero status makes judge_all count the worker as failed.
extern "C" void on_watchdog(int) {
  static const char head[] = "crash states: a state was still being judged after 60 s: ";
  (void)!::write(2, head, sizeof head - 1);
  (void)!::write(2, judging, std::strlen(judging));
  (void)!::write(2, "\n", 1);
  ::_exit(3);
}

// One worker's share of the states: every `jobs`-th one, counted from `worker`. Every worker draws
// the same states from the same seed, so the shares together are the whole.
std::vector<OperationCounts> judge_share(const ExploreOptions& options,
                                         const std::vector<Scenario>& scenarios, int worker, int jobs) {
  std::signal(SIGALRM, on_watchdog);
  std::mt19937_64 rng(options.seed);
  // Each worker has its own directory, so that workers side by side do not overwrite one another's
  // states.
  Judge judge(options.work + "/judge" + std::to_string(worker));
  std::vector<OperationCounts> out;
  for (const Scenario& sc : scenarios) {
    const auto started = std::chrono::steady_clock::now();
    OperationCounts c;
    uint64_t index = 0;
    CrashStates cs(sc.rec);
    const std::size_t all_points = sc.rec.ops.size() + 1;
    // Rounded up, so that no more than options.points are visited; 0 visits them all. For 101
    // points and a wish for 20 the stride is 6. The point before the first operation counts as
    // well, hence ops.size() + 1 above.
    const std::size_t stride =
        options.points == 0 ? 1
                            : std::max<std::size_t>(1, (all_points + options.points - 1) / options.points);
    // The seed shifts the start, so other seeds visit other points: seed 8 with stride 6 takes
    // points 2, 8, 14 and so on.
    const std::size_t offset = static_cast<std::size_t>(options.seed % stride);
    for (;; cs.advance()) {
      const std::size_t point = cs.point();
      if (point % stride != offset) {
        // Skipped points still have to be advanced through, as each state builds on all operations
        // before it. The end is tested before `continue`, because that runs advance().
        if (cs.at_end()) break;
        continue;
      }
      const Allowed allowed = allowed_at(sc, point);
      std::optional<DiskState> full;
      const bool sampled = cs.states(options.limit, rng, [&](const DiskState& s) {
        // The index goes up for every state, also those left to other workers, and runs on across
        // the points of a scenario: of 4 jobs, worker 1 judges states 1, 5, 9 and so on.
        if (index++ % static_cast<uint64_t>(jobs) != static_cast<uint64_t>(worker)) return;
        ++c.judged;
        // Filled in before the alarm is set, so that the watchdog names the state at hand.
        std::snprintf(judging, sizeof judging, "%s, crash point %zu", sc.operation.c_str(), point);
        ::alarm(60);
        const Verdict v = judge.judge(sc, s, allowed);
        ::alarm(0);
        if (v.was_sound) ++c.sound;
        if (v.mended) return;
        // The count goes on past the limit and only the printing stops. The limit holds per
        // operation and per worker.
        if (++c.not_mended > static_cast<uint64_t>(options.report_failures)) return;
        // Built at the first reported failure of a point and reused for the others there.
        if (!full) full = cs.volatile_state();
        std::printf("  NOT MENDED: %s, crash point %zu (after %s): %s\n    state:%s\n", sc.operation.c_str(),
                    point, point == 0 ? "nothing" : describe_op(sc.rec.ops[point - 1]).c_str(), v.why.c_str(),
                    difference(s, *full).c_str());
        std::fflush(stdout);
      });
      // Every worker finds the same points sampled; only the first counts them, since judge_all
      // adds these counts up.
      if (sampled && worker == 0) ++c.sampled_points;
      ++c.points;
      if (cs.at_end()) break;
    }
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out.push_back(c);
  }
  return out;
}

// The shares judged in `jobs` processes side by side, summed per operation.
std::vector<OperationCounts> judge_all(const ExploreOptions& options,
                                       const std::vector<Scenario>& scenarios) {
  const int jobs = std::max(1, options.jobs);
  if (jobs == 1) return judge_share(options, scenarios, 0, 1);
  // Output still in the buffer would be copied into each child and printed again.
  std::fflush(stdout);
  std::vector<std::pair<pid_t, int>> workers;
  for (int w = 0; w < jobs; ++w) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      ::close(fds[0]);
      int status = 0;
      try {
        const std::vector<OperationCounts> counts = judge_share(options, scenarios, w, jobs);
        const auto* bytes = reinterpret_cast<const char*>(counts.data());
        std::size_t left = counts.size() * sizeof(OperationCounts);
        // A pipe may accept less than asked for, so the rest is sent in further rounds.
        while (left > 0) {
          const ssize_t n = ::write(fds[1], bytes, left);
          if (n <= 0) break;
          bytes += n;
          left -= static_cast<std::size_t>(n);
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "crash states: worker %d: %s\n", w, e.what());
        status = 2;
      }
      // _exit does not flush stdio, so the worker's failure reports would be lost without this.
      std::fflush(stdout);
      ::_exit(status);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so reading meets the end of the data even if the worker
    // dies before sending everything.
    workers.emplace_back(pid, fds[0]);
  }
  std::vector<OperationCounts> total(scenarios.size());
  bool failed = false;
  for (const auto& [pid, fd] : workers) {
    std::vector<OperationCounts> counts(scenarios.size());
    auto* bytes = reinterpret_cast<char*>(counts.data());
    std::size_t got = 0, want = counts.size() * sizeof(OperationCounts);
    // Stops when all counts are in, at the end of the data or on an error; a short total is caught
    // below.
    for (ssize_t n; got < want && (n = ::read(fd, bytes + got, want - got)) > 0;)
      got += static_cast<std::size_t>(n);
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only noted here, so that the remaining workers are still read and waited for before the
    // exception is thrown.
    if (got != want || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    for (std::size_t i = 0; i < total.size(); ++i) {
      // Assigned, not added: every worker passes through the same points, while each judges
      // different states.
      total[i].points = counts[i].points;
      total[i].judged += counts[i].judged;
      total[i].not_mended += counts[i].not_mended;
      total[i].sound += counts[i].sound;
      total[i].sampled_points += counts[i].sampled_points;
      // The workers run at the same time, so the slowest one gives the time taken.
      total[i].seconds = std::max(total[i].seconds, counts[i].seconds);
    }
  }
  if (failed) throw std::runtime_error("a worker did not finish its share");
  return total;
}

}  // namespace

ExploreTotals explore(const ExploreOptions& options) {
  std::printf("crash states: seed %llu, at most %llu states per crash point, %d worker%s\n",
              static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(options.limit),
              std::max(1, options.jobs), options.jobs > 1 ? "s" : "");
  // Recorded once, before any fork, so that all workers have the same scenarios in the same order
  // and their counts can be matched by position.
  const std::vector<Scenario> scenarios =
      build_scenarios(options.work + "/record", options.scale, options.only);
  if (options.list_operations) {
    for (const Scenario& sc : scenarios) {
      for (const Action& a : sc.actions)
        std::printf("%s: %s, operations %zu..%zu\n", sc.operation.c_str(), a.what.c_str(), a.begin, a.end);
      for (std::size_t i = 0; i < sc.rec.ops.size(); ++i)
        std::printf("  %4zu %s\n", i + 1, describe_op(sc.rec.ops[i]).c_str());
    }
  }
  const std::vector<OperationCounts> counts = judge_all(options, scenarios);
  ExploreTotals totals;
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const OperationCounts& c = counts[i];
    std::printf(
        "%-22s %5llu crash points, %7llu states judged (%llu sound as found, %llu points sampled), "
        "%llu not mendable, %.1f s\n",
        scenarios[i].operation.c_str(), static_cast<unsigned long long>(c.points),
        static_cast<unsigned long long>(c.judged), static_cast<unsigned long long>(c.sound),
        static_cast<unsigned long long>(c.sampled_points), static_cast<unsigned long long>(c.not_mended),
        c.seconds);
    totals.judged += c.judged;
    totals.not_mended += c.not_mended;
  }
  std::printf("crash states: %llu judged, %llu not mendable\n",
              static_cast<unsigned long long>(totals.judged),
              static_cast<unsigned long long>(totals.not_mended));
  return totals;
}

}  // namespace crash
