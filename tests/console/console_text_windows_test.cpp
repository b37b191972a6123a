// Text for a console: the UTF-8 written to a standard stream reaches the console as UTF-16, a
// character whose bytes come in two writes whole.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/windows/console_text.h"

namespace {

struct Case {
  const char* what;
  std::vector<std::string> writes;  // each flushed
  std::wstring console;             // what the console got, all writes and the end together
  std::size_t before_end;           // how much of it the console had before the end
};

TEST(ConsoleText, EveryCharacterReachesTheConsoleWhole) {
  const Case cases[] = {
      {"ASCII and letters of two bytes", {"F\xc3\xbcR R\xc3\xa9GIS\n"}, L"F\u00fcR R\u00e9GIS\n", 10},
      {"a character split between two writes", {"F\xc3", "\xbcR"}, L"F\u00fcR", 3},
      {"three bytes in three writes", {"\xe2", "\x95", "\x9d|"}, L"\u255d|", 2},
      {"four bytes: a surrogate pair", {"\xf0\x9f", "\x9b\xa9"}, L"\U0001f6e9", 2},
      {"bytes that are no UTF-8",
       {"a\xff"
        "b\x80"},
       L"a\ufffdb\ufffd",
       4},
      {"a character cut off at the end", {"ok\xc3"}, L"ok\ufffd", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring got;
    console::windows::ConsoleTextBuffer buffer([&](std::wstring_view text) {
      got += text;
      return true;
    });
    std::ostream out(&buffer);
    for (const std::string& w : c.writes) out << w << std::flush;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(got, c.console.substr(0, c.before_end));
    EXPECT_TRUE(buffer.finish());
    EXPECT_EQ(got, c.console);
  }
}

TEST(ConsoleText, AConsoleThatTakesNothingFailsTheStream) {
  console::windows::ConsoleTextBuffer buffer([](std::wstring_view) { return false; });
  std::ostream out(&buffer);
  out << "text" << std::flush;
  EXPECT_TRUE(out.bad());
}

}  // namespace
