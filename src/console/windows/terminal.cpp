// The Windows console back end: the cells go out through the console's cell interface (the PC
// attribute byte is the console's own), keys come in as key events with their scan codes.
#include "console/screen/terminal.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "console/screen/key_decoder.h"
#include "console/screen/screen_text.h"
#include "console/system.h"
#include "console/text/cp437.h"
#include "console/windows/wide.h"

namespace console {

namespace {

// What the console had before the program took it, for every way out.
struct SavedConsole {
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE, screen = INVALID_HANDLE_VALUE;
  DWORD in_mode = 0, out_mode = 0;
  UINT output_code_page = 0;
  bool owned = false;
};
SavedConsole saved;

void restore_console() {
  if (!saved.owned) return;
  saved.owned = false;
  SetConsoleMode(saved.in, saved.in_mode);
  SetConsoleActiveScreenBuffer(saved.out);
  SetConsoleMode(saved.out, saved.out_mode);
  if (saved.output_code_page) SetConsoleOutputCP(saved.output_code_page);
}

void take_console() {
  if (saved.owned) return;
  // Ctrl+C is a key: without processed input the console delivers it as a key event.
  SetConsoleMode(saved.in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleActiveScreenBuffer(saved.screen);
  saved.owned = true;
}

// The console's close, log-off and shut-down events end the program: the console is given back first.
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT) return TRUE;  // a key, read as one
  restore_console();
  return FALSE;
}

const std::array<wchar_t, 256>& glyphs() {
  static const std::array<wchar_t, 256> table = [] {
    std::array<wchar_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const std::optional<std::wstring> w = windows::wide(cp437_utf8(static_cast<uint8_t>(c)));
      t[static_cast<std::size_t>(c)] = w && w->size() == 1 ? (*w)[0] : L' ';
    }
    t[0] = L' ';
    return t;
  }();
  return table;
}

// The PC code of a key event; nothing for a key that gives none (a modifier alone, a key let go).
std::optional<RawKey> key_of(const KEY_EVENT_RECORD& k) {
  if (!k.bKeyDown) return std::nullopt;
  const DWORD state = k.dwControlKeyState;
  const bool shift = state & SHIFT_PRESSED;
  const bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  // Right Alt with Ctrl is AltGr, which types characters.
  const bool alt = (state & LEFT_ALT_PRESSED) || ((state & RIGHT_ALT_PRESSED) && !ctrl);
  const uint8_t scan_code = static_cast<uint8_t>(k.wVirtualScanCode);
  PcKey nav = PcKey::none;
  int fn = 0;
  switch (k.wVirtualKeyCode) {
    case VK_UP:
      nav = PcKey::up;
      break;
    case VK_DOWN:
      nav = PcKey::down;
      break;
    case VK_LEFT:
      nav = PcKey::left;
      break;
    case VK_RIGHT:
      nav = PcKey::right;
      break;
    case VK_HOME:
      nav = PcKey::home;
      break;
    case VK_END:
      nav = PcKey::end;
      break;
    case VK_PRIOR:
      nav = PcKey::page_up;
      break;
    case VK_NEXT:
      nav = PcKey::page_down;
      break;
    case VK_INSERT:
      nav = PcKey::ins;
      break;
    case VK_DELETE:
      nav = PcKey::del;
      break;
    default:
      if (k.wVirtualKeyCode >= VK_F1 && k.wVirtualKeyCode <= VK_F12) {
        nav = PcKey::f1;
        fn = k.wVirtualKeyCode - VK_F1 + 1;
      }
  }
  // The keypad's digits with Num Lock on type digits: the console gives their character.
  if (nav != PcKey::none && !(k.uChar.UnicodeChar >= L'0' && k.uChar.UnicodeChar <= L'9' &&
                              !(state & ENHANCED_KEY) && nav != PcKey::f1))
    return pc_extended_key(nav, fn, shift, ctrl, alt);
  // The keys of the PC's control characters give them whatever character the console puts in the
  // event (a console on a terminal gives Enter as a line feed).
  if (!alt) {
    switch (k.wVirtualKeyCode) {
      case VK_RETURN:
        return RawKey{ctrl ? uint8_t{10} : key_code::enter, scan::enter};
      case VK_ESCAPE:
        return RawKey{key_code::escape, scan::escape};
      case VK_BACK:
        return RawKey{ctrl ? uint8_t{127} : key_code::backspace, scan::backspace};
      default:
        break;
    }
  }
  const wchar_t ch = k.uChar.UnicodeChar;
  if (alt && ch != 0) return RawKey{0, scan_code};
  if (k.wVirtualKeyCode == VK_TAB && shift) return RawKey{0, 15};
  if (ch == 0) return std::nullopt;
  const std::optional<uint8_t> code = cp437_from_unicode(static_cast<char32_t>(ch));
  if (!code) return std::nullopt;
  return RawKey{*code, scan_code};
}

