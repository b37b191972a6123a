#pragma once
// The built program on a scratch directory, and the records its tests write, for the tests of every
// system and those of one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "program.h"

namespace commands_test {

class ProgramTest : public ::testing::Test {
 protected:
  Scratch scratch;
  fs::path db = scratch.path / "db";
  ProgramRun run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(scratch.path, args, input);
  }
  // Every command given `dir` as its directory fails, naming it and what is wrong with it.
  void expect_every_command_refuses(const std::string& dir, const std::string& what) {
    const std::vector<std::vector<std::string>> calls{
        {"export"}, {"import", "-"}, {"check"}, {"repair"}, {"install"}};
    for (std::vector<std::string> args : calls) {
      args.insert(args.begin() + 1, {"--dir", dir});
      SCOPED_TRACE(testing::PrintToString(args));
      const ProgramRun r = run(args, "aircraft\nCUB\n");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(slashed(r.err),
                "velair-aircraft: " + (scratch.path / dir).generic_string() + "/: " + what + "\n");
    }
  }
  // An export into `output` refused because the file is, or would be taken for, one of the data
  // base's in db: the message after the output's name.
  void expect_export_refused(const std::string& output, const std::string& why) {
    SCOPED_TRACE(output);
    const ProgramRun r = run({"export", "--dir", "db", "--output", output});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slashed(r.err), "velair-aircraft: " + output + ": " + why + "\n");
  }
};

// Records as the form stores them: upper case, trimmed; code page 437 bytes; commas and quotes.
inline const std::map<int, std::vector<std::string>> fleet{
    {2, {"SKYHAWK N1190F", "1", "172N", "LYCOMBING", "", "", "CESSNA", "", "", "42"}},
    {3, {"BARON, \"58\"", "2", "58", "CONTINENTAL", "1200", "300", "BEECH", "1979"}},
    {7, {"M\x81NCHEN \xAB", "1"}},
    {40, {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "NOTE", "OVERHAUL DUE"}},
    {9999, {"ZLIN Z-242"}},
};

inline const std::string writes_over = "; no command writes over a file of the data base";
inline const std::string writes_one = "is a name of the data base's files; no command writes one";

// A PARM.OVL whose aircraft directory is the DOS path given.
inline std::string parameters_naming(const std::string& aircraft_directory) {
  return "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"" + aircraft_directory +
         "\",\"Wilbur T. Skylander\",15,1,\"(555) 010-0199\"\r\n";
}

}  // namespace commands_test
