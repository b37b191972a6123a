#include "commands/messages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/error.h"
#include "console/files/dos_files.h"

TEST(Messages, NameTheProgramTheFileAndThePlace) {
  std::ostringstream err;
  commands::report(err, "/d/RECORD.IDX", "missing");
  commands::report_at(err, "in.csv", 3, 7, "unknown column");
  commands::report_at(err, "in.csv", 4, 0, "too many fields");
  EXPECT_EQ(err.str(),
            "velair-aircraft: /d/RECORD.IDX: missing\n"
            "velair-aircraft: in.csv:3:7: unknown column\n"
            "velair-aircraft: in.csv:4: too many fields\n");
  EXPECT_EQ(commands::error_text(console::err::disk_full), "disk full");
  EXPECT_EQ(commands::error_text(12345), "error 12345");
}

TEST(Messages, InputIsQuotedVisibly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain NAME 12", "plain NAME 12"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b\r\x7f", 5), "a\\x00b\\x0d\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 \xe2\x95\x90", "caf\xc3\xa9 \xe2\x95\x90"},  // UTF-8 kept
      {"\xc2\x9b"
       "1m",
       "\\u009b1m"},                 // a C1 control (CSI)
      {"\xe9t\xe9", "\\xe9t\\xe9"},  // Latin-1
      {"\xc0\xaf \xed\xa0\x80 \xe2\x95",
       "\\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x95"},  // overlong, surrogate, cut
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(commands::visible(c.in), c.out);
  }
}

// A path is quoted as its system's users write it; its control characters stay escapes either way.
TEST(Messages, PathsAreQuotedAsTheSystemWritesThem) {
  const bool windows = console::backslash_separates();
  EXPECT_EQ(commands::visible_path("db/x\x1b"), windows ? "db\\x\\x1b" : "db/x\\x1b");
  EXPECT_EQ(commands::visible_path("C:\\VLR\\AIR"), windows ? "C:\\VLR\\AIR" : "C:\\\\VLR\\\\AIR");
  // A plain backslash never reads as part of an escape: before "x1b" it is one itself.
  EXPECT_EQ(
      commands::visible_path("C:\\x1b\\u0085a\\users\\x1\\\x7f"),
      windows ? "C:\\x5cx1b\\x5cu0085a\\users\\x1\\\\x7f" : "C:\\\\x1b\\\\u0085a\\\\users\\\\x1\\\\\\x7f");
}
