// report: the pages that a listing prints on paper with "SHEET PAPER" (page headers, rows, page
// numbers, a search's form feed and the closing totals), as the UTF-8 text a print job carries, to
// standard output or into a file; or, with --printer, on the full-screen program's printer as one
// document (one print job through the spooler).
#include <algorithm>
#include <ostream>

#include "commands/commands.h"
#include "commands/data_base.h"
#include "commands/messages.h"
#include "commands/records_text.h"
#include "console/console.h"
#include "console/error.h"
#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "console/printer/page_text.h"
#include "console/printer/printer_choice.h"
#include "console/screen/no_terminal.h"
#include "console/system.h"
#include "console/text/cp437.h"
#include "reports/reports.h"
#include "store/store.h"
#include "ui/context.h"

namespace commands {

namespace {

// A search text is checked as a typed line, not against a field's width: a longer one finds nothing.
constexpr int longest_search_text = 80;

// The paper of one report: its page text, as the spooler would get it, and the printer's own bytes
// with the document's title, to hand to a printer afterwards.
class PagesPrinter : public console::Printer {
 public:
  std::string text, bytes, title;
  bool ready() override { return true; }
  void begin_document(std::string_view document_title) override { title = document_title; }
  void send(std::string_view sent) override {
    text += pages_.add(sent);
    bytes += sent;
  }
  void end_document() override { pages_.finish(); }

 private:
  console::PageText pages_;
};

// The printer --printer names: WHERE, or without it the one the full-screen program would take
// (VELAIR_PRINTER, LPT1.PRN, the spooler's default destination, a new LPT1.PRN); nothing, after the
// message, when VELAIR_PRINTER names none.
std::optional<console::PrinterWhere> printer_of(const std::string& where, std::ostream& err) {
  if (!where.empty()) return console::printer_where(where);
  const std::optional<std::string> variable =
      console::system::environment_variable(std::string(console::printer_variable).c_str());
  const std::optional<console::PrinterWhere> chosen = console::chosen_printer(std::nullopt, variable);
  if (!chosen)
    report(err, console::printer_variable,
           "\"" + visible(variable.value_or("")) + "\" names no printer (lp, lp:NAME or a path)");
  return chosen;
}

// What a printer error means to the user.
std::string printer_error_text(int number) {
  namespace e = console::err;
  switch (number) {
    case e::device_timeout:
      return "the printer did not answer in time";
    case e::device_fault:
      return "the printer refused the document";
    case e::out_of_paper:
      return "out of paper (no space left on the device)";
    default:
      return "the printer is not available";
  }
}

// Hands the report's paper to the printer as one document; one line on out tells the pages printed.
int print_pages(console::Printer& printer, const std::string& where, const PagesPrinter& paper,
                std::ostream& out, std::ostream& err) {
  try {
    printer.begin_document(paper.title);
    printer.send(paper.bytes);
    printer.end_document();
  } catch (const console::Error& e) {
    if (!console::is_printer_error(e.number)) throw;
    report(err, where, printer_error_text(e.number) + "; the report was not printed");
    return exit_failed;
  }
  const auto sheets = paper.text.empty() ? 0 : 1 + std::count(paper.text.begin(), paper.text.end(), '\f');
  std::string title;
  for (const char c : paper.title) title += console::cp437_utf8(static_cast<uint8_t>(c));
  out << title << ": " << sheets << (sheets == 1 ? " page" : " pages") << " printed\n";
  return exit_done;
}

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
               const std::string& output, const std::optional<std::string>& printer, std::ostream& out,
               std::ostream& err) {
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

  // The printer is asked first, as SHEET PAPER asks it: a report that cannot be printed reads nothing.
  std::optional<console::ChosenPrinter> paper_printer;
  const std::string where = printer && !printer->empty() ? "printer " + visible_path(*printer) : "printer";
  if (printer) {
    const std::optional<console::PrinterWhere> chosen = printer_of(*printer, err);
    if (!chosen) return exit_usage;
    paper_printer.emplace(*chosen);
    if (!paper_printer->ready()) {
      report(err, where, "not ready");
      return exit_failed;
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
  PagesPrinter paper;
  console::Console con;
  con.backend = &backend;
  con.printer = &paper;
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

  // The paper goes to the printer after the lock is given back: a slow printer keeps no writer out.
  if (paper_printer) return print_pages(*paper_printer, where, paper, out, err);
  return write_result(dir, paper.text, output, out, err);
}

}  // namespace commands
