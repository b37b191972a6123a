// Figures of the aircraft data store:
// - the name lookup scanning one letter index that lists 9,998 records, each entry, RECORD.IDX entry
//   and slot read from the files the lookup holds open (in pieces, as its action reads them);
// - the installation of a new data base, flushed to the disk, beside one write and flush of the
//   same number of bytes.
// The console is headless (its pauses cost no time), so the figures are the store's own work.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/screen/headless.h"
#include "editor/editor.h"
#include "goal.h"
#include "shell/install.h"
#include "store/store.h"
#include "ui/context.h"

namespace fs = std::filesystem;

namespace {

std::string temp_dir(const char* tag) {
  std::string templ = (fs::temp_directory_path() / (std::string(tag) + "_XXXXXX")).string();
  if (!mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return templ;
}

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string int16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// Records 2..9999 in slots 2..9999, every name starting with B, all listed in B.IDX.
void write_full_letter(const fs::path& dir) {
  std::string idx = int16(9999), letters = int16(9999), dat(236, '\0');
  for (int n = 2; n <= 9999; ++n) {
    idx += int16(n);
    letters += int16(n);
    std::string slot = "BONANZA " + std::to_string(n);
    slot.resize(236, ' ');
    dat += slot;
  }
  put(dir / "RECORD.IDX", idx);
  put(dir / "B.IDX", letters);
  put(dir / "AIRCRAFT.DAT", dat);
}

struct Figure {
  double median_ms, min_ms;
};

Figure time_runs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front()};
}

void print(const char* what, Figure f, const std::string& goal) {
  std::printf("%-70s median %8.2f ms  min %8.2f ms  %s\n", what, f.median_ms, f.min_ms, goal.c_str());
}

}  // namespace

int main() {
  constexpr int runs = 9;

  {
    const std::string dir = temp_dir("store_figures_lookup");
    write_full_letter(dir);
    console::HeadlessConsole hc;
    ui::Context ctx{hc.con, {}, {}, {}};
    ctx.params.aircraft_path = dir + "/";
    store::Store st;
    editor::EditorState es;
    // Each lookup's result is looked at after every run: no record taken, and a match list only
    // where every record matches.
    const auto lookup = [&](const char* answer, bool listed) {
      const editor::LookupResult r = editor::find_record(ctx, st, es, answer, 17, 8);
      if (r.record_number != 0 || r.refused || es.match_list_showing != listed) {
        std::fprintf(stderr, "lookup of %s: record %d, refused %d, match list %d\n", answer, r.record_number,
                     r.refused, es.match_list_showing);
        std::exit(1);
      }
    };
    const auto unlisted = [&] { es.match_list_showing = false; };
    const Figure scan = time_runs(runs, unlisted, [&] { lookup("BX", false); });
    print("name lookup, 9998 records under one letter, no match", scan,
          bench::goal("<= 15 ms", scan.median_ms <= 15));
    const Figure listed = time_runs(runs, unlisted, [&] { lookup("BONANZA", true); });
    print("name lookup, 9998 records under one letter, all listed on the screen", listed, "");
    fs::remove_all(dir);
  }

  {
    const std::string parent = temp_dir("store_figures_install");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(parent);  // drive C: is the working directory
    int run = 0;
    std::string target;
    console::HeadlessConsole hc;
    ui::Context ctx{hc.con, {}, {}, {}};
    store::Store st;
    const Figure install = time_runs(
        runs,
        [&] {
          // Typed in lower case, as a user would; the directory has the upper-case name the
          // answer is turned into.
          const std::string name = "DB" + std::to_string(run++);
          target = parent + "/" + name;
          fs::create_directory(target);
          hc.backend.type("c:\\db" + name.substr(2) + "\r");
          hc.backend.key('Y');
        },
        [&] { shell::install_data_base(ctx, st); });
    print("installation of a new data base, flushed", install,
          bench::goal("< 100 ms", install.median_ms < 100));

    std::uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(target)) total += fs::file_size(e.path());
    const std::string bytes(total, 'x');
    const Figure one_write = time_runs(
        runs, [] {},
        [&] {
          const std::string p = parent + "/one_write";
          const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
          if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
              ::fdatasync(fd) != 0 || ::close(fd) != 0) {
            std::perror("one write");
            std::exit(1);
          }
        });
    const std::string what = "one write and flush of the same " + std::to_string(total) + " bytes";
    print(what.c_str(), one_write, "");
    fs::current_path(old_cwd);
    fs::remove_all(parent);
  }
  return 0;
}