class WindowsConsole final : public TerminalBackend {
 public:
  WindowsConsole() {
    if (saved.owned) throw TerminalError("the console is already in use");
    saved.in = GetStdHandle(STD_INPUT_HANDLE);
    saved.out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(saved.in, &saved.in_mode) || !GetConsoleMode(saved.out, &saved.out_mode))
      throw TerminalError("standard input and output must be a console");
    saved.screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (saved.screen == INVALID_HANDLE_VALUE) throw TerminalError("cannot make a console screen buffer");
    // The window and its buffer at 80 x 25 where the console lets them be set; a console that
    // cannot be resized (a terminal window) is checked instead.
    SMALL_RECT one{0, 0, 0, 0};
    SetConsoleWindowInfo(saved.screen, TRUE, &one);
    SetConsoleScreenBufferSize(saved.screen, COORD{screen_cols, screen_rows});
    SMALL_RECT full{0, 0, screen_cols - 1, screen_rows - 1};
    SetConsoleWindowInfo(saved.screen, TRUE, &full);
    SetConsoleMode(saved.screen, 0);  // no wrap at the end of a line, no processing of controls
    take_console();
    SetConsoleCtrlHandler(on_console_event, TRUE);
    std::atexit(restore_console);
    start_ = std::chrono::steady_clock::now();
  }

  ~WindowsConsole() override {
    restore_console();
    SetConsoleCtrlHandler(on_console_event, FALSE);
    if (saved.screen != INVALID_HANDLE_VALUE) CloseHandle(saved.screen);
    saved.screen = INVALID_HANDLE_VALUE;
  }

  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  void present(const Screen& screen) override {
    last_ = screen;
    have_screen_ = true;
    if (small_) return;
    // A screen the console cleared whole is cleared in the buffer first, with the console's own
    // fill, so that the window (or the terminal a pseudo console draws on) repaints every cell.
    if (screen.clears != clears_) {
      const DWORD count = screen_rows * screen_cols;
      DWORD done = 0;
      FillConsoleOutputCharacterW(saved.screen, L' ', count, COORD{0, 0}, &done);
      FillConsoleOutputAttribute(saved.screen, screen.clear_attr, count, COORD{0, 0}, &done);
      clears_ = screen.clears;
    }
    const std::array<wchar_t, 256>& g = glyphs();
    std::vector<CHAR_INFO> cells(screen.cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i].Char.UnicodeChar = g[screen.cells[i].ch];
      // The PC attribute byte is the console's: foreground in bits 0-3, background in 4-6, and bit 7
      // (blink on the PC) the bright background the console shows in its place.
      cells[i].Attributes = screen.cells[i].attr;
    }
    SMALL_RECT area{0, 0, screen_cols - 1, screen_rows - 1};
    WriteConsoleOutputW(saved.screen, cells.data(), COORD{screen_cols, screen_rows}, COORD{0, 0}, &area);
    CONSOLE_CURSOR_INFO cursor{};
    const int lines = std::clamp(screen.cursor_stop - screen.cursor_start + 1, 1, 8);
    cursor.dwSize = static_cast<DWORD>(std::clamp(lines * 100 / 8, 1, 100));
    cursor.bVisible = screen.cursor_visible && screen.cursor_start <= screen.cursor_stop;
    SetConsoleCursorInfo(saved.screen, &cursor);
    SetConsoleCursorPosition(saved.screen, COORD{static_cast<SHORT>(screen.cursor_col - 1),
                                                 static_cast<SHORT>(screen.cursor_row - 1)});
  }

  bool wait_input(std::deque<RawKey>& queue, double timeout_seconds) override {
    return pump(queue, timeout_seconds < 0 ? -1.0 : seconds() + timeout_seconds, true);
  }

  double seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  void idle(std::deque<RawKey>& queue, double secs) override { pump(queue, seconds() + secs, false); }

  std::tm local_time() override { return system::local_time_of(std::time(nullptr)); }

  uint8_t lock_flags() override {
    uint8_t flags = 0;
    if (GetKeyState(VK_NUMLOCK) & 1) flags |= 0x20;
    if (GetKeyState(VK_CAPITAL) & 1) flags |= 0x40;
    return flags;
  }

  void sound(std::deque<RawKey>& queue, int hz, double secs) override {
    const double until = seconds() + secs;
    if (hz >= 37 && hz <= 32767 && secs > 0) Beep(static_cast<DWORD>(hz), static_cast<DWORD>(secs * 1000));
    pump(queue, until, false);
  }

  void bell() override { MessageBeep(MB_OK); }

  // The launcher: the program runs on this console and this one ends with its exit code, as the
  // program it replaces would.
  int exec_program(const std::string& host_path) override {
    const std::optional<std::wstring> path = windows::wide_path(host_path);
    if (!path) return ENOENT;
    std::wstring command = L"\"" + *path + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    restore_console();
    if (!CreateProcessW(path->c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process)) {
      const int e = -windows::errno_of(GetLastError());
      take_console();
      repaint();
      return e;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    std::exit(static_cast<int>(code));
  }

  void finish(const Screen& screen, bool keep_screen) override {
    if (finished_) return;
    finished_ = true;
    restore_console();
    if (!keep_screen) return;
    const std::optional<std::wstring> out = windows::wide(screen_text(screen));
    DWORD written = 0;
    if (out && !out->empty())
      WriteConsoleW(saved.out, out->data(), static_cast<DWORD>(out->size()), &written, nullptr);
  }

 private:
  // Reads console events until `until` (seconds(); negative: no limit) or, with stop_at_key, until
  // the queue holds a key. Returns whether it does.
  bool pump(std::deque<RawKey>& queue, double until, bool stop_at_key) {
    for (;;) {
      read_events(queue);
      if (stop_at_key && !queue.empty()) return true;
      const double now = seconds();
      if (until >= 0 && now >= until) return !queue.empty();
      const DWORD wait = until < 0 ? INFINITE : static_cast<DWORD>(std::max(1.0, (until - now) * 1000.0));
      WaitForSingleObject(saved.in, wait);
    }
  }

  void read_events(std::deque<RawKey>& queue) {
    for (;;) {
      DWORD pending = 0;
      if (!GetNumberOfConsoleInputEvents(saved.in, &pending) || pending == 0) break;
      INPUT_RECORD events[32];
      DWORD got = 0;
      if (!ReadConsoleInputW(saved.in, events, 32, &got) || got == 0) break;
      for (DWORD i = 0; i < got; ++i) {
        if (events[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
          check_size();
        } else if (events[i].EventType == KEY_EVENT && !small_) {
          const std::optional<RawKey> key = key_of(events[i].Event.KeyEvent);
          for (WORD n = 0; key && n < std::max<WORD>(1, events[i].Event.KeyEvent.wRepeatCount); ++n)
            if (queue.size() < key_buffer_size) queue.push_back(*key);
        }
      }
    }
    if (!checked_) check_size();
  }

  // Shows a notice while the window is smaller than 80 x 25; the screen comes back when it is not.
  void check_size() {
    checked_ = true;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(saved.screen, &info)) return;
    const int cols = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const bool small = rows < screen_rows || cols < screen_cols;
    if (small) {
      std::vector<CHAR_INFO> blank(static_cast<std::size_t>(screen_rows * screen_cols));
      for (CHAR_INFO& c : blank) c = CHAR_INFO{{L' '}, 7};
      const std::vector<std::string> lines = small_terminal_notice(rows, cols);
      constexpr std::size_t width = screen_cols, height = screen_rows;
      for (std::size_t r = 0; r < lines.size() && r < height; ++r)
        for (std::size_t i = 0; i < lines[r].size() && i < width; ++i)
          blank[r * width + i].Char.UnicodeChar = static_cast<wchar_t>(lines[r][i]);
      SMALL_RECT area{0, 0, screen_cols - 1, screen_rows - 1};
      WriteConsoleOutputW(saved.screen, blank.data(), COORD{screen_cols, screen_rows}, COORD{0, 0}, &area);
    }
    const bool was_small = small_;
    small_ = small;
    if (was_small && !small) repaint();
  }

  void repaint() {
    if (have_screen_) present(last_);
  }

  std::chrono::steady_clock::time_point start_;
  Screen last_;
  unsigned clears_ = 0;  // the screen's count of whole-screen clears when it was last shown
  bool have_screen_ = false;
  bool small_ = false;
  bool checked_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<TerminalBackend> open_terminal() {
  return std::make_unique<WindowsConsole>();
}

}  // namespace console
