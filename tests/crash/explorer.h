#pragma once
// The crash explorer: recordings of the operations that change the data base, what each crash point
// must still show, and the judge that writes a state to real files, checks and repairs it, and holds
// what it finds against what had been saved.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "crash_states.h"

namespace crash {

using Records = std::map<int, std::string>;  // record number -> its 236-byte slot

// One user action inside a recording: the operations it made, and the records before and after it.
struct Action {
  std::string what;
  std::size_t begin = 0, end = 0;
  Records before, after;
  // An action that deletes the data base and makes it anew (an installation): while it runs, any
  // record may also be absent.
  bool remakes_all = false;
  // An action that is one unit (an import): while it runs, the records it changes are all as before
  // it or all as after it.
  bool one_unit = false;
};

struct Scenario {
  std::string operation;  // "add", "save", "delete", ...
  Recording rec;
  std::vector<Action> actions;
  Records initial;
  // The data base files as they stood before the operation, for the operations that replace or
  // delete them: the data base keeps them, or a backup folder holds them byte for byte.
  std::map<std::string, std::string> kept_files;
};

// The records a data base holds: every number RECORD.IDX publishes whose slot holds bytes.
Records records_of(const std::map<std::string, std::string>& files);

// For each record number the versions a crash state may show (nullopt: absent); numbers not listed
// must be absent. The numbers in `together` belong to an action that is one unit: each shows its
// first version (as before the action), or each its second (as after it).
struct Allowed {
  std::map<int, std::vector<std::optional<std::string>>> versions;
  std::set<int> together;
};
Allowed allowed_at(const Scenario& sc, std::size_t point);

struct Verdict {
  bool mended = true;  // sound, or made sound, with every record as it must be
  bool was_sound = false;
  std::string why;
};

// Judges states in one directory of its own (best on a memory file system such as /dev/shm).
class Judge {
 public:
  explicit Judge(std::string host_dir);
  Verdict judge(const Scenario& sc, const DiskState& state, const Allowed& allowed);

 private:
  void put_state(const DiskState& state);
  std::string verify(const Allowed& allowed);
  std::string exercise();  // lookups and listings of a damaged state: no crash, no hang

  std::string dir_;
  std::map<std::string, std::string> written_;  // what put_state last wrote, while nothing else wrote
  bool dirty_ = true;
};

// Scenario builders, each recording one operation in a directory of its own under `work`. `scale`
// is the number of actions (records added, saved, deleted) where the operation repeats.
std::vector<Scenario> build_scenarios(const std::string& work, int scale,
                                      const std::vector<std::string>& only);

struct ExploreOptions {
  uint64_t limit = 64;  // states per crash point before sampling
  uint64_t seed = 1;
  int scale = 4;
  int jobs = 1;                   // processes judging side by side
  std::size_t points = 0;         // crash points judged per operation, spread evenly; 0: every one
  std::vector<std::string> only;  // operations to explore; empty: all
  std::string work;               // a scratch directory
  int report_failures = 5;        // states not mended described in full, per operation
  bool list_operations = false;   // print every recorded operation
};

struct ExploreTotals {
  uint64_t judged = 0, not_mended = 0;
};

// Runs the exploration and prints per operation its crash points, states judged and states not
// mended, then "crash states: N judged, M not mendable".
ExploreTotals explore(const ExploreOptions& options);

}  // namespace crash
