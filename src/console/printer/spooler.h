#pragma once
// The printer as the system's print spooler, through its own client library: a destination (a named
// one, or the default one), each report one print job of UTF-8 text laid out in pages of 80 columns
// and 66 lines. On POSIX the spooler is CUPS (libcups), on Windows the system's (winspool.drv).
//
// Every question to the spooler is bounded in time: the readiness check gives up after a fraction of
// a second, a job's requests and writes after a few seconds. Once a job has failed, the rest of its
// document is refused at once, without asking the spooler again, so that a spooler that has gone
// away costs the listing one wait, not one a line.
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
#include VELAIR_SYSTEM_NAMES

namespace console {

inline constexpr double spooler_ready_seconds = 0.4;                    // the readiness check's whole bound
inline constexpr double spooler_job_seconds = 5.0;                      // each request and write of a job
inline constexpr const char* spooler_library = system_spooler_library;  // the client library's file

struct SpoolerConnection;

class SpoolerPrinter : public Printer {
 public:
  // destination: a name, or empty for the default one (on POSIX: LPDEST, PRINTER, the user's
  // lpoptions, the spooler's own default). server (POSIX): empty for the user's (CUPS_SERVER,
  // client.conf), else a host or a local socket path. library: the client library's file, loaded
  // once for the program.
  explicit SpoolerPrinter(std::string destination = {}, std::string server = {},
                          std::string library = spooler_library);
  ~SpoolerPrinter() override;
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  enum class Readiness {
    ready,
    not_ready,   // the destination is stopped, refuses jobs, is unknown, or the spooler did not answer
    no_spooler,  // nothing listens where the spooler should be, or its client library is missing
    no_default,  // the spooler answered, and has no default destination
  };
  // Never raises, never waits longer than spooler_ready_seconds (but for the one longer first check
  // on Windows).
  Readiness check();
  bool ready() override { return check() == Readiness::ready; }

  void begin_document(std::string_view title) override;
  // The first bytes of a document that put something on paper start its job.
  void send(std::string_view bytes) override;
  // Hands the job over; a document that printed nothing makes no job.
  void end_document() override;

  // The number of the last job this printer handed over (0 before the first).
  int last_job() const { return last_job_; }

 private:
  void open_job();
  void write(const std::string& text);
  [[noreturn]] void fail(int error_number);
  void drop_job();

  std::string destination_, server_, library_;
  std::string job_destination_;  // the destination the readiness check found (the default's name)
  std::string title_;            // UTF-8
  PageText pages_;
  std::unique_ptr<SpoolerConnection> connection_;  // while a job is open
  int job_ = 0;
  bool failed_ = false;  // the document's job failed: the rest of it is refused
  int last_job_ = 0;
};

}  // namespace console
