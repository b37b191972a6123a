// Figures of the commands: export of a data base of 9,998 records (records 2..9999, every field
// filled, the names spread over A..Z), import of the same 9,998 rows into an empty data base, and an
// update of that data base by 9,998 rows that change every record (a field of each, the name of
// every other one to another letter), in CSV and JSON, each beside one plain read of the data base's
// files. The commands run in this
// process, as the program runs them after parsing its arguments; the files lie in a temporary
// directory and are in the page cache. Medians of several runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/records_text.h"
#include "console/directory.h"
#include "console/host_files.h"
#include "goal.h"
#include "store/batch.h"

namespace fs = std::filesystem;

namespace {

std::string int16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void copy_data_base(const std::string& from, const std::string& to) {
  for (const auto& e : fs::directory_iterator(to)) fs::remove(e.path());
  for (const auto& e : fs::directory_iterator(from))
    fs::copy_file(e.path(), to + e.path().filename().string());
}

// The rows of an update of every record: the year of each changed, every other one renamed to the
// next letter.
std::string update_text(const std::string& dir, commands::Format format) {
  std::vector<store::NumberedRecord> records = store::records_in_files(
      *console::read_host_file(dir + "RECORD.IDX"), *console::read_host_file(dir + "AIRCRAFT.DAT"));
  for (store::NumberedRecord& r : records) {
    r.record[store::Field::year] = std::to_string(1900 + r.number % 100);
    char& first = r.record[store::Field::aircraft][0];
    if (r.number % 2 == 0) first = static_cast<char>('A' + (first - 'A' + 1) % 26);
  }
  return commands::export_text(records, format);
}

void make_empty_data_base(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
  write(dir + "RECORD.IDX", int16(1) + std::string(9998 * 2, '\0'));
  for (char c = 'A'; c <= 'Z'; ++c) write(dir + c + ".IDX", int16(1));
  write(dir + "AIRCRAFT.DAT", "");
}

// Every field as full as its width allows, a comma in the notes so that CSV quotes them.
void fill_data_base(const std::string& dir) {
  std::vector<store::NumberedRecord> records;
  for (int n = 2; n <= 9999; ++n) {
    store::NumberedRecord r;
    r.number = n;
    for (int k = 0; k < store::field_count; ++k) {
      std::string v = std::string(1, static_cast<char>('A' + (n + k) % 26)) + "X" + std::to_string(n) + ", " +
                      std::string(60, 'Y');
      v.resize(static_cast<std::size_t>(store::field_widths[k]));
      r.record.fields[k] = v;
    }
    records.push_back(std::move(r));
  }
  store::add_records(console::Directory(dir), records);
}

double median(std::vector<double> ms) {
  std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
  return ms[ms.size() / 2];
}

// The median of `runs` timed runs of work, each after an untimed setup.
double median_ms(int runs, const std::function<void()>& setup, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    setup();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return median(ms);
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main() {
  constexpr int runs = 9;
  std::string root = (fs::temp_directory_path() / "commands_figures_XXXXXX").string();
  if (!mkdtemp(root.data())) fail("mkdtemp failed");
  const std::string full = root + "/full/", empty = root + "/empty/", updated = root + "/updated/";
  fs::create_directories(full);
  fs::create_directories(empty);
  fs::create_directories(updated);
  make_empty_data_base(full);
  fill_data_base(full);

  std::vector<std::string> names;
  std::size_t bytes = 0;
  for (const auto& e : fs::directory_iterator(full)) {
    names.push_back(e.path().filename().string());
    bytes += static_cast<std::size_t>(e.file_size());
  }
  std::size_t read = 0;
  const double plain = median_ms(
      runs, [] {},
      [&] {
        read = 0;
        for (const std::string& n : names) read += console::read_host_file(full + n)->size();
      });
  if (read != bytes) fail("the plain read missed bytes");

  const auto nothing = [] {};
  for (const char* format : {"csv", "json"}) {
    std::string text;
    const double exported = median_ms(runs, nothing, [&] {
      std::ostringstream out, err;
      if (commands::run_export(full, format, "", out, err) != 0) fail("export failed: " + err.str());
      text = out.str();
    });
    const std::string rows = root + "/rows." + format;
    write(rows, text);
    const double imported = median_ms(
        runs, [&] { make_empty_data_base(empty); },
        [&] {
          std::ostringstream out, err;
          if (commands::run_import(empty, format, rows, out, err) != 0) fail("import failed: " + err.str());
          if (out.str() != "imported 9998 records\n") fail("import said: " + out.str());
        });
    // The import must have made the same data base.
    for (const std::string& n : names)
      if (console::read_host_file(empty + n) != console::read_host_file(full + n))
        fail("import differs in " + n);

    const std::string changes = root + "/changes." + format;
    const std::string changed = update_text(full, *commands::format_named(format));
    write(changes, changed);
    commands::ImportOptions update;
    update.update = true;
    const double replaced = median_ms(
        runs, [&] { copy_data_base(full, updated); },
        [&] {
          std::ostringstream out, err;
          if (commands::run_import(updated, format, changes, out, err, update) != 0)
            fail("update failed: " + err.str());
          if (out.str() != "imported: 0 added, 9,998 replaced, 0 unchanged\n")
            fail("update said: " + out.str());
        });
    // The update must have made the data base hold the changed rows.
    {
      std::ostringstream out, err;
      commands::run_export(updated, format, "", out, err);
      if (out.str() != changed) fail("the export after the update differs from its rows");
    }

    const std::string e =
        std::string("export of 9998 records, ") + format + " (" + std::to_string(text.size()) + " bytes)";
    const std::string i = std::string("import of 9998 rows into an empty data base, ") + format;
    const std::string u = std::string("update of 9998 records by 9998 rows (every one replaced), ") + format;
    std::printf("%-66s median %8.2f ms  %s\n", e.c_str(), exported,
                bench::goal("<= 100 ms", exported <= 100).c_str());
    std::printf("%-66s median %8.2f ms  %s\n", i.c_str(), imported,
                bench::goal("<= 1000 ms", imported <= 1000).c_str());
    char twice[64];
    std::snprintf(twice, sizeof twice, "<= 2 x the import's %.2f ms", imported);
    std::printf("%-66s median %8.2f ms  %s\n", u.c_str(), replaced,
                bench::goal(twice, replaced <= 2 * imported).c_str());
  }
  const std::string what = "one plain read of the same " + std::to_string(names.size()) + " files, " +
                           std::to_string(bytes) + " bytes";
  std::printf("%-66s median %8.2f ms\n", what.c_str(), plain);
  fs::remove_all(root);
  return 0;
}
