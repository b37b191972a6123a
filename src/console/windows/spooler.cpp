// The spooler's half on Windows: the readiness question to winspool.drv, and each job a document
// drawn through a printer device context (StartDoc, a page at a time, EndDoc), so that the printer's
// own driver makes its page language (PCL, PostScript, a raster, XPS, PDF) and every printer prints
// it. A sheet of the page text is one printed page: its 80 columns and 66 lines on one grid chosen
// from the printable area (page_grid), in one fixed-pitch font that has every glyph of code page
// 437 (Consolas, else Courier New, else the font the system's font mapper gives for fixed pitch),
// of the size whose characters are one column wide, so that rules and box-drawing lines join as on
// the screen.
//
// winspool.drv and gdi32.dll are loaded at the first readiness check, on the check's own thread:
// winspool's start-up may itself ask the print system (wine's asks CUPS for its printers), and runs
// that never print skip both. Every call to them runs on a thread of its own too, the check's
// within spooler_ready_seconds and each step of a job (its start, a page, its end) within
// spooler_job_seconds: a spooler or a driver that stops answering costs the program the bound,
// never more. The one step without a bound is the start of a document on a printer that asks for a
// file name (its port is FILE: or PORTPROMPT:, as "Microsoft Print to PDF"'s is) when no output
// file is given: the system shows its save dialog, and the wait is the user's.
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "console/error.h"
#include "console/printer/bounded_question.h"
#include "console/printer/library_table.h"
#include "console/printer/page_text.h"
#include "console/printer/spooler_job.h"
#include "console/text/cp437.h"
#include "console/windows/wide.h"

