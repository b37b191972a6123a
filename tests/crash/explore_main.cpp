// The crash explorer: `make crash` runs it whole, ctest runs a short sample.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "explorer.h"

// Exit status: 0 when no judged state was left unmended, or for --help; 1 when some were; 2 for an
// unknown option, a missing value, no work directory or an exception from explore().
int main(int argc, char** argv) {
  crash::ExploreOptions o;
  bool seeded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Handled ahead of the value check because it takes no value and may stand last.
    if (arg == "--operations") {
      o.list_operations = true;
      continue;
    }
    if (arg == "--help" || i + 1 >= argc) {
      std::printf(
          "usage: crash_explorer [--limit STATES] [--scale ACTIONS] [--seed N] [--jobs N] [--only "
          "OPERATION]... "
          "[--operations]\n"
          "  --limit  states per crash point before a sample is drawn (%llu)\n"
          "  --scale  records added, saved and deleted per operation (%d)\n"
          "  --seed   seed of the samples (default: a new one, printed)\n"
          "  --jobs   processes judging side by side (%d)\n"
          "  --points crash points judged per operation, spread evenly (default: every one)\n",
          static_cast<unsigned long long>(o.limit), o.scale, o.jobs);
      return arg == "--help" ? 0 : 2;
    }
    const std::string value = argv[++i];
    if (arg == "--limit") {
      o.limit = std::stoull(value);
    } else if (arg == "--scale") {
      o.scale = std::stoi(value);
    } else if (arg == "--seed") {
      o.seed = std::stoull(value);
      // A flag of its own lets --seed 0 count as a given seed.
      seeded = true;
    } else if (arg == "--points") {
      o.points = std::stoull(value);
    } else if (arg == "--jobs") {
      o.jobs = std::stoi(value);
    } else if (arg == "--only") {
      o.only.push_back(value);
    } else {
      std::fprintf(stderr, "crash_explorer: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  // explore() prints the seed, so a run with a random one can be repeated with --seed.
  if (!seeded) o.seed = std::random_device{}();

  // Real files on a memory file system where there is one.
  namespace fs = std::filesystem;
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  // mkdtemp overwrites the six X's in this string, which gives each run a directory of its own;
  // the recordings and the workers' directories lie under it.
  std::string work = (base / "crash_states_XXXXXX").string();
  if (!mkdtemp(work.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  o.work = work;
  crash::ExploreTotals t;
  try {
    t = crash::explore(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash explorer: %s\n", e.what());
    fs::remove_all(work);
    return 2;
  }
  // explore() has waited for its worker processes by the time it returns, so none of them still
  // writes here.
  fs::remove_all(work);
  return t.not_mended == 0 ? 0 : 1;
}
