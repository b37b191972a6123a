#include "console/windows/console_text.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <optional>

namespace console::windows {

namespace {

// Past this many bytes held, the text goes on before a flush asks for it.
constexpr std::size_t most_held = 16 * 1024;
// WriteConsoleW takes this many characters at most in one call on older systems.
constexpr std::size_t console_piece = 8 * 1024;

// How many bytes at the end of text begin a character whose other bytes are still to come.
std::size_t unfinished_tail(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto b = static_cast<unsigned char>(text[text.size() - back]);
    if ((b & 0xc0) == 0x80) continue;  // a continuation byte: its lead is further back
    const std::size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

bool write_console(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), console_piece);
    // A surrogate pair stays in one piece.
    if (n < text.size() && text[n - 1] >= 0xd800 && text[n - 1] <= 0xdbff) --n;
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(n), &written, nullptr) || written == 0)
      return false;
    text.remove_prefix(written);
  }
  return true;
}

// A standard stream on a console's buffer while the process runs; its own buffer again at the end,
// after the last text has gone, for whatever the C++ library writes on its way out.
class ConsoleStream {
 public:
  ConsoleStream(std::ostream& stream, HANDLE console)
      : stream_(stream),
        buffer_([console](std::wstring_view text) { return write_console(console, text); }),
        own_(stream.rdbuf(&buffer_)) {}
  ~ConsoleStream() {
    stream_.flush();
    buffer_.finish();
    stream_.rdbuf(own_);
  }
  ConsoleStream(const ConsoleStream&) = delete;
  ConsoleStream& operator=(const ConsoleStream&) = delete;

 private:
  std::ostream& stream_;
  ConsoleTextBuffer buffer_;
  std::streambuf* own_;
};

// The standard handle when it is a console; null for a file, a pipe or none.
HANDLE console_of(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

}  // namespace

ConsoleTextBuffer::int_type ConsoleTextBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  held_.push_back(traits_type::to_char_type(c));
  if (held_.size() >= most_held && !hand_on(false)) return traits_type::eof();
  return c;
}

std::streamsize ConsoleTextBuffer::xsputn(const char* s, std::streamsize n) {
  held_.append(s, static_cast<std::size_t>(n));
  if (held_.size() >= most_held && !hand_on(false)) return 0;
  return n;
}

bool ConsoleTextBuffer::hand_on(bool whole) {
  const std::size_t keep = whole ? 0 : unfinished_tail(held_);
  const std::string_view text(held_.data(), held_.size() - keep);
  bool written = true;
  if (!text.empty()) {
    // Without MB_ERR_INVALID_CHARS every byte that is no UTF-8 becomes U+FFFD.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    written = n > 0 && writer_(wide);
  }
  // What failed is not tried again with the next text.
  held_.erase(0, text.size());
  return written;
}

void write_text_to_consoles() {
  static std::optional<ConsoleStream> out, err;
  if (out || err) return;
  if (const HANDLE h = console_of(STD_OUTPUT_HANDLE)) out.emplace(std::cout, h);
  if (const HANDLE h = console_of(STD_ERROR_HANDLE)) err.emplace(std::cerr, h);
}

}  // namespace console::windows
