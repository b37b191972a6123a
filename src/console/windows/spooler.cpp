// The printer as the Windows spooler: the default printer or a named one, each report one RAW job
// of the report's page text (UTF-8, 80 columns by 66 lines).
//
// winspool.drv is loaded at the first readiness check, on the check's own thread: its start-up may
// itself ask the print system (wine's asks CUPS for its printers), and runs that never print skip
// it. Every winspool call runs on a thread of its own too, the check's within spooler_ready_seconds
// and each step of a job within spooler_job_seconds: a spooler that stops answering costs the
// program the bound, never more.
#include "console/printer/spooler.h"

#include <windows.h>
#include <winspool.h>

#include <atomic>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "console/error.h"
#include "console/printer/bounded_question.h"
#include "console/printer/library_table.h"
#include "console/windows/wide.h"

namespace console {

// winspool's functions that the printer calls, each under its own name, with the type its header
// declares.
// clang-format off
#define VELAIR_SPOOLER_FUNCTIONS(F)                                                                \
  F(AbortPrinter) F(ClosePrinter) F(EndDocPrinter) F(EndPagePrinter) F(GetDefaultPrinterW)         \
  F(GetPrinterW) F(OpenPrinterW) F(StartDocPrinterW) F(StartPagePrinter) F(WritePrinter)
// clang-format on

struct SpoolerLibrary {
#define VELAIR_SPOOLER_POINTER(name) decltype(&::name) name = nullptr;
  VELAIR_SPOOLER_FUNCTIONS(VELAIR_SPOOLER_POINTER)
#undef VELAIR_SPOOLER_POINTER
};

namespace {

// The program's first readiness check also loads winspool.drv, whose start-up may ask the print
// system for its printers (wine's asks CUPS, which a busy machine makes take a few tenths of a
// second): that one check may take this much longer than spooler_ready_seconds, once.
constexpr double library_load_seconds = 2.0;
std::atomic<bool> first_check_done{false};

// Text is handed to WritePrinter in pieces of about this size (a few pages), not an item at a time:
// each call costs a thread.
constexpr std::size_t write_piece = 16 * 1024;

// Loads the library of that file from the system folder and finds all its functions, or gives
// null. The library stays loaded for the rest of the program.
std::unique_ptr<SpoolerLibrary> load_spooler_library(const std::string& file) {
  const std::optional<std::wstring> name = windows::wide(file);
  if (!name) return nullptr;
  HMODULE module = LoadLibraryExW(name->c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  auto library = std::make_unique<SpoolerLibrary>();
  bool complete = true;
#define VELAIR_SPOOLER_FIND(name)                                   \
  library->name = reinterpret_cast<decltype(library->name)>(        \
      reinterpret_cast<void (*)()>(GetProcAddress(module, #name))); \
  complete = complete && library->name != nullptr;
  VELAIR_SPOOLER_FUNCTIONS(VELAIR_SPOOLER_FIND)
#undef VELAIR_SPOOLER_FIND
  if (complete) return library;
  FreeLibrary(module);
  return nullptr;
}

const SpoolerLibrary* spooler_functions(const std::string& file) {
  return library_table<SpoolerLibrary>(file, load_spooler_library);
}

struct Found {
  SpoolerPrinter::Readiness readiness;
  std::string name;  // the printer's, when ready
};

// The default printer's name, or why there is none.
std::optional<std::wstring> default_printer(const SpoolerLibrary& winspool, SpoolerPrinter::Readiness& why) {
  using Readiness = SpoolerPrinter::Readiness;
  DWORD size = 0;
  if (!winspool.GetDefaultPrinterW(nullptr, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    const DWORD e = GetLastError();
    why = e == RPC_S_SERVER_UNAVAILABLE || e == ERROR_INVALID_FUNCTION ? Readiness::no_spooler
                                                                       : Readiness::no_default;
    return std::nullopt;
  }
  std::wstring name(size, L'\0');
  if (size == 0 || !winspool.GetDefaultPrinterW(name.data(), &size)) {
    why = Readiness::not_ready;  // changed between the two calls
    return std::nullopt;
  }
  name.resize(std::wcslen(name.c_str()));
  return name;
}

// Whether the printer is there and neither paused, in error, offline nor used offline.
bool printer_takes_jobs(const SpoolerLibrary& winspool, HANDLE printer) {
  DWORD size = 0;
  winspool.GetPrinterW(printer, 2, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<BYTE> info(size);
  if (!winspool.GetPrinterW(printer, 2, info.data(), size, &size)) return false;
  const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  const DWORD stopped = PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR | PRINTER_STATUS_PENDING_DELETION |
                        PRINTER_STATUS_OFFLINE | PRINTER_STATUS_NOT_AVAILABLE;
  return (p->Status & stopped) == 0 && (p->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) == 0;
}

// The readiness question itself, on the check's thread (loading the library at the first one).
Found ask_spooler(const std::string& library, const std::string& destination) {
  using Readiness = SpoolerPrinter::Readiness;
  const SpoolerLibrary* winspool = spooler_functions(library);
  if (winspool == nullptr) return {Readiness::no_spooler, {}};
  std::wstring name;
  if (destination.empty()) {
    Readiness why = Readiness::not_ready;
    std::optional<std::wstring> found = default_printer(*winspool, why);
    if (!found) return {why, {}};
    name = std::move(*found);
  } else {
    std::optional<std::wstring> given = windows::wide(destination);
    if (!given) return {Readiness::not_ready, {}};
    name = std::move(*given);
  }
  HANDLE printer = nullptr;
  if (!winspool->OpenPrinterW(name.data(), &printer, nullptr))
    return {GetLastError() == RPC_S_SERVER_UNAVAILABLE ? Readiness::no_spooler : Readiness::not_ready, {}};
  const bool takes = printer_takes_jobs(*winspool, printer);
  winspool->ClosePrinter(printer);
  if (!takes) return {Readiness::not_ready, {}};
  return {Readiness::ready, windows::narrow(name)};
}

// A job's printer handle, used by one thread at a time: the printer's, or the one of a step that
// ran past its bound, which then owns it until it returns.
struct WindowsJob {
  const SpoolerLibrary& winspool;
  HANDLE printer = nullptr;
  DWORD id = 0;
  bool document = false;  // started and not ended
  bool page = false;

  explicit WindowsJob(const SpoolerLibrary& library) : winspool(library) {}
  ~WindowsJob() { close(); }
  WindowsJob(const WindowsJob&) = delete;
  WindowsJob& operator=(const WindowsJob&) = delete;

  // A job not ended is deleted, not printed.
  void close() {
    if (document) winspool.AbortPrinter(printer);
    document = page = false;
    if (printer != nullptr) winspool.ClosePrinter(printer);
    printer = nullptr;
  }
};

}  // namespace

struct SpoolerConnection {
  std::shared_ptr<WindowsJob> job;
  std::string pending;  // text not yet handed to WritePrinter
  bool stuck = false;   // a step ran past its bound and still holds the job

  // Runs step on the job on a thread of its own: the error number it gives (0: done), or the
  // time-out's when it does not return within spooler_job_seconds.
  template <typename Step>
  int run(Step step) {
    try {
      BoundedQuestion<int> question([job = job, step = std::move(step)]() mutable { return step(*job); });
      const std::optional<int> error = question.wait(spooler_job_seconds);
      if (error) return *error;
    } catch (const std::system_error&) {
      return err::device_unavailable;
    }
    stuck = true;
    return err::device_timeout;
  }

  int write_pending() {
    if (pending.empty()) return 0;
    return run([bytes = std::exchange(pending, {})](WindowsJob& j) mutable {
      const auto size = static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      return j.winspool.WritePrinter(j.printer, bytes.data(), size, &written) && written == size
                 ? 0
                 : err::device_unavailable;
    });
  }
};

SpoolerPrinter::SpoolerPrinter(std::string destination, std::string server, std::string library)
    : destination_(std::move(destination)), server_(std::move(server)), library_(std::move(library)) {}

SpoolerPrinter::~SpoolerPrinter() {
  drop_job();
}

SpoolerPrinter::Readiness SpoolerPrinter::check() {
  try {
    BoundedQuestion<Found> question(
        [library = library_, destination = destination_] { return ask_spooler(library, destination); });
    const double load = first_check_done.exchange(true) ? 0.0 : library_load_seconds;
    const std::optional<Found> found = question.wait(spooler_ready_seconds + 0.05 + load);
    if (!found) return Readiness::not_ready;
    if (found->readiness == Readiness::ready) job_destination_ = found->name;
    return found->readiness;
  } catch (const std::system_error&) {
    return Readiness::not_ready;
  }
}

void SpoolerPrinter::send(std::string_view bytes) {
  if (failed_) report_error(err::device_unavailable);
  const std::string text = pages_.add(bytes);
  if (text.empty()) return;
  if (!connection_) open_job();
  write(text);
}

void SpoolerPrinter::end_document() {
  pages_.finish();
  const bool had_failed = failed_;
  failed_ = false;
  if (had_failed || !connection_) return;
  int error = connection_->write_pending();
  if (error == 0) {
    error = connection_->run([](WindowsJob& j) {
      if (!j.winspool.EndPagePrinter(j.printer)) return err::device_fault;
      j.page = false;
      if (!j.winspool.EndDocPrinter(j.printer)) return err::device_fault;
      j.document = false;
      return 0;
    });
  }
  const int job = job_;
  drop_job();
  if (error != 0) report_error(error);
  last_job_ = job;
}

void SpoolerPrinter::open_job() {
  if (job_destination_.empty() && check() != Readiness::ready) fail(err::device_unavailable);
  // A ready printer means the library is loaded: this only looks it up.
  const SpoolerLibrary* winspool = spooler_functions(library_);
  const std::optional<std::wstring> name = windows::wide(job_destination_);
  if (winspool == nullptr || !name) fail(err::device_unavailable);
  connection_ = std::make_unique<SpoolerConnection>();
  connection_->job = std::make_shared<WindowsJob>(*winspool);
  const std::wstring title =
      windows::wide(title_.empty() ? std::string("velair-aircraft") : title_).value_or(L"");
  const int error = connection_->run([name = *name, title = title](WindowsJob& j) mutable {
    if (!j.winspool.OpenPrinterW(name.data(), &j.printer, nullptr)) {
      j.printer = nullptr;
      return err::device_unavailable;
    }
    std::wstring type = L"RAW";
    DOC_INFO_1W doc{title.data(), nullptr, type.data()};
    j.id = j.winspool.StartDocPrinterW(j.printer, 1, reinterpret_cast<BYTE*>(&doc));
    if (j.id == 0) return err::device_fault;
    j.document = true;
    if (!j.winspool.StartPagePrinter(j.printer)) return err::device_fault;
    j.page = true;
    return 0;
  });
  if (error != 0) fail(error);
  job_ = static_cast<int>(connection_->job->id);
}

void SpoolerPrinter::write(const std::string& text) {
  connection_->pending += text;
  if (connection_->pending.size() < write_piece) return;
  if (const int error = connection_->write_pending(); error != 0) fail(error);
}

void SpoolerPrinter::fail(int error_number) {
  drop_job();
  failed_ = true;
  report_error(error_number);
}

// The job's handle is closed (an unfinished job deleted) on a thread of its own as well, unless a
// step that ran past its bound still holds it: that one closes it when it returns.
void SpoolerPrinter::drop_job() {
  if (connection_ && !connection_->stuck)
    connection_->run([](WindowsJob& j) {
      j.close();
      return 0;
    });
  connection_.reset();
  job_ = 0;
}

}  // namespace console
