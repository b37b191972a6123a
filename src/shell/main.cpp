// The program: with arguments, the commands on the data base (no terminal needed); without (or with
// --printer WHERE alone), the console on the terminal, the chosen printer and the shell's run.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "commands/commands.h"
#include "commands/messages.h"
#include "console/console.h"
#include "console/printer_choice.h"
#include "console/system.h"
#include "console/terminal.h"
#include "shell/shell.h"

namespace {

int full_screen(std::optional<std::string_view> printer_option) {
  std::optional<std::string_view> variable;
  if (const char* v = std::getenv(std::string(console::printer_variable).c_str())) variable = v;
  const std::optional<console::PrinterWhere> where = console::chosen_printer(printer_option, variable);
  if (!where) {
    commands::report(
        std::cerr, console::printer_variable,
        "\"" + commands::visible(variable.value_or("")) + "\" names no printer (lp, lp:NAME or a path)");
    return commands::exit_usage;
  }
  try {
    const std::unique_ptr<console::TerminalBackend> terminal = console::open_terminal();
    console::ChosenPrinter printer(*where);
    console::Console con;
    con.backend = terminal.get();
    con.printer = &printer;
    const shell::Ending ending = shell::start_up(con);
    const bool fatal = ending == shell::Ending::fatal;
    terminal->finish(con.screen, fatal);
    return fatal ? 1 : 0;
  } catch (const console::TerminalError& e) {
    std::fprintf(stderr, "velair-aircraft: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    // The terminal is already restored here (its destructor ran), so the line stays readable.
    std::fprintf(stderr, "velair-aircraft: %s\n", e.what());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  console::system::prepare_standard_streams();
  if (argc > 1) return commands::run_command_line(argc, argv, full_screen);
  return full_screen(std::nullopt);
}
