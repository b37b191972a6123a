// The spooler's half on POSIX: CUPS through libcups, loaded at the first readiness check. A job is
// the page text as one text document, laid out by the spooler's text filter.
#include <cups/cups.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "console/error.h"
#include "console/posix/pipe_signal.h"
#include "console/printer/bounded_question.h"
#include "console/printer/library_table.h"
#include "console/printer/spooler_job.h"

namespace console {

// The client library's functions that the printer calls, each under its own name, with the type its
// header declares.
// clang-format off
#define VELAIR_SPOOLER_FUNCTIONS(F)                                                              \
  F(cupsAddOption) F(cupsCancelJob2) F(cupsCreateJob) F(cupsDoRequest) F(cupsEncryption) F(cupsFinishDocument)     \
  F(cupsFreeDests) F(cupsFreeOptions) F(cupsGetNamedDest) F(cupsLastError) F(cupsServer)          \
  F(cupsSetPasswordCB2) F(cupsStartDocument) F(cupsWriteRequestData)                              \
  F(httpAssembleURIf) F(httpClose) F(httpConnect2) F(httpSetTimeout)                              \
  F(ippAddString) F(ippAddStrings) F(ippDelete) F(ippFindAttribute) F(ippGetBoolean)              \
  F(ippGetInteger) F(ippGetStatusCode) F(ippNewRequest) F(ippPort)
// clang-format on

struct SpoolerLibrary {
#define VELAIR_SPOOLER_POINTER(name) decltype(&::name) name = nullptr;
  VELAIR_SPOOLER_FUNCTIONS(VELAIR_SPOOLER_POINTER)
#undef VELAIR_SPOOLER_POINTER
};

namespace {

// Loads the library of that file and finds all its functions, or gives null. The library stays
// loaded for the rest of the program (a readiness check given up may still be using it).
std::unique_ptr<SpoolerLibrary> load_spooler_library(const std::string& file) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto library = std::make_unique<SpoolerLibrary>();
  bool complete = true;
#define VELAIR_SPOOLER_FIND(name)                                                    \
  library->name = reinterpret_cast<decltype(library->name)>(::dlsym(handle, #name)); \
  complete = complete && library->name != nullptr;
  VELAIR_SPOOLER_FUNCTIONS(VELAIR_SPOOLER_FIND)
#undef VELAIR_SPOOLER_FIND
  if (complete) return library;
  ::dlclose(handle);
  return nullptr;
}

const SpoolerLibrary* spooler_functions(const std::string& file) {
  return library_table<SpoolerLibrary>(file, load_spooler_library);
}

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

// A connection whose every wait ends after the given seconds.
struct SpoolerConnection {
  const SpoolerLibrary& cups;
  http_t* http = nullptr;
  bool timed_out = false;

  SpoolerConnection(const SpoolerLibrary& library, const std::string& server, double seconds)
      : cups(library) {
    cups.cupsSetPasswordCB2(no_password, nullptr);
    const std::string host = server.empty() ? std::string(cups.cupsServer()) : server;
    const int msec = std::max(1, static_cast<int>(seconds * 1000.0));
    http = cups.httpConnect2(host.c_str(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1, msec,
                             nullptr);
    if (http != nullptr) bound(seconds);
  }
  ~SpoolerConnection() { close(); }
  SpoolerConnection(const SpoolerConnection&) = delete;
  SpoolerConnection& operator=(const SpoolerConnection&) = delete;

  void bound(double seconds) { cups.httpSetTimeout(http, std::max(0.01, seconds), give_up, &timed_out); }
  void close() {
    if (http != nullptr) cups.httpClose(http);
    http = nullptr;
  }
};

std::string printer_uri(const SpoolerLibrary& cups, const std::string& name) {
  char uri[HTTP_MAX_URI];
  // The scheduler finds a class under /printers/ too.
  cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups.ippPort(),
                        "/printers/%s", name.c_str());
  return uri;
}

// Whether the destination exists, accepts jobs and is not stopped.
bool destination_takes_jobs(const SpoolerConnection& connection, const std::string& name) {
  const SpoolerLibrary& cups = connection.cups;
  ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                    printer_uri(cups, name).c_str());
  static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs"};
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  ipp_t* response = cups.cupsDoRequest(connection.http, request, "/");
  if (response == nullptr) return false;
  bool takes = cups.ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
  ipp_attribute_t* state = cups.ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* accepting = cups.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  takes = takes && state != nullptr && cups.ippGetInteger(state, 0) != IPP_PSTATE_STOPPED &&
          accepting != nullptr && cups.ippGetBoolean(accepting, 0) != 0;
  cups.ippDelete(response);
  return takes;
}

// The job's layout: the report's pages of 66 lines of 80 columns on a sheet of fixed size (the text
// filter's default margins would leave room for 60 lines only).
constexpr std::pair<const char*, const char*> page_layout[] = {
    {"media", "Letter"},  {"page-top", "0"}, {"page-bottom", "0"}, {"page-left", "18"},
    {"page-right", "18"}, {"cpi", "10"},     {"lpi", "6"},
};

// The readiness question itself; name receives the destination found. Its own waits are bounded by
// libcups' time-outs, which some answers (a request that waits for "100 Continue") exceed. The
// bound also covers loading the library at the first question.
SpoolerReadiness ask_scheduler(const std::string& library, const std::string& destination,
                               const std::string& server, std::string& name) {
  using Readiness = SpoolerReadiness;
  const double deadline = monotonic_seconds() + spooler_ready_seconds;
  const SpoolerLibrary* cups = spooler_functions(library);
  if (cups == nullptr) return Readiness::no_spooler;
  PipeSignalGuard guard;
  const double first = deadline - monotonic_seconds();
  if (first <= 0) return Readiness::not_ready;
  SpoolerConnection connection(*cups, server, first);
  if (connection.http == nullptr) return Readiness::no_spooler;
  name = destination;
  if (name.empty()) {
    cups_dest_t* dest = cups->cupsGetNamedDest(connection.http, nullptr, nullptr);
    if (dest == nullptr)
      return cups->cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND && !connection.timed_out
                 ? Readiness::no_default
                 : Readiness::not_ready;
    name = dest->name;
    cups->cupsFreeDests(1, dest);
  }
  const double left = deadline - monotonic_seconds();
  if (left <= 0) return Readiness::not_ready;
  connection.bound(left);
  return destination_takes_jobs(connection, name) ? Readiness::ready : Readiness::not_ready;
}

struct Found {
  SpoolerReadiness readiness;
  std::string name;
};

// Every signal blocked on the calling thread while it lives: a thread started meanwhile takes no
// signals, which stay with the program's own thread.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

// The question runs on a thread of its own, so that the bound holds whatever libcups waits for: a
// spooler that answers late is not ready, and its late answer is thrown away.
SpoolerReadiness ask_spooler(const SpoolerPlace& place, std::string& found_name) {
  std::optional<BoundedQuestion<Found>> question;
  try {
    const SignalsBlocked blocked;
    question.emplace([place] {
      Found found{SpoolerReadiness::not_ready, {}};
      found.readiness = ask_scheduler(place.library, place.destination, place.server, found.name);
      return found;
    });
  } catch (const std::system_error&) {
    return SpoolerReadiness::not_ready;
  }
  const std::optional<Found> found = question->wait(spooler_ready_seconds + 0.05);
  if (!found) return SpoolerReadiness::not_ready;
  found_name = found->name;
  return found->readiness;
}

namespace {

// A job of text on its own connection, whose every wait ends after spooler_job_seconds.
class CupsJob : public SpoolerJob {
 public:
  CupsJob(const SpoolerLibrary& cups, std::string server, std::string destination)
      : connection_(cups, server, spooler_job_seconds),
        server_(std::move(server)),
        destination_(std::move(destination)) {}
  // Closing the connection of an unfinished job stops its document; the spooler would hold the job
  // without it for a while, so it is canceled too, on a connection of its own (unless the spooler
  // has stopped answering: that would only wait once more).
  ~CupsJob() override {
    PipeSignalGuard guard;
    const bool answers = !connection_.timed_out;
    connection_.close();
    if (finished_ || id_ == 0 || !answers) return;
    SpoolerConnection cancel(connection_.cups, server_, spooler_job_seconds);
    if (cancel.http != nullptr) connection_.cups.cupsCancelJob2(cancel.http, destination_.c_str(), id_, 0);
  }
  CupsJob(const CupsJob&) = delete;
  CupsJob& operator=(const CupsJob&) = delete;

