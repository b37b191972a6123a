// import: records from CSV or JSON, all checked before any is written, then added at once under the
// directory lock.
#include <ostream>

#include "commands/commands.h"
#include "commands/data_base.h"
#include "commands/messages.h"
#include "commands/records_text.h"
#include "console/host_files.h"
#include "store/batch.h"
#include "store/import_journal.h"

namespace commands {

namespace {

constexpr const char* standard_input_name = "standard input";
constexpr const char* unfinished_import_text =
    "an import was cut off and its journal AIRCRAFT.IMP is left; run repair, which takes that import "
    "back, then import again; nothing imported";

int report_refusals(std::ostream& err, const std::string& name, const std::vector<Refusal>& refusals) {
  for (const Refusal& r : refusals) report_at(err, name, r.at.line, r.at.column, r.what);
  report(err, name,
         "nothing imported (" + std::to_string(refusals.size()) +
             (refusals.size() == 1 ? " problem)" : " problems)"));
  return exit_failed;
}

}  // namespace

int run_import(const std::string& dir, const std::string& format, const std::string& input, std::ostream& out,
               std::ostream& err) {
  const std::optional<Format> f = format_named(format);
  if (!f) {
    report(err, format, "unknown format (csv or json)");
    return exit_usage;
  }
  const bool from_stdin = input == "-";
  const std::string name = from_stdin ? standard_input_name : input;
  std::optional<std::string> text;
  try {
    text = console::read_host_file(from_stdin ? "/dev/stdin" : input);
  } catch (const console::Error& e) {
    report(err, name, error_text(e.number));
    return exit_failed;
  }
  if (!text) {
    report(err, name, error_text(console::err::file_not_found));
    return exit_failed;
  }

  const std::optional<DataBaseBytes> files = read_data_base(dir, err);
  if (!files) return exit_failed;
  const auto in_use = [&](int n) { return store::record_index_entry(files->record_index, n) != 0; };
  ImportedRows rows = read_import(*text, *f, in_use);
  if (!rows.refusals.empty()) return report_refusals(err, name, rows.refusals);

  // The numbers are chosen, and the given ones checked again, under the lock: another program may
  // have added records since the check above.
  console::Console con;
  ui::Context ctx{con, {}, {}, {}};
  ctx.params.aircraft_path = dir;
  const std::vector<store::NumberedRecord> given = rows.records;
  std::vector<std::size_t> refused;
  try {
    refused = store::add_records(ctx, rows.records);
  } catch (const store::UnfinishedImport&) {
    report(err, dir, unfinished_import_text);
    return exit_failed;
  } catch (const console::Error& e) {
    // A failed batch is taken back; only when that failed too is its journal left.
    report(err, dir,
           error_text(e.number) + (store::import_unfinished(ctx) ? "; " + std::string(unfinished_import_text)
                                                                 : "; nothing imported"));
    return exit_failed;
  }
  if (!refused.empty()) {
    std::vector<Refusal> late;
    for (std::size_t i : refused) {
      const int n = given[i].number;
      late.push_back({{rows.lines[i], 0},
                      n != 0 ? "number: record " + std::to_string(n) + " was added meanwhile"
                             : "number: no free record number is left for this record"});
    }
    return report_refusals(err, name, late);
  }
  out << "imported " << rows.records.size() << " records\n";
  return exit_done;
}

}  // namespace commands
