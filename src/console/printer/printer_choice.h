#pragma once
// Which printer the paper goes to. In this order: the full-screen program's --printer WHERE, then
// VELAIR_PRINTER, then LPT1.PRN when it exists in the working directory, then the spooler's default
// destination when it has one, and last a new LPT1.PRN. WHERE is "lp" (the spooler's default
// destination), "lp:NAME" (a named one) or a path (a file, FIFO or device, which gets the printer's
// own bytes: code page 437, CR LF, form feeds). On Windows "lp:NAME=FILE" is the printer NAME with
// each document written into FILE, for a printer that would ask for a file name (the PDF printer).
//
// Without --printer or VELAIR_PRINTER the choice is made afresh at every readiness check, so a
// LPT1.PRN made or removed while the program runs counts from the next report on.
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/printer/printer_file.h"
#include "console/printer/spooler.h"
#include VELAIR_SYSTEM_NAMES

namespace console {

inline constexpr std::string_view printer_variable = "VELAIR_PRINTER";
// LPT1.PRN on POSIX; on Windows, where LPT1 with any extension is the port itself, PRINTER.PRN.
inline constexpr std::string_view printer_file_name = system_printer_file_name;

struct PrinterWhere {
  enum class Kind { automatic, spooler, file };
  Kind kind = Kind::automatic;
  std::string name;         // the spooler's destination (empty: its default), or the file's path
  std::string output = {};  // the spooler's: a file that takes each document in place of the printer's port
  bool operator==(const PrinterWhere&) const = default;
};

// WHERE as the option and the variable take it; nothing for a text that names no printer ("", "lp:").
std::optional<PrinterWhere> printer_where(std::string_view where);
// What the user chose: the option when given, else the variable when set and not empty, else the
// automatic choice. The variable's text is checked by the caller with printer_where.
std::optional<PrinterWhere> chosen_printer(std::optional<std::string_view> option,
                                           std::optional<std::string_view> variable);

class ChosenPrinter : public Printer {
 public:
  // server: the spooler to ask (empty: the user's); file_name: the automatic choice's file.
  explicit ChosenPrinter(PrinterWhere where, std::string server = {},
                         std::string file_name = std::string(printer_file_name));

  // The automatic choice settles here, for the report that follows.
  bool ready() override;
  void send(std::string_view bytes) override;
  void begin_document(std::string_view title) override;
  void end_document() override;

  // Whether the last readiness check chose the spooler.
  bool uses_spooler() const { return current_ == &spooler_; }

 private:
  Printer& current();

  PrinterWhere where_;
  std::string file_name_;
  SpoolerPrinter spooler_;
  FilePrinter file_;
  Printer* current_ = nullptr;
};

}  // namespace console
