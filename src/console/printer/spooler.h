#pragma once
// The printer as the system's print spooler, through its own client library: a destination (a named
// one, or the default one), each report one print job laid out in pages of 80 columns and 66 lines.
// On POSIX the spooler is CUPS (libcups) and the job the UTF-8 page text; on Windows the system's
// (winspool.drv) and the job the pages drawn through a printer device context, so that the
// printer's own driver makes its page language.
//
// Every question to the spooler is bounded in time: the readiness check gives up after a fraction of
// a second, a job's requests and writes after a few seconds. Once a job has failed, the rest of its
// document is refused at once, without asking the spooler again, so that a spooler that has gone
// away costs the listing one wait, not one a line. A document that is not ended (a report cut short)
// is thrown away, not printed half.
//
// The client library is loaded at the first question to the spooler, not with the program: most
// runs never print. Without it, or without one of its functions, there is no spooler. On Windows,
// where loading winspool.drv may itself ask the print system, the program's first readiness check
// may take up to two seconds more, once.
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/printer/page_text.h"
#include "console/printer/spooler_job.h"
#include VELAIR_SYSTEM_NAMES

namespace console {

inline constexpr const char* spooler_library = system_spooler_library;  // the client library's file

class SpoolerPrinter : public Printer {
 public:
  // destination: a name, or empty for the default one (on POSIX: LPDEST, PRINTER, the user's
  // lpoptions, the spooler's own default). server (POSIX): empty for the user's (CUPS_SERVER,
  // client.conf), else a host or a local socket path. library: the client library's file, loaded
  // once for the program. output (Windows): a file that gets each document in place of the
  // printer's port (a printer that would ask for a file name asks nothing then).
  explicit SpoolerPrinter(std::string destination = {}, std::string server = {},
                          std::string library = spooler_library, std::string output = {});
  ~SpoolerPrinter() override;
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  using Readiness = SpoolerReadiness;
  // Never raises, never waits longer than spooler_ready_seconds (but for the one longer first check
  // on Windows).
  Readiness check();
  bool ready() override { return check() == Readiness::ready; }

  // A document still open (a report that an error cut short) is thrown away first.
  void begin_document(std::string_view title) override;
  // The first bytes of a document that put something on paper start its job.
  void send(std::string_view bytes) override;
  // Hands the job over; a document that printed nothing makes no job.
  void end_document() override;

  // The number of the last job this printer handed over (0 before the first).
  int last_job() const { return last_job_; }

 private:
  void open_job();
  [[noreturn]] void fail(int error_number);

  SpoolerPlace place_;
  std::string job_destination_;  // the destination the readiness check found (the default's name)
  std::string title_;            // UTF-8
  PageText pages_;
  std::unique_ptr<SpoolerJob> job_;  // while a document that printed something is open
  bool failed_ = false;              // the document's job failed: the rest of it is refused
  int last_job_ = 0;
};

}  // namespace console
