// The program: with arguments, the commands on the data base (no terminal needed); without (or with
// --printer WHERE alone), the console on the terminal, the chosen printer and the shell's run.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/messages.h"
#include "console/console.h"
#include "console/printer/printer_choice.h"
#include "console/screen/terminal.h"
#include "console/system.h"
#include "shell/shell.h"

namespace {

int full_screen(std::optional<std::string_view> printer_option) {
  std::optional<std::string_view> variable;
  const std::optional<std::string> value =
      console::system::environment_variable(std::string(console::printer_variable).c_str());
  if (value) variable = *value;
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
    con.listing_rate = console::listing_rate(
        console::system::environment_variable(std::string(console::listing_rate_variable).c_str()));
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
  // The arguments as UTF-8, which is what the commands take text and paths in.
  std::vector<std::string> arguments = console::system::utf8_arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  if (arguments.size() > 1)
    return commands::run_command_line(static_cast<int>(arguments.size()), pointers.data(), full_screen);
  return full_screen(std::nullopt);
}
