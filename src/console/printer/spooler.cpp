// The spooler printer's document bookkeeping, the same on every system; the readiness question and
// the job are the system's (spooler_job.h).
#include "console/printer/spooler.h"

#include <utility>

#include "console/error.h"
#include "console/text/cp437.h"

namespace console {

SpoolerPrinter::SpoolerPrinter(std::string destination, std::string server, std::string library,
                               std::string output)
    : place_{std::move(destination), std::move(server), std::move(library), std::move(output)} {}

// A job still open is thrown away.
SpoolerPrinter::~SpoolerPrinter() = default;

SpoolerPrinter::Readiness SpoolerPrinter::check() {
  std::string found;
  const Readiness r = ask_spooler(place_, found);
  if (r == Readiness::ready) job_destination_ = found;
  return r;
}

void SpoolerPrinter::begin_document(std::string_view title) {
  job_.reset();
  pages_.finish();
  failed_ = false;
  title_.clear();
  for (const char c : title) title_ += cp437_utf8(static_cast<uint8_t>(c));
}

void SpoolerPrinter::send(std::string_view bytes) {
  if (failed_) report_error(err::device_unavailable);
  const std::string text = pages_.add(bytes);
  if (text.empty()) return;
  if (!job_) open_job();
  if (const int error = job_->write(text); error != 0) fail(error);
}

void SpoolerPrinter::end_document() {
  pages_.finish();
  const bool had_failed = failed_;
  failed_ = false;
  if (had_failed || !job_) return;
  const std::unique_ptr<SpoolerJob> job = std::move(job_);
  if (const int error = job->finish(); error != 0) report_error(error);
  last_job_ = job->number();
}

void SpoolerPrinter::open_job() {
  // Without a readiness check first, the destination is found now.
  if (job_destination_.empty() && check() != Readiness::ready) fail(err::device_unavailable);
  int error = err::device_unavailable;
  job_ = open_spooler_job(place_, job_destination_, title_.empty() ? std::string("velair-aircraft") : title_,
                          error);
  if (!job_) fail(error);
}

void SpoolerPrinter::fail(int error_number) {
  job_.reset();
  failed_ = true;
  report_error(error_number);
}

}  // namespace console
