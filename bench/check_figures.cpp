// Figures of the data base check: check of a sound data base of 9,998 records (records 2..9999 in
// slots 2..9999, the names spread over A..Z, each listed in its letter index), beside one plain read
// of the same files, both with the files in the page cache; and the repair of the same data base with
// one letter index emptied (the backup of every file, then the index rebuilt), flushed to the disk.
// Medians of several runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/files/host_files.h"
#include "goal.h"
#include "store/check.h"

namespace fs = std::filesystem;

namespace {

std::string int16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::map<std::string, std::string> full_data_base() {
  std::map<std::string, std::string> files;
  std::string idx = int16(9999), dat(236, '\0');
  std::map<char, std::string> listed;
  for (int n = 2; n <= 9999; ++n) {
    idx += int16(n);
    const char letter = static_cast<char>('A' + n % 26);
    std::string slot = std::string(1, letter) + "IRCRAFT " + std::to_string(n);
    slot.resize(236, ' ');
    dat += slot;
    listed[letter] += int16(n);
  }
  files["RECORD.IDX"] = idx;
  files["AIRCRAFT.DAT"] = dat;
  for (char c = 'A'; c <= 'Z'; ++c)
    files[std::string(1, c) + ".IDX"] = int16(1 + static_cast<int>(listed[c].size() / 2)) + listed[c];
  return files;
}

double median_ms(
    int runs, const std::function<void()>& work, const std::function<void()>& prepare = [] {}) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
  return ms[runs / 2];
}

}  // namespace

int main() {
  constexpr int runs = 15;
  std::string dir = (fs::temp_directory_path() / "check_figures_XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  dir += "/";
  const std::map<std::string, std::string> files = full_data_base();
  std::size_t bytes = 0;
  for (const auto& [name, data] : files) {
    std::ofstream(dir + name, std::ios::binary) << data;
    bytes += data.size();
  }

  std::size_t problems = 0;
  const double check = median_ms(runs, [&] { problems = store::check_data_base(dir).size(); });
  std::size_t read = 0;
  const double plain = median_ms(runs, [&] {
    read = 0;
    for (const auto& entry : files) read += console::read_host_file(dir + entry.first)->size();
  });
  std::size_t mended = 0;
  const double repair = median_ms(
      runs, [&] { mended = store::repair_data_base(dir).mended.size(); },
      [&] {
        for (const auto& e : fs::directory_iterator(dir))
          if (e.is_directory()) fs::remove_all(e.path());
        std::ofstream(dir + "B.IDX", std::ios::binary | std::ios::trunc) << int16(1);
      });
  fs::remove_all(dir);
  const std::size_t listed_under_b = files.at("B.IDX").size() / 2 - 1;
  if (mended != listed_under_b) {
    std::fprintf(stderr, "repair mended %zu problems, not the %zu records missing from B.IDX\n", mended,
                 listed_under_b);
    return 1;
  }
  if (problems != 0 || read != bytes) {
    std::fprintf(stderr, "check found %zu problems in a sound data base; read %zu of %zu bytes\n", problems,
                 read, bytes);
    return 1;
  }
  std::printf("%-66s median %8.2f ms  %s\n", "check of 9998 records", check,
              bench::goal("<= 100 ms", check <= 100).c_str());
  const std::string what = "one plain read of the same " + std::to_string(files.size()) + " files, " +
                           std::to_string(bytes) + " bytes";
  std::printf("%-66s median %8.2f ms\n", what.c_str(), plain);
  std::printf("%-66s median %8.2f ms\n", "repair of the same with B.IDX emptied (backup, flushed)", repair);
  return 0;
}