namespace console {

// The functions that the printer calls, each under its own name, with the type its header declares:
// winspool's and gdi32's.
// clang-format off
#define VELAIR_SPOOLER_FUNCTIONS(F)                                                                \
  F(ClosePrinter) F(GetDefaultPrinterW) F(GetPrinterW) F(OpenPrinterW)
#define VELAIR_DRAWING_FUNCTIONS(F)                                                                \
  F(AbortDoc) F(CreateDCW) F(CreateFontIndirectW) F(DeleteDC) F(DeleteObject) F(EndDoc) F(EndPage) \
  F(ExtTextOutW) F(GetDeviceCaps) F(GetGlyphIndicesW) F(GetTextFaceW) F(GetTextMetricsW)           \
  F(SelectObject) F(SetBkMode) F(SetTextAlign) F(StartDocW) F(StartPage)
// clang-format on

struct SpoolerLibrary {
#define VELAIR_SPOOLER_POINTER(name) decltype(&::name) name = nullptr;
  VELAIR_SPOOLER_FUNCTIONS(VELAIR_SPOOLER_POINTER)
  VELAIR_DRAWING_FUNCTIONS(VELAIR_SPOOLER_POINTER)
#undef VELAIR_SPOOLER_POINTER
};

namespace {

// The program's first readiness check also loads winspool.drv, whose start-up may ask the print
// system for its printers (wine's asks CUPS, which a busy machine makes take a few tenths of a
// second): that one check may take this much longer than spooler_ready_seconds, once.
constexpr double library_load_seconds = 2.0;
std::atomic<bool> first_check_done{false};

constexpr const wchar_t* drawing_library = L"gdi32.dll";

// The function of that name in the module, as the pointer's type.
template <typename Pointer>
bool find_function(HMODULE module, const char* name, Pointer& pointer) {
  pointer = reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  return pointer != nullptr;
}

// Loads the spooler's library of that file and the drawing library from the system folder and finds
// all their functions, or gives null. They stay loaded for the rest of the program.
std::unique_ptr<SpoolerLibrary> load_spooler_library(const std::string& file) {
  const std::optional<std::wstring> name = windows::wide(file);
  if (!name) return nullptr;
  HMODULE spooler = LoadLibraryExW(name->c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (spooler == nullptr) return nullptr;
  HMODULE drawing = LoadLibraryExW(drawing_library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  auto library = std::make_unique<SpoolerLibrary>();
  bool complete = drawing != nullptr;
#define VELAIR_SPOOLER_FIND(name) complete = complete && find_function(spooler, #name, library->name);
  VELAIR_SPOOLER_FUNCTIONS(VELAIR_SPOOLER_FIND)
#undef VELAIR_SPOOLER_FIND
#define VELAIR_DRAWING_FIND(name) complete = complete && find_function(drawing, #name, library->name);
  VELAIR_DRAWING_FUNCTIONS(VELAIR_DRAWING_FIND)
#undef VELAIR_DRAWING_FIND
  if (complete) return library;
  FreeLibrary(spooler);
  if (drawing != nullptr) FreeLibrary(drawing);
  return nullptr;
}

const SpoolerLibrary* spooler_functions(const std::string& file) {
  return library_table<SpoolerLibrary>(file, load_spooler_library);
}

struct Found {
  SpoolerReadiness readiness;
  std::string name;  // the printer's, when ready
};

// The default printer's name, or why there is none.
std::optional<std::wstring> default_printer(const SpoolerLibrary& winspool, SpoolerReadiness& why) {
  using Readiness = SpoolerReadiness;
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

// What the spooler tells of an open printer, or nothing.
struct PrinterState {
  bool takes_jobs = false;     // there and neither paused, in error, offline nor used offline
  bool asks_for_file = false;  // its port is one that asks the user for a file name
};

std::optional<PrinterState> printer_state(const SpoolerLibrary& winspool, HANDLE printer) {
  DWORD size = 0;
  winspool.GetPrinterW(printer, 2, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> info(size);
  if (!winspool.GetPrinterW(printer, 2, info.data(), size, &size)) return std::nullopt;
  const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  const DWORD stopped = PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR | PRINTER_STATUS_PENDING_DELETION |
                        PRINTER_STATUS_OFFLINE | PRINTER_STATUS_NOT_AVAILABLE;
  PrinterState state;
  state.takes_jobs = (p->Status & stopped) == 0 && (p->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) == 0;
  const wchar_t* port = p->pPortName != nullptr ? p->pPortName : L"";
  state.asks_for_file = lstrcmpiW(port, L"FILE:") == 0 || lstrcmpiW(port, L"PORTPROMPT:") == 0;
  return state;
}

// The readiness question itself, on the check's thread (loading the libraries at the first one).
Found ask_printer(const std::string& library, const std::string& destination) {
  using Readiness = SpoolerReadiness;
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
  const std::optional<PrinterState> state = printer_state(*winspool, printer);
  winspool->ClosePrinter(printer);
  if (!state || !state->takes_jobs) return {Readiness::not_ready, {}};
  return {Readiness::ready, windows::narrow(name)};
}

// Every code page 437 glyph, as the font must have them.
const std::wstring& code_page_glyphs() {
  static const std::wstring glyphs = [] {
    std::wstring all;
    for (int code = 1; code < 256; ++code)
      all += windows::wide(cp437_utf8(static_cast<uint8_t>(code))).value_or(L"");
    return all;
  }();
  return glyphs;
}

// A document on one printer device context, used by one thread at a time: the job's, or the one of
// a step that ran past its bound, which then owns it until it returns.
struct PrintDocument {
  const SpoolerLibrary& gdi;
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ font_before = nullptr;
  PageGrid grid;
  bool asks_for_file = false;
  bool started = false;  // StartDoc done, EndDoc not
  int id = 0;

  explicit PrintDocument(const SpoolerLibrary& library) : gdi(library) {}
  ~PrintDocument() { close(); }
  PrintDocument(const PrintDocument&) = delete;
  PrintDocument& operator=(const PrintDocument&) = delete;

  // A document not ended is aborted: nothing of it is printed.
  void close() {
    if (started) gdi.AbortDoc(dc);
    started = false;
    if (dc != nullptr) {
      if (font_before != nullptr) gdi.SelectObject(dc, font_before);
      gdi.DeleteDC(dc);
    }
    if (font != nullptr) gdi.DeleteObject(font);
    dc = nullptr;
    font = nullptr;
    font_before = nullptr;
  }

  // A font of that face (empty: the font mapper's choice for fixed pitch) with em the character
  // height and width the average width (0: the face's own), in device units.
  HFONT make_font(const wchar_t* face, int em, int width) const {
    LOGFONTW asked{};
    asked.lfHeight = -em;
    asked.lfWidth = width;
    asked.lfWeight = FW_NORMAL;
    asked.lfCharSet = DEFAULT_CHARSET;
    asked.lfOutPrecision = OUT_TT_PRECIS;
    asked.lfQuality = PROOF_QUALITY;
    asked.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wcsncpy(asked.lfFaceName, face, LF_FACESIZE - 1);
    return gdi.CreateFontIndirectW(&asked);
  }

  // Whether the font selected is of that face and has every glyph of code page 437.
  bool has_face_and_glyphs(const wchar_t* face) const {
    wchar_t got[LF_FACESIZE] = {};
    gdi.GetTextFaceW(dc, LF_FACESIZE, got);
    if (lstrcmpiW(got, face) != 0) return false;
    const std::wstring& glyphs = code_page_glyphs();
    std::vector<WORD> indices(glyphs.size());
    if (gdi.GetGlyphIndicesW(dc, glyphs.c_str(), static_cast<int>(glyphs.size()), indices.data(),
                             GGI_MARK_NONEXISTING_GLYPHS) != glyphs.size())
      return false;
    for (const WORD index : indices)
      if (index == 0xffff) return false;
    return true;
  }

  // Selects the font of that face for the grid: as large as makes its characters one column wide,
  // so that rules and box-drawing lines join from column to column (but never more than a quarter
  // taller than a line), and made exactly one column wide. A named face must be that face (not the
  // font mapper's stand-in) and have every glyph of code page 437.
  bool take_font(const wchar_t* face) {
    constexpr int sample_em = 1000;
    HFONT sample = make_font(face, sample_em, 0);
    if (sample == nullptr) return false;
    const HGDIOBJ before = gdi.SelectObject(dc, sample);
    TEXTMETRICW metrics{};
    const bool fits = (face[0] == L'\0' || has_face_and_glyphs(face)) && gdi.GetTextMetricsW(dc, &metrics) &&
                      metrics.tmAveCharWidth > 0;
    gdi.SelectObject(dc, before);
    gdi.DeleteObject(sample);
    if (!fits) return false;
    const int em =
        std::min(grid.column * sample_em / static_cast<int>(metrics.tmAveCharWidth), grid.line * 5 / 4);
    font = make_font(face, std::max(em, 1), grid.column);
    if (font == nullptr) return false;
    font_before = gdi.SelectObject(dc, font);
    return true;
  }

  // The device context of the printer, the grid of its printable area and the font.
  int prepare(const SpoolerLibrary& winspool, std::wstring name) {
    HANDLE printer = nullptr;
    if (!winspool.OpenPrinterW(name.data(), &printer, nullptr)) return err::device_unavailable;
    const std::optional<PrinterState> state = printer_state(winspool, printer);
    winspool.ClosePrinter(printer);
    if (!state) return err::device_unavailable;
    asks_for_file = state->asks_for_file;
    dc = gdi.CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr);
    if (dc == nullptr) return err::device_unavailable;
    const std::optional<PageGrid> found =
        page_grid(gdi.GetDeviceCaps(dc, HORZRES), gdi.GetDeviceCaps(dc, VERTRES),
                  gdi.GetDeviceCaps(dc, LOGPIXELSX), gdi.GetDeviceCaps(dc, LOGPIXELSY));
    if (!found) return err::device_fault;
    grid = *found;
    if (!take_font(L"Consolas") && !take_font(L"Courier New") && !take_font(L"")) return err::device_fault;
    // Lines whose cells overlap must not blank each other out.
    gdi.SetBkMode(dc, TRANSPARENT);
    gdi.SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    return 0;
  }

  int start(std::wstring title, const std::optional<std::wstring>& output) {
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = title.c_str();
    if (output) info.lpszOutput = output->c_str();
    id = gdi.StartDocW(dc, &info);
    if (id <= 0) return GetLastError() == ERROR_CANCELLED ? err::device_unavailable : err::device_fault;
    started = true;
    return 0;
  }

  // One sheet of page text, its lines one under the other on the grid.
  int draw_page(std::string_view sheet) {
    if (gdi.StartPage(dc) <= 0) return err::device_fault;
    std::vector<INT> advances;
    int line = 0;
    for (std::size_t at = 0; at <= sheet.size(); ++line) {
      const std::size_t end = std::min(sheet.find('\n', at), sheet.size());
      const std::wstring text = windows::wide(sheet.substr(at, end - at)).value_or(L"");
      at = end + 1;
      if (text.empty()) continue;
      advances.assign(text.size(), grid.column);
      if (!gdi.ExtTextOutW(dc, grid.left, grid.top + line * grid.line, 0, nullptr, text.c_str(),
                           static_cast<UINT>(text.size()), advances.data()))
        return err::device_fault;
    }
    return gdi.EndPage(dc) > 0 ? 0 : err::device_fault;
  }

  int end() {
    if (gdi.EndDoc(dc) <= 0) return err::device_fault;
    started = false;
    return 0;
  }
};

// Runs step on the document on a thread of its own: the error number it gives (0: done), or the
// time-out's when it does not return within spooler_job_seconds (none when bounded is false). A step
// that ran past its bound keeps the document; stuck tells that it does.
template <typename Step>
int run_step(const std::shared_ptr<PrintDocument>& document, bool& stuck, Step step, bool bounded = true) {
  try {
    BoundedQuestion<int> question([document, step = std::move(step)]() mutable { return step(*document); });
    if (!bounded) return question.wait();
    if (const std::optional<int> error = question.wait(spooler_job_seconds)) return *error;
  } catch (const std::system_error&) {
    return err::device_unavailable;
  }
  stuck = true;
  return err::device_timeout;
}

// A job: the page text is drawn a sheet at a time, as soon as the form feed after it has come; the
// last sheet when the job is finished.
class DrawnJob : public SpoolerJob {
 public:
  explicit DrawnJob(const SpoolerLibrary& library) : document_(std::make_shared<PrintDocument>(library)) {}
  // The document is closed (an unfinished one aborted) on a thread of its own as well, unless a
  // step that ran past its bound still holds it: that one closes it when it returns.
  ~DrawnJob() override {
    if (!stuck_)
      run_step(document_, stuck_, [](PrintDocument& d) {
        d.close();
        return 0;
      });
  }
  DrawnJob(const DrawnJob&) = delete;
  DrawnJob& operator=(const DrawnJob&) = delete;

  int open(const SpoolerLibrary& winspool, std::wstring name, std::wstring title,
           std::optional<std::wstring> output) {
    int error = run_step(document_, stuck_, [&winspool, name = std::move(name)](PrintDocument& d) mutable {
      return d.prepare(winspool, std::move(name));
    });
    if (error != 0) return error;
    // A printer that asks for a file name shows its dialog now: the wait is the user's.
    const bool dialog = document_->asks_for_file && !output;
    error = run_step(
        document_, stuck_,
        [title = std::move(title), output = std::move(output)](PrintDocument& d) mutable {
          return d.start(std::move(title), output);
        },
        !dialog);
    if (error == 0) id_ = document_->id;
    return error;
  }

  int write(const std::string& text) override {
    pending_ += text;
    for (std::size_t feed = pending_.find('\f'); feed != std::string::npos; feed = pending_.find('\f')) {
      if (const int error = draw(pending_.substr(0, feed)); error != 0) return error;
      pending_.erase(0, feed + 1);
    }
    return 0;
  }

  int finish() override {
    if (const int error = draw(std::exchange(pending_, {})); error != 0) return error;
    return run_step(document_, stuck_, [](PrintDocument& d) { return d.end(); });
  }

  int number() const override { return id_; }

 private:
  int draw(std::string sheet) {
    return run_step(document_, stuck_,
                    [sheet = std::move(sheet)](PrintDocument& d) { return d.draw_page(sheet); });
  }

  std::shared_ptr<PrintDocument> document_;
  std::string pending_;  // the page text of the sheet not yet drawn
  bool stuck_ = false;   // a step ran past its bound and still holds the document
  int id_ = 0;
};

// The path made absolute against the working directory, or nothing.
std::optional<std::wstring> full_path(const std::string& path) {
  const std::optional<std::wstring> given = windows::wide_path(path);
  if (!given) return std::nullopt;
  const DWORD size = GetFullPathNameW(given->c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(given->c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return std::nullopt;
  full.resize(length);
  return full;
}

}  // namespace

SpoolerReadiness ask_spooler(const SpoolerPlace& place, std::string& found_name) {
  try {
    BoundedQuestion<Found> question([library = place.library, destination = place.destination] {
      return ask_printer(library, destination);
    });
    const double load = first_check_done.exchange(true) ? 0.0 : library_load_seconds;
    const std::optional<Found> found = question.wait(spooler_ready_seconds + 0.05 + load);
    if (!found) return SpoolerReadiness::not_ready;
    found_name = found->name;
    return found->readiness;
  } catch (const std::system_error&) {
    return SpoolerReadiness::not_ready;
  }
}

std::unique_ptr<SpoolerJob> open_spooler_job(const SpoolerPlace& place, const std::string& destination,
                                             const std::string& title, int& error) {
  // A ready printer means the libraries are loaded: this only looks them up.
  const SpoolerLibrary* library = spooler_functions(place.library);
  const std::optional<std::wstring> name = windows::wide(destination);
  // The spooler writes the file in a process of its own: the path is made whole here.
  std::optional<std::wstring> output;
  if (!place.output.empty()) output = full_path(place.output);
  if (library == nullptr || !name || (!place.output.empty() && !output)) {
    error = err::device_unavailable;
    return nullptr;
  }
  auto job = std::make_unique<DrawnJob>(*library);
  error = job->open(*library, *name, windows::wide(title).value_or(L"velair-aircraft"), std::move(output));
  if (error != 0) return nullptr;
  return job;
}

}  // namespace console
