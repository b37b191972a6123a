// The record form: its fixed texts, the field areas, showing and blanking a record.
#include <gtest/gtest.h>

#include "editor/fixture.h"
#include "ui/ui.h"

namespace editor_test {
namespace {

// Checks the record form by reading screen cells back as text after the editor has drawn on them.
// SetUp draws the form on the screen that the base fixture prepares, so a test starts from a
// complete, empty form and calls the drawing functions directly, with no keys typed. The later
// tests put text over parts of the form and then check that clearing removes it while labels,
// captions and frames survive.
class FormTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    editor::draw_record_form(ctx);
  }
};

TEST_F(FormTest, FixedTexts) {
  struct Probe {
    int row, column;
    std::string text;
  };
  const std::string d = std::string(1, '\xCD');
  const std::vector<Probe> probes = {
      {1, 1, " AIRCRAFT FILES  03-05-1991    "},
      {1, 41, " AIRCRAFT RECORDS       RECORD #      "},
      {2, 1, "\xC9"},
      {2, 79, "\xBB"},
      {16, 1, "\xC8"},
      {16, 79, "\xBC"},
      {8, 1, "\xBA" + std::string(77, '\xCD') + "\xBA"},  // the separator does not join the sides
      {4, 3, "AIRCRAFT :"},
      {4, 45, "Engines:"},
      {7, 45, "Fuel Capacity (US Gal) :"},
      {12, 45, "Stall TAS (No Flap) :"},
      {15, 3, "Maintenance Notes :"},
      {17, 1, blanks(80)},
      {18, 1, "\xC9" + std::string(3, '\xCD') + "  FUNCTION KEY COMMANDS  "},
      {19, 28, "F1 = GET AIRCRAFT RECORD"},
      {20, 28, "F2 = ADD AIRCRAFT RECORD"},
      {21, 28, "F3 = DELETE RECORD     "},
      {22, 28, "ESC = EXIT"},
      {23, 64, d + " ? = HELP " + d},
      {24, 1, blanks(80)},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.row) + "," + std::to_string(p.column));
    // The width comes from the probe itself, so the trailing blanks of a text are compared too.
    EXPECT_EQ(cells(p.row, p.column, static_cast<int>(p.text.size())), p.text);
  }
  for (int row : {3, 4, 7, 10, 15, 19, 22}) {
    EXPECT_EQ(cells(row, 1, 1), "\xBA") << row;
    EXPECT_EQ(cells(row, 79, 1), "\xBA") << row;
  }
  // 0x1F is bright white on blue, 1 * 16 + 15. Column 80 counts as well, although the frame ends
  // at 79.
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(con.screen.at(1, col).attr, 0x1F) << col;
}

TEST_F(FormTest, FieldAreasAndTheCellAfterThemAreBlank) {
  // The edit loop reads one cell past every field, so that cell must never hold a label or a frame.
  for (int i = 1; i <= store::field_count; ++i) {
    const editor::FieldLayout& f = editor::field_layout(i);
    EXPECT_EQ(cells(f.row, f.column, f.width + 1), blanks(f.width + 1)) << "field " << i;
  }
  // The label starts at column 45 and is 21 characters long, so its colon is at 65 and the field
  // begins at 66.
  EXPECT_EQ(cells(12, 65, 1), ":") << "field 16 starts right after its label";
}

TEST_F(FormTest, ShowRecordAndClearIt) {
  store::AircraftRecord r;
  // The array counts from 0 and the fields from 1: fields[15] is field 16.
  for (int i = 0; i < store::field_count; ++i) r.fields[i] = padded("", store::field_widths[i]);
  r.fields[0] = padded("SKYHAWK N1190F", 20);
  r.fields[1] = "2 ";
  r.fields[8] = std::string(1, '\xFF');  // the empty-field mark
  r.fields[15] = "12345678901234";       // longer than its 10 cells
  // Old text goes into a field area first, so the blanks found there later must come from
  // show_record and not from the empty form.
  console::move_cursor(con, 7, 13);
  console::write_text(con, "XXXXXXXXXXXXXXXXXXXXXXXXX");
  editor::show_record(ctx, 7, r);
  EXPECT_EQ(cells(1, 74, 5), "   7 ");
  EXPECT_EQ(cells(4, 14, 20), padded("SKYHAWK N1190F", 20));
  EXPECT_EQ(cells(4, 54, 3), "2  ");
  EXPECT_EQ(cells(7, 13, 26), blanks(26));
  EXPECT_EQ(cells(12, 66, 11), "1234567890 ");

  editor::clear_record_display(ctx);
  EXPECT_EQ(cells(1, 74, 4), blanks(4));
  EXPECT_EQ(cells(1, 65, 9), "RECORD # ");
  EXPECT_EQ(cells(4, 14, 20), blanks(20));
  EXPECT_EQ(cells(4, 3, 10), "AIRCRAFT :");
}

TEST_F(FormTest, ClearCommandAreaKeepsTheCaptions) {
  // This text covers part of the bottom border, where clearing has to put the line back instead of
  // blanks.
  ui::centre_text(con, 23, " ESCape to EXIT ");
  editor::clear_command_area(ctx);
  EXPECT_EQ(cells(23, 25, 30), std::string(30, '\xCD'));
  EXPECT_EQ(cells(23, 65, 10), " ? = HELP ");
  EXPECT_EQ(cells(18, 5, 25), "  FUNCTION KEY COMMANDS  ");
  for (int row = 19; row <= 22; ++row) EXPECT_EQ(cells(row, 2, 77), blanks(77)) << row;
}

}  // namespace
}  // namespace editor_test
