#pragma once
// What a line printer would put on paper, as the text of its pages: the printer's bytes (code page
// 437, CR LF line ends, form feeds) become UTF-8 lines, the lines of a sheet are joined by line
// feeds and the sheets by form feeds. A sheet ends at a form feed or after 66 lines.
//
// Nothing follows the last page: empty lines and page breaks are held back until something is
// printed after them, and dropped at the end, so that no blank sheet comes out after a report's
// closing form feed or after a full 66-line page.
#include <optional>
#include <string>
#include <string_view>

namespace console {

inline constexpr int page_lines = 66;
inline constexpr int page_columns = 80;

class PageText {
 public:
  // The text that the bytes add, as far as it is settled.
  std::string add(std::string_view bytes);
  // The end of the document: what is still held back is dropped; the converter starts afresh.
  void finish();

 private:
  void end_line();
  void start_text(std::string& out);

  int lines_ = 0;               // lines ended on the current sheet
  bool line_has_text_ = false;  // the current line has printed characters (already given out)
  bool sheet_open_ = false;     // a line of the current sheet was given out: the next needs a line feed
  std::string held_;            // held back, in order: 'l' an empty line, 'p' a page break
};

// The whole document at once.
std::string page_text(std::string_view bytes);

// Where a sheet's 80 columns and 66 lines stand on a page whose printable area is width x height
// device units, at dpi_x x dpi_y of them an inch, in the area's units from its top left corner:
// the widest pitch that fits, but never wider than a line printer's 10 columns and 6 lines an inch,
// the columns centred, line 1 at the top. The same for every page of a document.
struct PageGrid {
  int left = 0, top = 0;     // where column 1 of line 1 starts
  int column = 0, line = 0;  // the pitch
  bool operator==(const PageGrid&) const = default;
};
// Nothing when the area cannot hold the sheet.
std::optional<PageGrid> page_grid(int width, int height, int dpi_x, int dpi_y);

}  // namespace console
