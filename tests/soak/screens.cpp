#include "screens.h"

#include <cstdlib>
#include <string_view>

namespace soak {

namespace {

bool at(const e2e::Terminal& t, int r, int c, std::string_view text) {
  return t.text(r, c, static_cast<int>(text.size())) == text;
}
bool in_row(const e2e::Terminal& t, int r, std::string_view text) {
  return t.row(r).find(text) != std::string::npos;
}

// A prompt waiting for its answer shows the line's marker where the answer begins (the soak sends
// whole answers); a prompt without it is one whose answer is being acted on (a lookup pausing over its
// result, for instance). A marker left standing elsewhere on the row proves nothing: an answer typed
// up to the right edge leaves one there. The cursor cannot tell either: it is hidden outside the
// field editor and stands wherever the last write left it.
bool marker_at(const e2e::Terminal& t, int row, int col) {
  return t.cell(row, col).text == "\u25BA";
}

// The add prompt reads again after a refused answer, one cell after it: the marker is the last thing
// on the row before the frame (whose cell an answer typed to the edge may have overwritten).
bool add_prompt_reading(const e2e::Terminal& t) {
  for (int c = 78; c >= 56; --c) {
    const std::string g = t.cell(20, c).text;
    if (g == "\u25BA") return true;
    if (g != " ") return false;
  }
  return false;
}

Screen editor_screen(const e2e::Terminal& t) {
  if (at(t, 20, 26, "F1 = SAVE THIS FILE")) return Screen::edit_window;
  if (at(t, 20, 22, "Delete this AIRCRAFT (Y/N) ?")) return Screen::delete_question;
  if (at(t, 25, 34, " NO MATCHES ") || at(t, 23, 29, " No such AIRCRAFT number ")) return Screen::busy;
  if (at(t, 1, 30, " HELP WITH ") && at(t, 23, 65, " Any Key ")) return Screen::work_help;
  if (at(t, 1, 30, "    EDIT    ") && in_row(t, 23, " ESCape to EXIT ")) return Screen::field_edit;
  if (at(t, 1, 30, " WORK WITH") && at(t, 19, 28, "F1 = GET AIRCRAFT RECORD")) return Screen::work_wait;
  // An empty answer after a match list leaves the prompt on row 25 (only rows 17..24 are repaired), so
  // the prompts of row 20 come first and row 25 counts only when nothing else explains the screen.
  constexpr std::string_view prompt = "Enter AIRCRAFT NAME or NUMBER and/or press [RET]";
  if (at(t, 20, 12, prompt)) return marker_at(t, 20, 65) ? Screen::record_prompt : Screen::busy;
  if (at(t, 20, 17, "Enter NEW record number or press [RET]"))
    return add_prompt_reading(t) ? Screen::add_prompt : Screen::busy;
  if (at(t, 25, 12, prompt)) return marker_at(t, 25, 65) ? Screen::record_prompt : Screen::busy;
  return Screen::unknown;
}

Screen search_screen(const e2e::Terminal& t) {
  if (in_row(t, 16, "[ Any Key to Continue ]")) return Screen::statistics;
  if (in_row(t, 12, "Your Printer is not ready")) return Screen::busy;
  if (at(t, 22, 10, "Enter NAME to search "))
    return marker_at(t, 22, 31) ? Screen::manufacturer_prompt : Screen::busy;
  if (at(t, 22, 10, "Enter number engines to search"))
    return marker_at(t, 22, 42) ? Screen::engines_prompt : Screen::busy;
  // The statistics window grows from its middle row before its last line is written.
  if (at(t, 20, 35, " OPTIONS ")) return in_row(t, 12, "\u2502") ? Screen::busy : Screen::listing_paused;
  if (at(t, 2, 22, " CHOOSE KEY BELOW ") && in_row(t, 20, "F1 = LIST ALPHABETICALLY"))
    return Screen::search_wait;
  return Screen::unknown;
}

}  // namespace

const char* screen_name(Screen s) {
  switch (s) {
    case Screen::unknown:
      return "unknown";
    case Screen::busy:
      return "busy";
    case Screen::fatal:
      return "fatal";
    case Screen::disk_error:
      return "disk error";
    case Screen::main_menu:
      return "main menu";
    case Screen::report_choice:
      return "report choice";
    case Screen::information:
      return "information";
    case Screen::install_path:
      return "install path";
    case Screen::install_confirm:
      return "install confirm";
    case Screen::install_overwrite:
      return "install overwrite";
    case Screen::work_wait:
      return "work with";
    case Screen::work_help:
      return "work help";
    case Screen::record_prompt:
      return "record prompt";
    case Screen::add_prompt:
      return "add prompt";
    case Screen::delete_question:
      return "delete question";
    case Screen::field_edit:
      return "field edit";
    case Screen::edit_window:
      return "end of edit";
    case Screen::search_wait:
      return "search keys";
    case Screen::manufacturer_prompt:
      return "manufacturer prompt";
    case Screen::engines_prompt:
      return "engines prompt";
    case Screen::listing_paused:
      return "listing paused";
    case Screen::statistics:
      return "statistics";
  }
  return "?";
}

Screen classify(const e2e::Terminal& t) {
  if (in_row(t, 12, "A FATAL error has occurred.")) return Screen::fatal;
  if (in_row(t, 12, "A DISK error has occurred.") || in_row(t, 8, "Please check your floppy disk"))
    return Screen::disk_error;
  if (at(t, 1, 2, "AIRCRAFT FILES")) return editor_screen(t);
  if (at(t, 2, 2, " SEARCH RECORDS ")) return search_screen(t);
  if (in_row(t, 1, "SEARCH SCREEN REPORT PREPARATION")) {
    if (in_row(t, 18, "Printer is not ready")) return Screen::busy;
    return in_row(t, 13, "MAIN MENU") ? Screen::report_choice : Screen::unknown;
  }
  if (in_row(t, 1, "VELAIR MODULE") && in_row(t, 16, "6  EXIT TO DOS")) return Screen::main_menu;
  if (in_row(t, 24, "File not found.")) return Screen::busy;
  if (in_row(t, 7, " Why AVORA ") && in_row(t, 18, "Press any key")) return Screen::information;
  if (in_row(t, 10, "Do you wish to OVERWRITE and DESTROY them? Y-N")) return Screen::install_overwrite;
  if (in_row(t, 13, "Please input complete path"))
    return in_row(t, 17, "Do you wish to continue Y-N") ? Screen::install_confirm
           : marker_at(t, 13, 56)                       ? Screen::install_path
                                                        : Screen::busy;
  if (in_row(t, 11, "Working...") || in_row(t, 14, "CREATING")) return Screen::busy;
  return Screen::unknown;
}

std::optional<std::string> ascii_cells(const e2e::Terminal& t, int row, int col, int n) {
  std::string out;
  for (int c = col; c < col + n; ++c) {
    const std::string g = t.cell(row, c).text;
    if (g.size() != 1 || g[0] < 32 || g[0] > 126) return std::nullopt;
    out += g;
  }
  return out;
}

std::optional<std::string> form_slot(const e2e::Terminal& t) {
  std::string out;
  for (const FieldArea& f : form_fields) {
    auto cells = ascii_cells(t, f.row, f.col, f.width);
    if (!cells) return std::nullopt;
    out += *cells;
  }
  return out;
}

std::optional<std::string> form_values(const e2e::Terminal& t) {
  std::string out;
  for (const FieldArea& f : form_fields) {
    auto cells = ascii_cells(t, f.row, f.col, f.width + 1);
    if (!cells) return std::nullopt;
    std::string v = *cells;
    for (char& ch : v)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    const auto first = v.find_first_not_of(' '), last = v.find_last_not_of(' ');
    v = first == std::string::npos ? "" : v.substr(first, last - first + 1);
    v.resize(static_cast<std::size_t>(f.width), ' ');
    out += v;
  }
  return out;
}

int field_at_cursor(const e2e::Terminal& t) {
  const int r = t.cursor_row(), c = t.cursor_col();
  int best = 0, best_distance = 0;
  for (int i = 0; i < static_cast<int>(form_fields.size()); ++i) {
    const FieldArea& f = form_fields[static_cast<std::size_t>(i)];
    if (f.row != r) continue;
    const int d = c < f.col ? f.col - c : (c >= f.col + f.width ? c - (f.col + f.width - 1) : 0);
    if (best == 0 || d < best_distance) {
      best = i + 1;
      best_distance = d;
    }
  }
  return best;
}

int edited_field(const e2e::Terminal& t) {
  const int normal_bg = t.cell(4, 3).bg;  // the "A" of the first label
  const int r = t.cursor_row(), c = t.cursor_col();
  int best = 0, best_distance = 0;
  for (int i = 0; i < static_cast<int>(form_fields.size()); ++i) {
    const FieldArea& f = form_fields[static_cast<std::size_t>(i)];
    if (t.cell(f.row, f.col).bg == normal_bg) continue;
    const int d = std::abs(f.row - r) * 100 + std::abs(f.col - c);
    if (best == 0 || d < best_distance) {
      best = i + 1;
      best_distance = d;
    }
  }
  return best ? best : field_at_cursor(t);
}

std::vector<std::string> form_without_field(const e2e::Terminal& t, int field) {
  std::vector<std::string> rows;
  for (int r = 2; r <= 16; ++r) {
    std::string row;
    for (int c = 1; c <= 80; ++c) {
      bool masked = false;
      if (field >= 1 && field <= 20) {
        const FieldArea& f = form_fields[static_cast<std::size_t>(field - 1)];
        masked = r == f.row && c >= f.col && c < f.col + f.width;
      }
      row += masked ? std::string("?") : t.cell(r, c).text;
    }
    rows.push_back(row);
  }
  return rows;
}

int shown_record_number(const e2e::Terminal& t) {
  auto cells = ascii_cells(t, 1, 74, 4);
  if (!cells) return 0;
  return std::atoi(cells->c_str());
}

int statistics_number(const e2e::Terminal& t, int row) {
  const std::string r = t.row(row);
  const auto eq = r.find('=');
  if (eq == std::string::npos) return -1;
  const auto digit = r.find_first_of("0123456789", eq);
  if (digit == std::string::npos) return -1;
  return std::atoi(r.c_str() + digit);
}

}  // namespace soak
