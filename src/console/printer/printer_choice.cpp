#include "console/printer/printer_choice.h"

#include <utility>

#include "console/files/host_io.h"

namespace console {

namespace {

bool exists(const std::string& path) {
  HostStat st;
  return host_io().lstat(path, st) == 0;
}

}  // namespace

std::optional<PrinterWhere> printer_where(std::string_view where) {
  using Kind = PrinterWhere::Kind;
  if (where.empty()) return std::nullopt;
  if (where == "lp") return PrinterWhere{Kind::spooler, {}};
  if (where.substr(0, 3) == "lp:") {
    std::string_view name = where.substr(3), output;
    // The first "=" ends the name: a file's path may hold more.
    if (const std::size_t equals = name.find('='); system_spooler_output_files && equals != name.npos) {
      output = name.substr(equals + 1);
      name = name.substr(0, equals);
      if (output.empty()) return std::nullopt;
    }
    if (name.empty()) return std::nullopt;
    return PrinterWhere{Kind::spooler, std::string(name), std::string(output)};
  }
  return PrinterWhere{Kind::file, std::string(where)};
}

std::optional<PrinterWhere> chosen_printer(std::optional<std::string_view> option,
                                           std::optional<std::string_view> variable) {
  if (option) return printer_where(*option);
  if (variable && !variable->empty()) return printer_where(*variable);
  return PrinterWhere{};
}

ChosenPrinter::ChosenPrinter(PrinterWhere where, std::string server, std::string file_name)
    : where_(std::move(where)),
      file_name_(std::move(file_name)),
      spooler_(where_.kind == PrinterWhere::Kind::spooler ? where_.name : std::string(), std::move(server),
               spooler_library, where_.output),
      file_(where_.kind == PrinterWhere::Kind::file ? where_.name : file_name_) {}

bool ChosenPrinter::ready() {
  switch (where_.kind) {
    case PrinterWhere::Kind::file:
      current_ = &file_;
      return file_.ready();
    case PrinterWhere::Kind::spooler:
      current_ = &spooler_;
      return spooler_.ready();
    case PrinterWhere::Kind::automatic:
      break;
  }
  // Every set-up of LPT1.PRN (a file, a FIFO fed to a print command, a link to a device) goes on
  // working; only without one is the spooler asked, and a new LPT1.PRN is made only when the
  // spooler is not there or has no default destination.
  if (!exists(file_name_)) {
    const SpoolerPrinter::Readiness r = spooler_.check();
    if (r == SpoolerPrinter::Readiness::ready || r == SpoolerPrinter::Readiness::not_ready) {
      current_ = &spooler_;
      return r == SpoolerPrinter::Readiness::ready;
    }
  }
  current_ = &file_;
  return file_.ready();
}

Printer& ChosenPrinter::current() {
  if (current_ == nullptr) ready();
  return *current_;
}

void ChosenPrinter::send(std::string_view bytes) {
  current().send(bytes);
}

void ChosenPrinter::begin_document(std::string_view title) {
  current().begin_document(title);
}

void ChosenPrinter::end_document() {
  if (current_ != nullptr) current_->end_document();
}

}  // namespace console
