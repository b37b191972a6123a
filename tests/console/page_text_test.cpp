// The text of the printer's pages: line ends, sheets of 66 lines, form feeds, code page 437 as UTF-8,
// and nothing after the last page; and which printer a WHERE names.
#include "console/printer/page_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/printer/printer_choice.h"

namespace {

// Printed input: each of the n lines carries its own CR LF, the last one too.
std::string lines(int n, const std::string& text = "x") {
  std::string out;
  for (int i = 0; i < n; ++i) out += text + "\r\n";
  return out;
}

// Expected output: line feeds stand only between lines, so n lines have n - 1 of them and none at
// the end.
std::string joined(int n, const std::string& text = "x") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i == 0 ? "" : "\n") + text;
  return out;
}

TEST(PageText, PagesAreJoinedByFormFeedsWithNothingAfterTheLast) {
  struct Case {
    const char* what;
    std::string printed, text;
  };
  // A sheet holds 66 lines, so 67 printed lines give a full page, a form feed and one line more.
  // In the case of 61 lines and 5 empty ones, the 60 line feeds within joined(61) and the 5 added
  // make the 65 that separate 66 rows. A form feed on a fresh sheet adds no page, but the line end
  // after it still counts, hence "\f\nB".
  const std::vector<Case> cases = {
      {"nothing", "", ""},
      {"one line", "AB\r\n", "AB"},
      {"an empty line inside a page is kept", "A\r\n\r\nB\r\n", "A\n\nB"},
      {"empty lines at the start are kept", "\r\n\r\nA\r\n", "\n\nA"},
      {"empty lines at the end are dropped", "A\r\n\r\n\r\n", "A"},
      {"a form feed line after the last row", "A\r\n\f\r\n", "A"},
      {"a form feed starts the next page", "A\r\n\f\r\nB\r\n", "A\f\nB"},
      {"a form feed on an empty sheet ejects nothing", "\fA\r\n", "A"},
      {"a form feed in the middle of a line ends it", "A\fB\r\n", "A\fB"},
      {"a full sheet is a page of its own", lines(67), joined(66) + "\f" + "x"},
      {"no blank sheet for a form feed after a full one", lines(66) + "\f\r\nB\r\n", joined(66) + "\f\nB"},
      {"a full last sheet ends the text", lines(66) + "\f\r\n", joined(66)},
      {"a sheet's trailing empty lines stay when a page follows", lines(61) + lines(5, "") + "B\r\n",
       joined(61) + "\n\n\n\n\n\fB"},
      {"box drawing and letters of code page 437", "\xc9\xcd\xbb \x80\x81\xe1\r\n", "╔═╗ Çüß"},
      {"control codes print as their glyphs", "\x01\x0e\x7f\r\n", "☺♫⌂"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(console::page_text(c.printed), c.text);
    // Item by item, as a printer gets it, the same text comes out.
    console::PageText pages;
    // Nothing calls finish() here: what add() has returned so far must already be the whole text,
    // with trailing empty lines and form feeds still held back.
    std::string streamed;
    for (char ch : c.printed) streamed += pages.add(std::string(1, ch));
    EXPECT_EQ(streamed, c.text);
  }
}

TEST(PageText, FinishDropsWhatIsHeldAndStartsAfresh) {
  console::PageText pages;
  // The line ends and the form feed are held until something prints after them, so only "A" comes
  // out.
  EXPECT_EQ(pages.add("A\r\n\r\n\f"), "A");
  pages.finish();
  // The next document starts on a fresh sheet, with no line feed before its first line.
  EXPECT_EQ(pages.add("B\r\n"), "B");
}

TEST(PageGrid, EightyColumnsAndSixtySixLinesFitThePrintableAreaAtOnePitch) {
  using console::PageGrid;
  struct Case {
    const char* what;
    int width, height, dpi;
    std::optional<PageGrid> grid;
  };
  // Letter without margins: 300 / 10 = 30 dots a column and 300 / 6 = 50 a line, with (2550 - 80 *
  // 30) / 2 = 75 left over on each side. Where the area is too small for that pitch, the division
  // is rounded down: 2329 / 80 gives 29 and 3208 / 66 gives 48, leaving a left edge of (2329 -
  // 2320) / 2 = 4. The top stays 0 in all of these.
  const std::vector<Case> cases = {
      // Wider and taller than needed: a line printer's 10 columns and 6 lines an inch, centred.
      {"Letter without margins, 300 dpi", 2550, 3300, 300, PageGrid{75, 0, 30, 50}},
      {"Letter inside a quarter inch and half an inch", 2400, 3000, 300, PageGrid{0, 0, 30, 45}},
      {"A4 inside the same margins", 2329, 3208, 300, PageGrid{4, 0, 29, 48}},
      {"A4 inside 4.2 mm, 600 dpi", 4761, 6816, 600, PageGrid{20, 0, 59, 100}},
      {"too narrow for 80 columns", 79, 3300, 300, std::nullopt},
      {"too short for 66 lines", 2550, 65, 300, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PageGrid> grid = console::page_grid(c.width, c.height, c.dpi, c.dpi);
    EXPECT_EQ(grid, c.grid);
    // An area with less than one dot for each column or line has no grid, so there is nothing to
    // measure.
    if (!grid) continue;
    // The last column and the last line must still end inside the area, whatever the rounding did.
    EXPECT_LE(grid->left + console::page_columns * grid->column, c.width);
    EXPECT_LE(grid->top + console::page_lines * grid->line, c.height);
  }
}

TEST(PrinterWhere, OptionThenVariableThenTheAutomaticChoice) {
  using console::PrinterWhere;
  using Kind = PrinterWhere::Kind;
  struct Case {
    // An absent value and an empty one differ: an empty variable counts as not set, while an empty
    // option is refused.
    std::optional<std::string_view> option, variable;
    // No value means the text is refused; a default PrinterWhere is the automatic choice.
    std::optional<PrinterWhere> where;
  };
  // The option wins even when the variable names a file. Only "lp" itself or the prefix "lp:"
  // means the spooler, so "./lp" and "lpt.txt" are files, and "lp:" with no name after it is
  // refused from either source.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, PrinterWhere{}},
      {std::nullopt, "", PrinterWhere{}},
      {"lp", "out.prn", PrinterWhere{Kind::spooler, ""}},
      {std::nullopt, "lp:Office_Laser", PrinterWhere{Kind::spooler, "Office_Laser"}},
      {"/dev/usb/lp0", std::nullopt, PrinterWhere{Kind::file, "/dev/usb/lp0"}},
      {"./lp", std::nullopt, PrinterWhere{Kind::file, "./lp"}},
      {"lpt.txt", std::nullopt, PrinterWhere{Kind::file, "lpt.txt"}},
      {"lp:", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {std::nullopt, "lp:", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option.value_or("-")) + " / " + std::string(c.variable.value_or("-")));
    EXPECT_EQ(console::chosen_printer(c.option, c.variable), c.where);
  }
}

// On Windows the first "=" after lp:NAME names the file that takes each document; elsewhere it is a
// character of the destination's name.
TEST(PrinterWhere, APrinterWithTheFileOfItsDocuments) {
  using console::PrinterWhere;
  using Kind = PrinterWhere::Kind;
  // Picks the column of expected results, so the same table serves every system.
  const bool files = console::system_spooler_output_files;
  struct Case {
    std::string_view where;
    std::optional<PrinterWhere> on_windows, elsewhere;
  };
  // Only the first "=" splits: "Print to PDF=a=b.pdf" gives the printer "Print to PDF" and the
  // file "a=b.pdf". Where the split applies, an empty name or an empty file is refused; elsewhere
  // the whole text after "lp:" is the name.
  const std::vector<Case> cases = {
      {"lp:PDF=C:\\fleet.pdf", PrinterWhere{Kind::spooler, "PDF", "C:\\fleet.pdf"},
       PrinterWhere{Kind::spooler, "PDF=C:\\fleet.pdf"}},
      {"lp:Print to PDF=a=b.pdf", PrinterWhere{Kind::spooler, "Print to PDF", "a=b.pdf"},
       PrinterWhere{Kind::spooler, "Print to PDF=a=b.pdf"}},
      {"lp:PDF=", std::nullopt, PrinterWhere{Kind::spooler, "PDF="}},
      {"lp:=fleet.pdf", std::nullopt, PrinterWhere{Kind::spooler, "=fleet.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where));
    EXPECT_EQ(console::printer_where(c.where), files ? c.on_windows : c.elsewhere);
  }
}

}  // namespace
