#include "console/spooler.h"

#include <cups/cups.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "console/cp437.h"
#include "console/error.h"
#include "console/posix/pipe_signal.h"

namespace console {

namespace {

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The full-screen program owns the terminal: the spooler must never ask for a password there.
const char* no_password(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// Called when a wait of the connection runs past its bound: 0 gives up. The flag tells a time-out
// from other failures.
int give_up(http_t*, void* timed_out) {
  *static_cast<bool*>(timed_out) = true;
  return 0;
}

}  // namespace

// A connection whose every wait ends after the given seconds.
struct SpoolerConnection {
  http_t* http = nullptr;
  bool timed_out = false;

  SpoolerConnection(const std::string& server, double seconds) {
    cupsSetPasswordCB2(no_password, nullptr);
    const std::string host = server.empty() ? std::string(cupsServer()) : server;
    const int msec = std::max(1, static_cast<int>(seconds * 1000.0));
    http = httpConnect2(host.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, msec, nullptr);
    if (http != nullptr) bound(seconds);
  }
  ~SpoolerConnection() { close(); }
  SpoolerConnection(const SpoolerConnection&) = delete;
  SpoolerConnection& operator=(const SpoolerConnection&) = delete;

  void bound(double seconds) { httpSetTimeout(http, std::max(0.01, seconds), give_up, &timed_out); }
  void close() {
    if (http != nullptr) httpClose(http);
    http = nullptr;
  }
};

namespace {

std::string utf8_of(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) out += cp437_utf8(static_cast<uint8_t>(ch));
  return out;
}

std::string printer_uri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  // The scheduler finds a class under /printers/ too.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", name.c_str());
  return uri;
}

// Whether the destination exists, accepts jobs and is not stopped.
bool destination_takes_jobs(http_t* http, const std::string& name) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri(name).c_str());
  static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  ipp_t* response = cupsDoRequest(http, request, "/");
  if (response == nullptr) return false;
  bool takes = ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
  ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  takes = takes && state != nullptr && ippGetInteger(state, 0) != IPP_PSTATE_STOPPED &&
          accepting != nullptr && ippGetBoolean(accepting, 0) != 0;
  ippDelete(response);
  return takes;
}

// The job's layout: the report's pages of 66 lines of 80 columns on a sheet of fixed size (the text
// filter's default margins would leave room for 60 lines only).
constexpr std::pair<const char*, const char*> page_layout[] = {
    {"media", "Letter"},  {"page-top", "0"}, {"page-bottom", "0"}, {"page-left", "18"},
    {"page-right", "18"}, {"cpi", "10"},     {"lpi", "6"},
};

}  // namespace

SpoolerPrinter::SpoolerPrinter(std::string destination, std::string server)
    : destination_(std::move(destination)), server_(std::move(server)) {}

SpoolerPrinter::~SpoolerPrinter() {
  PipeSignalGuard guard;
  drop_job();
}

namespace {

// The readiness question itself; name receives the destination found. Its own waits are bounded by
// libcups' time-outs, which some answers (a request that waits for "100 Continue") exceed.
SpoolerPrinter::Readiness ask_spooler(const std::string& destination, const std::string& server,
                                      std::string& name) {
  using Readiness = SpoolerPrinter::Readiness;
  PipeSignalGuard guard;
  const double deadline = monotonic_seconds() + spooler_ready_seconds;
  SpoolerConnection connection(server, spooler_ready_seconds);
  if (connection.http == nullptr) return Readiness::no_spooler;
  name = destination;
  if (name.empty()) {
    cups_dest_t* dest = cupsGetNamedDest(connection.http, nullptr, nullptr);
    if (dest == nullptr)
      return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND && !connection.timed_out ? Readiness::no_default
                                                                                    : Readiness::not_ready;
    name = dest->name;
    cupsFreeDests(1, dest);
  }
  const double left = deadline - monotonic_seconds();
  if (left <= 0) return Readiness::not_ready;
  connection.bound(left);
  return destination_takes_jobs(connection.http, name) ? Readiness::ready : Readiness::not_ready;
}

struct ReadinessAnswer {
  std::mutex lock;
  std::condition_variable given;
  bool done = false;
  SpoolerPrinter::Readiness readiness = SpoolerPrinter::Readiness::not_ready;
  std::string name;
};

}  // namespace

