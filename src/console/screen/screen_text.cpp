// The screen's rows and the small-terminal notice as text, the same on every system.
#include "console/screen/screen_text.h"

#include <cstddef>

#include "console/text/cp437.h"

namespace console {

std::string screen_text(const Screen& screen) {
  auto blank = [](uint8_t ch) { return ch == 32 || ch == 0 || ch == 255; };
  std::string rows[screen_rows];
  // last stays -1 while no row holds anything, so a blank screen skips the output loop and gives
  // an empty string.
  int first = 0, last = -1;
  for (int r = 1; r <= screen_rows; ++r) {
    int end = screen_cols;
    while (end > 0 && blank(screen.at(r, end).ch)) --end;
    for (int c = 1; c <= end; ++c)
      rows[r - 1] += blank(screen.at(r, c).ch) ? " " : cp437_utf8(screen.at(r, c).ch);
    if (end > 0) {
      // Only the first filled row sets first; blank rows between filled ones are kept as bare line
      // ends.
      if (last < 0) first = r - 1;
      last = r - 1;
    }
  }
  std::string out;
  for (int r = first; r <= last; ++r) out += rows[r] + "\r\n";
  return out;
}

std::vector<std::string> small_terminal_notice(int rows, int cols) {
  const std::string text = "Please enlarge the terminal to at least 80 x 25 (it is " + std::to_string(cols) +
                           " x " + std::to_string(rows) + ")";
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos).substr(0, static_cast<std::size_t>(cols));
    // The 1 is the joining space: at 20 columns "Please enlarge the" is 18 long, and 18 + 1 + 8
    // for "terminal" makes 27, so a new line starts.
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > cols) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space; after the last word this is text.size() + 1, which ends the loop.
    pos = end + 1;
  }
  lines.push_back(line);
  return lines;
}

}  // namespace console
