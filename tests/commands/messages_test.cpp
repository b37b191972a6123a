#include "commands/messages.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/error.h"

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
