#pragma once
// The spooler printer's half that each system writes (posix/spooler.cpp with libcups,
// windows/spooler.cpp with winspool.drv and a printer device context): the readiness question and
// one print job, opened, written, finished or aborted. The document's bookkeeping around them (a job
// opened by the first text that puts something on paper, the rest of a failed document refused at
// once, a document cut short thrown away) is the printer's own, the same everywhere (spooler.cpp).
//
// Every call here waits within its bound (spooler_ready_seconds for the readiness question,
// spooler_job_seconds for each step of a job) and raises nothing: a failure is a printer error
// number.
#include <memory>
#include <string>

namespace console {

inline constexpr double spooler_ready_seconds = 0.4;  // the readiness check's whole bound
inline constexpr double spooler_job_seconds = 5.0;    // each request and write of a job

enum class SpoolerReadiness {
  ready,
  not_ready,   // the destination is stopped, refuses jobs, is unknown, or the spooler did not answer
  no_spooler,  // nothing listens where the spooler should be, or its client library is missing
  no_default,  // the spooler answered, and has no default destination
};

// Where the printer's jobs go.
struct SpoolerPlace {
  std::string destination;  // a name, or empty for the default one
  std::string server;       // POSIX: empty for the user's (CUPS_SERVER, client.conf), else a host or socket
  std::string library;      // the client library's file, loaded once for the program
  std::string output;       // Windows: a file that takes the document in place of the printer's port
};

// One job, from its first page text to its hand-over. Destroyed before finish, it is thrown away:
// nothing of it is printed.
class SpoolerJob {
 public:
  virtual ~SpoolerJob() = default;
  // More of the document's page text (UTF-8, lines joined by LF, sheets by FF): 0, or the error.
  virtual int write(const std::string& text) = 0;
  // Hands the job over to be printed: 0, or the error (the job is then thrown away).
  virtual int finish() = 0;
  // The spooler's number for the job.
  virtual int number() const = 0;
};

// The readiness question: found gets the destination's name when it is ready.
SpoolerReadiness ask_spooler(const SpoolerPlace& place, std::string& found);
// A new job named title (UTF-8) on the destination the readiness question found, or null with the
// error in error.
std::unique_ptr<SpoolerJob> open_spooler_job(const SpoolerPlace& place, const std::string& destination,
                                             const std::string& title, int& error);

}  // namespace console
