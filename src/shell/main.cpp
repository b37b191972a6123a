// The program: with arguments, the commands on the data base (no terminal needed); without, the
// console on the terminal, the printer file and the shell's run.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "commands/commands.h"
#include "console/console.h"
#include "console/printer_file.h"
#include "console/terminal.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  if (argc > 1) return commands::run_command_line(argc, argv);
  if (!::isatty(0) || !::isatty(1)) {
    std::fputs("velair-aircraft: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  try {
    console::TerminalBackend terminal;
    console::FilePrinter printer("LPT1.PRN");
    console::Console con;
    con.backend = &terminal;
    con.printer = &printer;
    const shell::Ending ending = shell::start_up(con);
    const bool fatal = ending == shell::Ending::fatal;
    terminal.finish(con.screen, fatal);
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
