// import: records from CSV or JSON, all checked before any is written, then added (or, in an update,
// put in place of the records under their numbers) at once under the directory lock; a dry run says
// what that would do and writes nothing. The input is read a piece at a time, so that an import of
// any length holds no more than the records a data base can take.
#include <fcntl.h>

#include <cerrno>
#include <ostream>

#include "commands/commands.h"
#include "commands/data_base.h"
#include "commands/messages.h"
#include "commands/records_text.h"
#include "console/error.h"
#include "console/files/directory.h"
#include "console/files/host_io.h"
#include "store/batch.h"
#include "store/file_names.h"
#include "store/import_journal.h"

namespace commands {

namespace {

constexpr const char* standard_input_name = "standard input";
constexpr int standard_input = 0;
constexpr const char* unfinished_import_text =
    "an import was cut off and its journal AIRCRAFT.IMP is left; run repair, which takes that import "
    "back, then import again; nothing imported";

// The input file as the reader takes it, through the host file layer.
class FileBytes : public InputBytes {
 public:
  explicit FileBytes(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FileBytes() override {
    if (owned_) console::host_io().close(fd_);
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  std::size_t read(char* buffer, std::size_t n) override {
    const int64_t r = console::host_io().read(fd_, buffer, n);
    if (r < 0) console::report_error(console::err::device_io);
    return static_cast<std::size_t>(r);
  }

 private:
  int fd_;
  bool owned_;
};

// The words for a failed open of FILE (a link is followed; /dev/fd/N and /dev/stdin are opened as
// the files they stand for).
std::string open_failure(int e) {
  namespace err = console::err;
  switch (e) {
    case ENOENT:
      return error_text(err::file_not_found);
    case ENOTDIR:
      return error_text(err::path_not_found);
    case ELOOP:
      return "too many levels of symbolic links";
    case EACCES:
    case EPERM:
      return error_text(err::permission_denied);
    case EMFILE:
    case ENFILE:
      return error_text(err::too_many_files);
    case ENAMETOOLONG:
      return error_text(err::bad_file_name);
    default:
      return error_text(err::device_io);
  }
}

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int report_refusals(std::ostream& err, const std::string& name, const std::vector<Refusal>& refusals,
                    long unlisted) {
  for (const Refusal& r : refusals) report_at(err, name, r.at.line, r.at.column, r.what);
  if (unlisted > 0) report(err, name, "... and " + counted(unlisted, "more problem", "more problems"));
  const long problems = static_cast<long>(refusals.size()) + unlisted;
  report(err, name, "nothing imported (" + counted(problems, "problem)", "problems)"));
  return exit_failed;
}

// What the store found, under the lock, that the check of the rows could not know.
std::string late_refusal(store::Refused why, int n) {
  const std::string record = "number: record " + std::to_string(n);
  switch (why) {
    case store::Refused::in_use:
      return record + " was added meanwhile";
    case store::Refused::none_free:
      return "number: no free record number is left for this record";
    case store::Refused::not_replaceable:
      return record +
             " cannot be replaced: RECORD.IDX gives it no slot of its own; run repair, then import again";
    case store::Refused::given_twice:
      return record + " is given twice";
    case store::Refused::not_a_number:
      break;
  }
  return "number: " + std::to_string(n) + " is not a record number (2..9999)";
}

// 9938 as "9,938".
std::string grouped(long n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// "add 10 PIPER CUB", "replace 17 CESSNA 172 (manufacturer, year)": each record added or replaced.
void tell_changes(std::ostream& out, const store::BatchResult& result) {
  for (const store::RecordChange& c : result.changes) {
    if (c.change == store::Change::unchanged) continue;
    const bool added = c.change == store::Change::added;
    out << (added ? "add " : "replace ") << c.number;
    if (const std::string name = visible(exported_value(c.name)); !name.empty()) out << ' ' << name;
    if (!added) {
      const char* between = " (";
      for (std::size_t k = 0; k < field_columns.size(); ++k) {
        if (!c.changed[k]) continue;
        out << between << field_columns[k];
        between = ", ";
      }
      out << ')';
    }
    out << '\n';
  }
}

// The result line: what was done, or with --dry-run what would be done.
void tell_result(std::ostream& out, const store::BatchResult& result, long empty_rows,
                 const ImportOptions& o) {
  if (o.verbose) tell_changes(out, result);
  const long added = result.count(store::Change::added);
  if (!o.update) {
    out << (o.dry_run ? "would import " : "imported ") << counted(added, "record", "records");
    if (empty_rows > 0)
      out << (o.dry_run ? " and skip " : ", skipped ") << counted(empty_rows, "empty row", "empty rows");
  } else {
    const std::string a = grouped(added), r = grouped(result.count(store::Change::replaced)),
                      u = grouped(result.count(store::Change::unchanged));
    if (o.dry_run) {
      out << "would add " << a << ", replace " << r << " and leave " << u << " unchanged";
    } else {
      out << "imported: " << a << " added, " << r << " replaced, " << u << " unchanged";
    }
    if (empty_rows > 0) out << " (" << counted(empty_rows, "empty row", "empty rows") << " skipped)";
  }
  out << '\n';
}

}  // namespace

int run_import(const std::string& dir, const std::string& format, const std::string& input, std::ostream& out,
               std::ostream& err, const ImportOptions& options) {
  const std::optional<Format> f = format_named(format);
  if (!f) {
    report(err, visible(format), "unknown format (csv or json)");
    return exit_usage;
  }
  const bool from_stdin = input == "-";
  const std::string name = from_stdin ? standard_input_name : visible_path(input);
  const int fd = from_stdin ? standard_input : console::host_io().open(input, O_RDONLY, 0);
  if (fd < 0) {
    report(err, name, open_failure(-fd));
    return exit_failed;
  }
  FileBytes bytes(fd, !from_stdin);
  if (console::HostStat st;
      console::host_io().fstat(fd, st) == 0 && st.type == console::HostFileType::directory) {
    report(err, name, "is a directory");
    return exit_failed;
  }

  const std::optional<DataBaseBytes> files =
      read_data_base(dir, err, options.dry_run ? LockFile::left_alone : LockFile::made);
  if (!files) return exit_failed;
  const auto in_use = [&](int n) { return store::record_index_entry(files->record_index, n) != 0; };
  const store::InUse numbers_in_use = options.update ? store::InUse::replace : store::InUse::refuse;
  ImportedRows rows;
  try {
    rows = read_import(bytes, *f, in_use, numbers_in_use);
  } catch (const console::Error& e) {
    report(err, name, error_text(e.number));
    return exit_failed;
  }
  if (!rows.refusals.empty()) return report_refusals(err, name, rows.refusals, rows.unlisted_refusals);

  // The numbers are chosen, and the given ones checked again, under the lock: another program may
  // have added records since the check above. A dry run makes the same choices from the same reads.
  const console::Directory data_base(dir);
  store::BatchResult result;
  try {
    result = options.dry_run ? store::plan_records(data_base, rows.records, numbers_in_use)
                             : store::add_records(data_base, rows.records, numbers_in_use);
  } catch (const store::UnfinishedImport&) {
    report(err, visible_path(dir), unfinished_import_text);
    return exit_failed;
  } catch (const console::Error& e) {
    // A failed batch is taken back; only when that failed too is its journal left.
    report(err, visible_path(dir),
           error_text(e.number) + (store::import_unfinished(data_base)
                                       ? "; " + std::string(unfinished_import_text)
                                       : "; nothing imported"));
    return exit_failed;
  }
  if (!result.refused.empty()) {
    std::vector<Refusal> late;
    for (const store::RefusedRecord& r : result.refused)
      late.push_back({{rows.lines[r.position], 0}, late_refusal(r.why, rows.records[r.position].number)});
    const long unlisted = static_cast<long>(late.size()) - static_cast<long>(listed_refusals);
    if (unlisted > 0) late.resize(listed_refusals);
    return report_refusals(err, name, late, std::max(unlisted, 0L));
  }
  tell_result(out, result, rows.empty_rows, options);
  return exit_done;
}

}  // namespace commands
