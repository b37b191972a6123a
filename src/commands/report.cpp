// report: the pages that a listing prints on paper with "SHEET PAPER" (page headers, rows, page
// numbers, a search's form feed and the closing totals), as the UTF-8 text a print job carries, to
// standard output or into a file.
#include <ostream>

#include "commands/commands.h"
#include "commands/data_base.h"
#include "commands/messages.h"
#include "commands/records_text.h"
#include "console/console.h"
#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "console/printer/page_text.h"
#include "console/screen/no_terminal.h"
#include "reports/reports.h"
#include "store/store.h"
#include "ui/context.h"

namespace commands {

namespace {

// A search text is checked as a typed line, not against a field's width: a longer one finds nothing.
constexpr int longest_search_text = 80;

// The paper of one report, as the spooler would get it.
class PagesPrinter : public console::Printer {
 public:
  std::string text;
  bool ready() override { return true; }
  void send(std::string_view bytes) override { text += pages_.add(bytes); }
  void end_document() override { pages_.finish(); }

 private:
  console::PageText pages_;
};

std::optional<reports::ReportBy> report_by(const std::string& by) {
  if (by == "name") return reports::ReportBy::name;
  if (by == "manufacturer") return reports::ReportBy::manufacturer;
  if (by == "engines") return reports::ReportBy::engines;
  return std::nullopt;
}

// What TEXT must be for the listing, or the usage problem.
std::string text_problem(reports::ReportBy by, const std::optional<std::string>& text) {
  if (by == reports::ReportBy::name) return text ? "TEXT is for --by manufacturer or --by engines" : "";
  if (!text || text->empty())
    return by == reports::ReportBy::manufacturer ? "--by manufacturer needs the manufacturer as TEXT"
                                                 : "--by engines needs the number of engines as TEXT";
  return "";
}

}  // namespace

int run_report(const std::string& dir, const std::string& by, const std::optional<std::string>& text,
               const std::string& output, std::ostream& out, std::ostream& err) {
  const std::optional<reports::ReportBy> kind = report_by(by);
  if (!kind) {
    report(err, "--by", "\"" + visible(by) + "\" is no listing (name, manufacturer or engines)");
    return exit_usage;
  }
  if (const std::string problem = text_problem(*kind, text); !problem.empty()) {
    report(err, "TEXT", problem);
    return exit_usage;
  }
  std::string search;
  if (text) {
    const StoredValue typed = stored_value(*text, longest_search_text);
    if (!typed.refusal.empty()) {
      report(err, "TEXT", "\"" + visible(*text) + "\": " + typed.refusal);
      return exit_usage;
    }
    search = typed.bytes;
    // The search screen asks again for a one-character manufacturer.
    if (*kind == reports::ReportBy::manufacturer && search.size() < 2) {
      report(err, "TEXT", "\"" + visible(*text) + "\": a manufacturer needs two characters or more");
      return exit_usage;
    }
  }

  // The listing reads the data files record by record and would create a missing index: every file
  // must be there first, so that the command writes nothing into the data base.
  if (!read_data_base(dir, err)) return exit_failed;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = store::letter_index_file(letter);
    bool present = false;
    try {
      present = console::is_host_file(data_base_file(dir, name));
    } catch (const console::Error&) {
    }
    if (!present) {
      report(err, dir + name, "no such file (check tells what is wrong, repair mends it)");
      return exit_failed;
    }
  }

  console::NoTerminalBackend backend;
  PagesPrinter printer;
  console::Console con;
  con.backend = &backend;
  con.printer = &printer;
  ui::Context ctx{con, {}, {}, {}};
  // The page header names the owner as the full-screen program does: from PARM.OVL, or the settings
  // it would create.
  if (console::file_exists(ui::parameters_file)) {
    try {
      ctx.params = ui::read_parameters();
    } catch (const console::Error& e) {
      report(err, ui::parameters_file, error_text(e.number));
      return exit_failed;
    }
  }
  ctx.params.aircraft_path = dir;
  store::Store st;
  reports::ReportState rs;
  {
    // Under the lock, as check reads, so that a batch another copy is writing is never half listed.
    console::DirectoryLock lock(dir, console::LockUse::reader);
    reports::print_report(ctx, st, rs, *kind, search);
  }

  return write_result(dir, printer.text, output, out, err);
}

}  // namespace commands
