// Recordings of the operations that change the data base, each driven headless through the store's
// and the editor's own functions on a small data base of its own.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "commands/commands.h"
#include "console/failing_io.h"
#include "console/files/host_io.h"
#include "console/screen/headless.h"
#include "editor/editor.h"
#include "explorer.h"
#include "recorder.h"
#include "shell/install.h"
#include "store/check.h"
#include "store/store.h"
#include "ui/context.h"

namespace crash {

namespace fs = std::filesystem;

namespace {

std::string entry_bytes(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

void put_entry(std::string& file, int n, int v) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * 2;
  if (file.size() < at + 2) file.resize(at + 2, '\0');
  file.replace(at, 2, entry_bytes(v));
}

std::string slot_of(const store::AircraftRecord& r) {
  std::string out;
  for (int k = 0; k < store::field_count; ++k) {
    std::string f = r.fields[k];
    f.resize(static_cast<std::size_t>(store::field_widths[k]), ' ');
    out += f;
  }
  return out;
}

std::size_t field_start(int k) {
  std::size_t at = 0;
  for (int i = 0; i < k; ++i) at += static_cast<std::size_t>(store::field_widths[i]);
  return at;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

store::AircraftRecord aircraft(const std::string& name, int serial) {
  store::AircraftRecord r;
  const std::string s = std::to_string(serial);
  r.fields = {name,
              "1",
              "P" + s,
              "LYCOMING",
              "3400",
              "1200",
              "MAKER " + s,
              "1978",
              "GPS NAV/COM",
              "50",
              "120",
              "4.5",
              "4",
              "900",
              "14200",
              "55",
              "700",
              "2400",
              "NOTES OF " + name,
              "ANNUAL DUE"};
  return r;
}

// A data base of a few records, written byte by byte as the store leaves one: the sample record
// under number 2 in slot 2, then each record in the next slot, listed under its first letter. Slots
// 3, 5 and 7 cross a sector boundary of AIRCRAFT.DAT.
std::map<std::string, std::string> base_files(int records) {
  static const char* names[] = {"ARCHER II",   "BARON 58",   "CHEROKEE 140", "DAKOTA 236", "ARROW III",
                                "BONANZA A36", "CITABRIA 7", "DUCHESS 76",   "AZTEC F",    "BEAVER DHC2"};
  std::map<std::string, std::string> files;
  std::string idx(9999 * 2, '\0'), dat(236, '\0');
  std::map<char, std::vector<int>> letters;
  store::AircraftRecord sample;
  sample.fields = {"SKYHAWK N1190F", "1", "172N", "LYCOMBING", "", "", "CESSNA", "", "", "42"};
  dat += slot_of(sample);
  put_entry(idx, 2, 2);
  letters['S'].push_back(2);
  for (int i = 0; i < records; ++i) {
    const int n = 3 + i, slot = 3 + i;
    const std::string name = names[i % 10] + (i < 10 ? "" : " " + std::to_string(n));
    dat += slot_of(aircraft(name, n));
    put_entry(idx, n, slot);
    letters[name[0]].push_back(n);
  }
  put_entry(idx, 1, 2 + records);
  files["RECORD.IDX"] = idx;
  files["AIRCRAFT.DAT"] = dat;
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string li = entry_bytes(1 + static_cast<int>(letters[c].size()));
    for (int n : letters[c]) li += entry_bytes(n);
    files[std::string(1, c) + ".IDX"] = li;
  }
  return files;
}

void write_files(const std::string& dir, const std::map<std::string, std::string>& files) {
  fs::create_directories(dir);
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// One recording: a directory watched by a recorder, and the headless program acting on it.
class Session {
 public:
  // `below` is the file layer under the recorder (the host's unless given).
  Session(std::string operation, const std::string& dir, const std::map<std::string, std::string>& files,
          console::HostIo* below = nullptr)
      : dir_((fs::remove_all(dir), fs::create_directories(dir), dir)),
        written_((write_files(dir, files), true)),
        recorder_(below ? *below : console::host_io(), dir),
        scope_(recorder_) {
    sc_.operation = std::move(operation);
    sc_.initial = records_of(read_tree(dir_).files);
    ctx.params.aircraft_path = dir_ + "/";
    hc.backend.fallback_budget = 1000;
  }

  // Runs one user action and notes its operations and the records before and after it.
  void act(const std::string& what, const std::function<void()>& run) {
    Action a;
    a.what = what;
    a.before = records_of(read_tree(dir_).files);
    a.begin = recorder_.op_count();
    run();
    a.end = recorder_.op_count();
    a.after = records_of(read_tree(dir_).files);
    sc_.actions.push_back(std::move(a));
  }

  Scenario finish() {
    sc_.rec = recorder_.recording();
    return std::move(sc_);
  }
  Scenario& scenario() { return sc_; }
  const std::string& dir() const { return dir_; }

  console::HeadlessConsole hc;
  ui::Context ctx{hc.con, {}, {}, {}};
  store::Store st;
  editor::EditorState es;

 private:
  std::string dir_;
  bool written_;
  Recorder recorder_;
  console::ScopedHostIo scope_;
  Scenario sc_;
};

void expect_record(const Records& after, int n, const store::AircraftRecord& r, const std::string& what) {
  auto f = after.find(n);
  if (f == after.end() || f->second != slot_of(r))
    throw std::logic_error(what + ": the record was not saved");
}

// Adds records under new numbers, as the form's save of an added record does.
Scenario record_adds(const std::string& dir, int scale) {
  Session s("add", dir, base_files(6));
  static const char* names[] = {"PIPER CUB ", "ALPHA JET ", "SKYLANE ", "ZLIN Z", "BARON B"};
  for (int i = 0; i < scale; ++i) {
    const int n = 20 + i;
    const store::AircraftRecord r = aircraft(names[i % 5] + std::to_string(n), n);
    s.act("add " + std::to_string(n), [&] {
      s.st.record = r;
      editor::save_record(s.ctx, s.st, s.es, n, true);
    });
    expect_record(s.scenario().actions.back().after, n, r, "add");
  }
  return s.finish();
}

// Saves loaded records again with new values, under the same first letter or renamed to another.
Scenario record_saves(const std::string& dir, int scale, bool rename) {
  Session s(rename ? "save with rename" : "save", dir, base_files(8));
  static const char* renamed[] = {"MOONEY M20 ", "TAYLORCRAFT ", "ERCOUPE ", "GRUMMAN AA5 "};
  for (int i = 0; i < scale; ++i) {
    const int n = 3 + i % 8;
    store::AircraftRecord r;
    s.act("save " + std::to_string(n), [&] {
      if (!store::load_record(ui::aircraft_directory(s.ctx), s.st, n))
        throw std::logic_error("no record to save");
      const std::string old_name = s.st.record.fields[0].substr(0, 20);
      r = aircraft(
          rename ? renamed[i % 4] + std::to_string(i) : old_name.substr(0, 1) + "EDIT " + std::to_string(i),
          100 + i);
      s.st.record = r;
      editor::save_record(s.ctx, s.st, s.es, n, false);
    });
    expect_record(s.scenario().actions.back().after, n, r, "save");
  }
  return s.finish();
}

Scenario record_deletes(const std::string& dir, int scale) {
  Session s("delete", dir, base_files(scale));
  for (int i = 0; i < scale; ++i) {
    // Every other from the front, then the rest: a deleted entry is not always the last listed.
    const int half = (scale + 1) / 2;
    const int n = 3 + (i < half ? 2 * i : 2 * (i - half) + 1);
    s.act("delete " + std::to_string(n), [&] {
      if (store::load_record(ui::aircraft_directory(s.ctx), s.st, n))
        store::delete_record(ui::aircraft_directory(s.ctx), s.st, n);
    });
    if (s.scenario().actions.back().after.count(n)) throw std::logic_error("delete: the record stayed");
  }
  return s.finish();
}

// The INSTALL screen, answered as a user does: the directory, Y, and Y again to overwrite.
Scenario installation(const std::string& dir, bool over_existing) {
  const auto files = over_existing ? base_files(5) : std::map<std::string, std::string>{};
  Session s(over_existing ? "install over data base" : "install", dir, files);
  if (over_existing) s.scenario().kept_files = files;
  s.act("install", [&] {
    s.hc.backend.type(s.dir() + "\r");
    s.hc.backend.key('Y');
    if (over_existing) s.hc.backend.key('Y');
    shell::install_data_base(s.ctx, s.st);
  });
  s.scenario().actions.back().remakes_all = true;
  if (s.scenario().actions.back().after.size() != 1)
    throw std::logic_error("install: not the sample record alone");
  return s.finish();
}

// The install command with --force over a data base, which it backs up first.
Scenario install_command(const std::string& dir) {
  const auto files = base_files(5);
  Session s("install --force", dir, files);
  s.scenario().kept_files = files;
  s.act("install --force", [&] {
    std::ostringstream out, err;
    if (commands::run_install(s.dir() + "/", true, false, out, err) != 0)
      throw std::logic_error("install refused: " + err.str());
  });
  s.scenario().actions.back().remakes_all = true;
  if (s.scenario().actions.back().after.size() != 1)
    throw std::logic_error("install: not the sample record alone");
  return s.finish();
}

// A repair of the damage crashes leave: a record published but not listed, a number listed twice,
// a count past the end of its letter index.
Scenario repair(const std::string& dir) {
  auto files = base_files(6);
  put_entry(files["RECORD.IDX"], 30, 3);             // shares slot 3 with record 3
  files["A.IDX"] = entry_bytes(2) + entry_bytes(3);  // record 7 (ARROW III) not listed any more
  files["B.IDX"] += entry_bytes(4);
  put_entry(files["B.IDX"], 1, 4);   // record 4 twice
  put_entry(files["C.IDX"], 1, 40);  // a count past the end
  Session s("repair", dir, files);
  s.scenario().kept_files = files;
  s.act("repair", [&] { store::repair_data_base(s.dir()); });
  return s.finish();
}

// The CSV text of an import and the records it holds: some rows with a number, the others given
// the lowest free ones.
std::string import_rows(int rows, std::vector<store::AircraftRecord>& records) {
  std::string csv =
      "number,aircraft,engines,model,power_plant,total_hours,smoh,manufacturer,year,avionics,fuel_capacity,"
      "cruise,"
      "endurance,passengers,useful_cargo,service_ceiling,stall_tas,rate_of_climb,ramp_weight,user_notes,"
      "maintenance_notes\r\n";
  static const char* names[] = {"MOONEY M20", "ALPHA JET", "PIPER CUB", "ZLIN Z", "SKYLANE", "BARON B"};
  for (int i = 0; i < rows; ++i) {
    const store::AircraftRecord r = aircraft(names[i % 6] + std::string(" ") + std::to_string(i), 500 + i);
    csv += i % 3 == 0 ? std::to_string(100 + i) : "";
    for (const std::string& f : r.fields) csv += "," + f;
    csv += "\r\n";
    records.push_back(r);
  }
  return csv;
}

// An import through the command's own function, as one unit: all its records or none of them. With
// `full_disk`, the disk fills up while the fourth letter index (Z.IDX) is written, and the import
// takes back what it wrote.
Scenario import(const std::string& dir, int rows, bool full_disk) {
  test_io::FullDisk disk(console::host_io(), "Z.IDX", 0);
  Session s(full_disk ? "import on a full disk" : "import", dir, base_files(4), full_disk ? &disk : nullptr);
  const std::string input = dir + ".csv";
  std::vector<store::AircraftRecord> expected;
  const std::string csv = import_rows(rows, expected);
  write_files(fs::path(input).parent_path().string(), {{fs::path(input).filename().string(), csv}});
  std::string said;
  s.act("import", [&] {
    std::ostringstream out, err;
    const int status = commands::run_import(s.dir() + "/", "csv", input, out, err);
    said = err.str();
    if ((status != 0) != full_disk)
      throw std::logic_error("import: unexpected exit " + std::to_string(status) + ": " + said);
  });
  Action& a = s.scenario().actions.back();
  a.one_unit = true;
  if (full_disk &&
      (!disk.tripped() || a.after != a.before || said.find("nothing imported") == std::string::npos))
    throw std::logic_error("import on a full disk: not taken back: " + said);
  if (!full_disk && a.after.size() != a.before.size() + expected.size())
    throw std::logic_error("import: not every row was added");
  return s.finish();
}

// The CSV of an update of records 3..2+records of base_files(records), without the last column: a
// third of them changed in place, a third renamed to a name under Z, a third given as they are
// stored; then `added` new rows, every other one with a free number. `expected` gets the records the
// update leaves under the numbers it replaces or adds.
std::string update_rows(int records, int added, std::map<int, store::AircraftRecord>& expected) {
  std::string csv =
      "number,aircraft,engines,model,power_plant,total_hours,smoh,manufacturer,year,avionics,fuel_capacity,"
      "cruise,endurance,passengers,useful_cargo,service_ceiling,stall_tas,rate_of_climb,ramp_weight,"
      "user_notes\r\n";
  const auto row = [&](int n, const store::AircraftRecord& r, bool numbered) {
    csv += numbered ? std::to_string(n) : "";
    for (int k = 0; k + 1 < store::field_count; ++k) csv += "," + r.fields[k];
    csv += "\r\n";
  };
  const std::map<int, std::string> base = records_of(base_files(records));
  for (int i = 0; i < records; ++i) {
    const int n = 3 + i;
    store::AircraftRecord r;
    for (int k = 0; k < store::field_count; ++k)
      r.fields[k] = trimmed(base.at(n).substr(field_start(k), store::field_widths[k]));
    if (i % 3 == 0) r.fields[store::field_index(store::Field::year)] = "19" + std::to_string(50 + i % 50);
    if (i % 3 == 1) r.fields[0] = "ZLIN " + std::to_string(n);
    row(n, r, true);
    expected[n] = r;
  }
  for (int i = 0; i < added; ++i) {
    store::AircraftRecord r = aircraft("MOONEY M20 " + std::to_string(i), 900 + i);
    r.fields[store::field_index(store::Field::maintenance_notes)].clear();
    const int n = i % 2 == 0 ? 5000 + i : 0;
    row(n, r, n != 0);
    if (n != 0) expected[n] = r;
  }
  return csv;
}

// An update through the command's own function, as one unit: every record it replaces and adds, or
// none of them. With `full_disk`, the disk fills up while Z.IDX, where the renamed records go, is
// written, and the update takes back what it wrote.
Scenario update(const std::string& dir, int records, bool full_disk) {
  test_io::FullDisk disk(console::host_io(), "Z.IDX", 0);
  Session s(full_disk ? "update on a full disk" : "update", dir, base_files(records),
            full_disk ? &disk : nullptr);
  const std::string input = dir + ".csv";
  std::map<int, store::AircraftRecord> expected;
  const int added = std::max(records / 4, 2);
  const std::string csv = update_rows(records, added, expected);
  write_files(fs::path(input).parent_path().string(), {{fs::path(input).filename().string(), csv}});
  std::string said;
  s.act("update", [&] {
    std::ostringstream out, err;
    commands::ImportOptions update;
    update.update = true;
    const int status = commands::run_import(s.dir() + "/", "csv", input, out, err, update);
    said = err.str();
    if ((status != 0) != full_disk)
      throw std::logic_error("update: unexpected exit " + std::to_string(status) + ": " + said);
  });
  Action& a = s.scenario().actions.back();
  a.one_unit = true;
  if (full_disk) {
    if (!disk.tripped() || a.after != a.before || said.find("nothing imported") == std::string::npos)
      throw std::logic_error("update on a full disk: not taken back: " + said);
    return s.finish();
  }
  if (a.after.size() != a.before.size() + static_cast<std::size_t>(added))
    throw std::logic_error("update: not every new row was added");
  for (const auto& [n, r] : expected) {
    store::AircraftRecord kept = r;
    // The column the file lacks keeps its stored value; a new record has it empty.
    if (n < 5000) kept.fields[store::field_index(store::Field::maintenance_notes)] = "ANNUAL DUE";
    expect_record(a.after, n, kept, "update");
  }
  return s.finish();
}

}  // namespace

std::vector<Scenario> build_scenarios(const std::string& work, int scale,
                                      const std::vector<std::string>& only) {
  const std::vector<std::pair<std::string, std::function<Scenario(const std::string&)>>> builders{
      {"add", [&](const std::string& d) { return record_adds(d, scale); }},
      {"save", [&](const std::string& d) { return record_saves(d, scale, false); }},
      {"save with rename", [&](const std::string& d) { return record_saves(d, scale, true); }},
      {"delete", [&](const std::string& d) { return record_deletes(d, scale); }},
      {"install", [](const std::string& d) { return installation(d, false); }},
      {"install over data base", [](const std::string& d) { return installation(d, true); }},
      {"install --force", [](const std::string& d) { return install_command(d); }},
      {"repair", [](const std::string& d) { return repair(d); }},
      {"import", [&](const std::string& d) { return import(d, scale * 2, false); }},
      {"import on a full disk",
       [&](const std::string& d) { return import(d, std::max(scale * 2, 4), true); }},
      {"update", [&](const std::string& d) { return update(d, std::max(scale, 6), false); }},
      {"update on a full disk",
       [&](const std::string& d) { return update(d, std::max(scale, 6), true); }},
  };
  std::vector<Scenario> out;
  int i = 0;
  for (const auto& [name, build] : builders) {
    ++i;
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    out.push_back(build(work + "/op" + std::to_string(i)));
  }
  return out;
}

}  // namespace crash