// The question runs on a thread of its own, so that the bound holds whatever libcups waits for: a
// spooler that answers late is not ready, and its late answer is thrown away. The thread takes no
// signals, which stay with the program's own thread.
SpoolerPrinter::Readiness SpoolerPrinter::check() {
  auto answer = std::make_shared<ReadinessAnswer>();
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread([answer, destination = destination_, server = server_] {
      std::string name;
      const Readiness r = ask_spooler(destination, server, name);
      const std::lock_guard<std::mutex> hold(answer->lock);
      answer->readiness = r;
      answer->name = std::move(name);
      answer->done = true;
      answer->given.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return Readiness::not_ready;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  std::unique_lock<std::mutex> hold(answer->lock);
  const auto bound = std::chrono::duration<double>(spooler_ready_seconds + 0.05);
  if (!answer->given.wait_for(hold, bound, [&] { return answer->done; })) return Readiness::not_ready;
  if (answer->readiness == Readiness::ready) job_destination_ = answer->name;
  return answer->readiness;
}

void SpoolerPrinter::begin_document(std::string_view title) {
  // A document left open (a report that an error cut short) is handed over first.
  if (connection_) end_document();
  pages_.finish();
  failed_ = false;
  title_ = utf8_of(title);
}

void SpoolerPrinter::send(std::string_view bytes) {
  if (failed_) report_error(err::device_unavailable);
  const std::string text = pages_.add(bytes);
  if (text.empty()) return;
  PipeSignalGuard guard;
  if (!connection_) open_job();
  write(text);
}

void SpoolerPrinter::end_document() {
  pages_.finish();
  const bool had_failed = failed_;
  failed_ = false;
  if (had_failed || !connection_) return;
  PipeSignalGuard guard;
  const ipp_status_t status = cupsFinishDocument(connection_->http, job_destination_.c_str());
  const bool timed_out = connection_->timed_out;
  const int job = job_;
  drop_job();
  if (status > IPP_STATUS_OK_CONFLICTING) report_error(timed_out ? err::device_timeout : err::device_fault);
  last_job_ = job;
}

void SpoolerPrinter::open_job() {
  if (job_destination_.empty()) {
    // No readiness check came first: find the destination now.
    if (check() != Readiness::ready) fail(err::device_unavailable);
  }
  connection_ = std::make_unique<SpoolerConnection>(server_, spooler_job_seconds);
  SpoolerConnection* connection = connection_.get();
  if (connection->http == nullptr) fail(err::device_unavailable);
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : page_layout) count = cupsAddOption(name, value, count, &options);
  const std::string title = title_.empty() ? std::string("velair-aircraft") : title_;
  job_ = cupsCreateJob(connection->http, job_destination_.c_str(), title.c_str(), count, options);
  cupsFreeOptions(count, options);
  if (job_ == 0) {
    const ipp_status_t status = cupsLastError();
    fail(connection->timed_out ? err::device_timeout
         : status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_NOT_FOUND
             ? err::device_unavailable
             : err::device_fault);
  }
  if (cupsStartDocument(connection->http, job_destination_.c_str(), job_, title.c_str(), CUPS_FORMAT_TEXT,
                        1) != HTTP_STATUS_CONTINUE)
    fail(connection->timed_out ? err::device_timeout : err::device_fault);
}

void SpoolerPrinter::write(const std::string& text) {
  SpoolerConnection* connection = connection_.get();
  if (cupsWriteRequestData(connection->http, text.data(), text.size()) != HTTP_STATUS_CONTINUE)
    fail(connection->timed_out ? err::device_timeout : err::device_unavailable);
}

void SpoolerPrinter::fail(int error_number) {
  drop_job();
  failed_ = true;
  report_error(error_number);
}

// Closing the connection of an unfinished job makes the spooler throw the job away.
void SpoolerPrinter::drop_job() {
  connection_.reset();
  job_ = 0;
}

}  // namespace console
