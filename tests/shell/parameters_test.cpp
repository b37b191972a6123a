/*
 * Checks how shell::load_parameters fills the context's parameters from PARM.OVL, and what it does
 * when the file is missing or too short. A missing file is written with the defaults while a
 * notice is shown; an existing one is read and left unchanged; one that runs out of items raises
 * console::Error.
 */
#include "shell/parameters.h"

#include <gtest/gtest.h>

#include "shell_rig.h"

namespace {

using shell_test::Rig;

// Nine items on one line ending in CR LF: seven quoted strings and two bare numbers, the
// foreground and the background.
const std::string default_line =
    "\"C:\\VLR\\\",\"C:\\VLR\\ADV\\\",\"C:\\FLY\\\",\"C:\\VLR\\AIRPORT\\\",\"C:\\VLR\\AIRCRAFT\\\","
    "\"Wilbur T. Skylander\",15,0,\"(555) 010-0199\"\r\n";

class Parameters : public shell_test::TempDirTest {};

TEST_F(Parameters, MissingFileIsCreatedWithTheDefaultsAndTheNotice) {
  Rig rig;
  console::write_text(rig.con, "old screen");
  // Set to something else beforehand, so the defaults seen later must have been put there by the
  // load.
  rig.ctx().params.owner_name = "not the default";
  shell::load_parameters(rig.ctx());

  EXPECT_EQ(read_file(dir / "PARM.OVL"), default_line);
  EXPECT_EQ(console::row_text(rig.con, 12),
            shell_test::centred_row("PARM.OVL File Missing, Creating Now..."));
  // The notice has 38 characters, so centring starts it at column (80 - 38) / 2 = 21.
  EXPECT_EQ(console::cells_text(rig.con, 12, 21, 4), "PARM");
  for (int row : {1, 11, 13, 25}) EXPECT_EQ(console::row_text(rig.con, row), std::string(80, ' ')) << row;
  EXPECT_EQ(rig.ctx().params.owner_name, "Wilbur T. Skylander");
  EXPECT_EQ(rig.ctx().params.aircraft_path, "C:\\VLR\\AIRCRAFT\\");
  EXPECT_EQ(rig.ctx().params.foreground, 15);
}

// The comma in the owner name lies within quotes and must not split the item.
TEST_F(Parameters, ExistingFileIsReadWithoutNoticeAndLeftAlone) {
  const std::string line =
      "\"D:\\S\\\",\"A\",\"F\",\"P\",\"C:\\PLANES\\\",\"Orville, Jr.\",14,1,\"(555) 123\"\r\n";
  write_file(dir / "PARM.OVL", line);
  Rig rig;
  shell::load_parameters(rig.ctx());

  const auto& p = rig.ctx().params;
  EXPECT_EQ(p.suite_path, "D:\\S\\");
  EXPECT_EQ(p.adv_path, "A");
  EXPECT_EQ(p.fly_path, "F");
  EXPECT_EQ(p.airport_path, "P");
  EXPECT_EQ(p.aircraft_path, "C:\\PLANES\\");
  EXPECT_EQ(p.owner_name, "Orville, Jr.");
  EXPECT_EQ(p.foreground, 14);
  EXPECT_EQ(p.background, 1);
  EXPECT_EQ(p.telephone, "(555) 123");
  EXPECT_EQ(console::row_text(rig.con, 12), std::string(80, ' '));
  EXPECT_EQ(read_file(dir / "PARM.OVL"), line);
}

// Six strings and two numbers: the ninth item, the telephone, is what the read fails on.
TEST_F(Parameters, FileWithEightItemsEndsInInputPastEnd) {
  write_file(dir / "PARM.OVL", "\"C:\\VLR\\\",\"a\",\"b\",\"c\",\"d\",\"e\",15,0\r\n");
  Rig rig;
  try {
    shell::load_parameters(rig.ctx());
    FAIL() << "no error raised";
  } catch (const console::Error& e) {
    EXPECT_EQ(e.number, console::err::input_past_end);
  }
}

}  // namespace
