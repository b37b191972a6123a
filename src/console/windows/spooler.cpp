// The printer as the Windows spooler: the default printer or a named one, each report one job of
// the report's page text (UTF-8, 80 columns by 66 lines) sent as it is.
#include "console/spooler.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

#include "console/cp437.h"
#include "console/error.h"
#include "console/windows/wide.h"

namespace console {

struct SpoolerConnection {
  HANDLE printer = nullptr;
  bool document = false, page = false;
  ~SpoolerConnection() {
    // A job given up part-way is deleted by ending it unfinished and closing the printer.
    if (page) EndPagePrinter(printer);
    if (document) EndDocPrinter(printer);
    if (printer) ClosePrinter(printer);
  }
};

namespace {

std::string utf8_of(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) out += cp437_utf8(static_cast<uint8_t>(c));
  return out;
}

// The default printer's name; nothing when there is none.
std::optional<std::wstring> default_printer(bool& spooler_there) {
  spooler_there = true;
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  const DWORD e = GetLastError();
  if (size == 0) {
    spooler_there = e != RPC_S_SERVER_UNAVAILABLE && e != ERROR_INVALID_FUNCTION;
    return std::nullopt;
  }
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return std::nullopt;
  name.resize(wcslen(name.c_str()));
  return name;
}

}  // namespace

// The Windows spooler is part of the system, linked as it is: there is no client library to load.
SpoolerPrinter::SpoolerPrinter(std::string destination, std::string server, std::string library)
    : destination_(std::move(destination)), server_(std::move(server)), library_(std::move(library)) {}

SpoolerPrinter::~SpoolerPrinter() = default;

SpoolerPrinter::Readiness SpoolerPrinter::check() {
  std::wstring name;
  if (destination_.empty()) {
    bool spooler_there = true;
    const std::optional<std::wstring> found = default_printer(spooler_there);
    if (!found) return spooler_there ? Readiness::no_default : Readiness::no_spooler;
    name = *found;
  } else {
    const std::optional<std::wstring> given = windows::wide(destination_);
    if (!given) return Readiness::not_ready;
    name = *given;
  }
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) {
    return GetLastError() == RPC_S_SERVER_UNAVAILABLE ? Readiness::no_spooler : Readiness::not_ready;
  }
  DWORD size = 0;
  GetPrinterW(printer, 2, nullptr, 0, &size);
  std::vector<BYTE> info(size ? size : 1);
  bool usable = size > 0 && GetPrinterW(printer, 2, info.data(), size, &size);
  if (usable) {
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    const DWORD stopped = PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR | PRINTER_STATUS_PENDING_DELETION |
                          PRINTER_STATUS_OFFLINE | PRINTER_STATUS_NOT_AVAILABLE;
    usable = !(p->Status & stopped) && !(p->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE);
  }
  ClosePrinter(printer);
  if (!usable) return Readiness::not_ready;
  job_destination_ = windows::narrow(name);
  return Readiness::ready;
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
  if (!connection_) open_job();
  write(text);
}

void SpoolerPrinter::end_document() {
  pages_.finish();
  const bool had_failed = failed_;
  failed_ = false;
  if (had_failed || !connection_) return;
  SpoolerConnection& c = *connection_;
  const bool ok = EndPagePrinter(c.printer) && (c.page = false, EndDocPrinter(c.printer));
  c.document = false;
  const int job = job_;
  drop_job();
  if (!ok) report_error(err::device_fault);
  last_job_ = job;
}

void SpoolerPrinter::open_job() {
  if (job_destination_.empty() && check() != Readiness::ready) fail(err::device_unavailable);
  connection_ = std::make_unique<SpoolerConnection>();
  std::optional<std::wstring> name = windows::wide(job_destination_);
  if (!name || !OpenPrinterW(name->data(), &connection_->printer, nullptr)) {
    connection_->printer = nullptr;
    fail(err::device_unavailable);
  }
  std::wstring title = windows::wide(title_.empty() ? std::string("velair-aircraft") : title_).value_or(L"");
  std::wstring type = L"RAW";
  DOC_INFO_1W doc{title.data(), nullptr, type.data()};
  job_ = static_cast<int>(StartDocPrinterW(connection_->printer, 1, reinterpret_cast<BYTE*>(&doc)));
  if (job_ == 0) fail(err::device_fault);
  connection_->document = true;
  if (!StartPagePrinter(connection_->printer)) fail(err::device_fault);
  connection_->page = true;
}

void SpoolerPrinter::write(const std::string& text) {
  DWORD written = 0;
  if (!WritePrinter(connection_->printer, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()),
                    &written) ||
      written != text.size())
    fail(err::device_unavailable);
}

void SpoolerPrinter::fail(int error_number) {
  drop_job();
  failed_ = true;
  report_error(error_number);
}

void SpoolerPrinter::drop_job() {
  connection_.reset();
  job_ = 0;
}

}  // namespace console