  int open(const std::string& title) {
    PipeSignalGuard guard;
    const SpoolerLibrary& cups = connection_.cups;
    if (connection_.http == nullptr) return err::device_unavailable;
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : page_layout) count = cups.cupsAddOption(name, value, count, &options);
    id_ = cups.cupsCreateJob(connection_.http, destination_.c_str(), title.c_str(), count, options);
    cups.cupsFreeOptions(count, options);
    if (id_ == 0) {
      const ipp_status_t status = cups.cupsLastError();
      return connection_.timed_out ? err::device_timeout
             : status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_NOT_FOUND
                 ? err::device_unavailable
                 : err::device_fault;
    }
    if (cups.cupsStartDocument(connection_.http, destination_.c_str(), id_, title.c_str(), CUPS_FORMAT_TEXT,
                               1) != HTTP_STATUS_CONTINUE)
      return connection_.timed_out ? err::device_timeout : err::device_fault;
    return 0;
  }

  int write(const std::string& text) override {
    PipeSignalGuard guard;
    if (connection_.cups.cupsWriteRequestData(connection_.http, text.data(), text.size()) !=
        HTTP_STATUS_CONTINUE)
      return connection_.timed_out ? err::device_timeout : err::device_unavailable;
    return 0;
  }

  int finish() override {
    PipeSignalGuard guard;
    const ipp_status_t status = connection_.cups.cupsFinishDocument(connection_.http, destination_.c_str());
    finished_ = true;  // handed over, or refused: nothing is left to cancel
    if (status <= IPP_STATUS_OK_CONFLICTING) return 0;
    return connection_.timed_out ? err::device_timeout : err::device_fault;
  }

  int number() const override { return id_; }

 private:
  SpoolerConnection connection_;
  std::string server_, destination_;
  int id_ = 0;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<SpoolerJob> open_spooler_job(const SpoolerPlace& place, const std::string& destination,
                                             const std::string& title, int& error) {
  // A ready destination means the library is loaded: this only looks it up.
  const SpoolerLibrary* cups = spooler_functions(place.library);
  if (cups == nullptr) {
    error = err::device_unavailable;
    return nullptr;
  }
  std::unique_ptr<CupsJob> job;
  {
    PipeSignalGuard guard;
    job = std::make_unique<CupsJob>(*cups, place.server, destination);
  }
  error = job->open(title);
  if (error != 0) return nullptr;
  return job;
}

}  // namespace console
