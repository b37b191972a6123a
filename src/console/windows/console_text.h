#pragma once
// Text for a console. The program's text is UTF-8, and a console shows the bytes it is given in its
// code page, which is seldom UTF-8: a standard stream that is a console gets its text as UTF-16
// (WriteConsoleW), one that is a file or a pipe keeps the UTF-8 bytes.
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

namespace console::windows {

// A stream buffer that hands UTF-8 text on as UTF-16 when it is flushed (or holds much). A
// character whose bytes come in two writes waits for its last byte; bytes that are no UTF-8 go on
// as U+FFFD.
class ConsoleTextBuffer : public std::streambuf {
 public:
  // Writes the text whole; false when it cannot.
  using Writer = std::function<bool(std::wstring_view)>;
  explicit ConsoleTextBuffer(Writer writer) : writer_(std::move(writer)) {}
  // Hands on everything held, a character that still lacks bytes too (as U+FFFD); false when the
  // writer failed.
  bool finish() { return hand_on(true); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override { return hand_on(false) ? 0 : -1; }

 private:
  bool hand_on(bool whole);

  Writer writer_;
  std::string held_;
};

// Puts a ConsoleTextBuffer under std::cout and std::cerr where standard output or error is a
// console, for the rest of the process; a file or a pipe keeps the stream as it is.
void write_text_to_consoles();

}  // namespace console::windows
