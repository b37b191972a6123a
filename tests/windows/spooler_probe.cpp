// velair_spooler_probe: the Windows printer's readiness check alone, for tests/windows/printing.sh.
//   velair_spooler_probe [--library FILE] PRINTER... [--library FILE] PRINTER...
// For each printer named ("" for the default one), in one process, one line: the name, what the
// check answered and the seconds it took; --library names the spooler's library for the printers
// after it (else winspool.drv).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "console/printer/spooler.h"

namespace {

const char* readiness_name(console::SpoolerPrinter::Readiness r) {
  using Readiness = console::SpoolerPrinter::Readiness;
  switch (r) {
    case Readiness::ready:
      return "ready";
    case Readiness::not_ready:
      return "not_ready";
    case Readiness::no_spooler:
      return "no_spooler";
    case Readiness::no_default:
      return "no_default";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  std::string library = console::spooler_library;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--library" && i + 1 < argc) {
      library = argv[++i];
      continue;
    }
    console::SpoolerPrinter printer(argv[i], {}, library);
    const auto start = std::chrono::steady_clock::now();
    const console::SpoolerPrinter::Readiness r = printer.check();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %s %.3f\n", argv[i][0] != '\0' ? argv[i] : "(default)", readiness_name(r), seconds);
  }
  std::fflush(stdout);
  // Wine's process exit waits for the loader's lock, which winspool.drv's start-up holds for as long
  // as it waits for CUPS (minutes for a scheduler that never answers): the probe ends at once.
  TerminateProcess(GetCurrentProcess(), 0);
  return 0;
}
