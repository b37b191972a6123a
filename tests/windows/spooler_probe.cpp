// velair_spooler_probe: the Windows printer's readiness check alone, and documents cut short, for
// tests/windows/printing.sh.
//   velair_spooler_probe [--library FILE] PRINTER... [--library FILE] PRINTER...
// For each printer named ("" for the default one), in one process, one line: the name, what the
// check answered and the seconds it took; --library names the spooler's library for the printers
// after it (else winspool.drv).
//   velair_spooler_probe --cut-short PRINTER FILE BYTES
// Three documents of the printer's bytes in FILE on the printer, as reports that an error cuts
// short: "CUT SHORT" (its first BYTES, then a new document begins), "WHOLE" (all of them, ended),
// and "CUT SHORT" again (its first BYTES, then the printer ends with the program). One line for
// each: its title and the job the printer handed over last.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "console/error.h"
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

// Sends the bytes as one document's items, line by line, as a listing does; ends it when asked.
void document(console::SpoolerPrinter& printer, const char* title, const std::string& bytes, bool end) {
  try {
    printer.begin_document(title);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t next = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
      printer.send(bytes.substr(at, next - at));
      at = next;
    }
    if (end) printer.end_document();
    std::printf("%s: %zu bytes%s, last job %d\n", title, bytes.size(), end ? ", ended" : "",
                printer.last_job());
  } catch (const console::Error& e) {
    std::printf("%s: error %d\n", title, e.number);
  }
}

int cut_short(const char* name, const char* file, std::size_t bytes) {
  std::string all;
  if (FILE* in = std::fopen(file, "rb")) {
    char piece[4096];
    for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, in)) > 0;) all.append(piece, n);
    std::fclose(in);
  }
  const std::string part = all.substr(0, bytes);
  auto printer = std::make_unique<console::SpoolerPrinter>(name);
  if (all.empty() || !printer->ready()) {
    std::printf("%s is not ready\n", name);
    return 1;
  }
  document(*printer, "CUT SHORT", part, false);
  document(*printer, "WHOLE", all, true);
  document(*printer, "CUT SHORT", part, false);
  printer.reset();
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--cut-short") {
    const int status = cut_short(argv[2], argv[3], std::stoul(argv[4]));
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), status);
  }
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
