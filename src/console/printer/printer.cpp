// The line printer: the printer column, line ends after column 80, and the trap's printer reaction.
#include <algorithm>
#include <string>

#include "console/console.h"

namespace console {

namespace {

constexpr int printer_width = 80;

// Appends one character to the item, ending the printer line as soon as column 80 is filled.
void put(Console& c, std::string& item, char ch) {
  item += ch;
  if (ch == '\r') {
    c.printer_column = 1;
  } else if (ch == '\n' || ch == '\f') {
    // Line feed and form feed move the paper, not the print head.
  } else if (c.printer_column >= printer_width) {
    item += "\r\n";
    c.printer_column = 1;
  } else {
    ++c.printer_column;
  }
}

void new_line(Console& c, std::string& item) {
  item += "\r\n";
  c.printer_column = 1;
}

// An item that does not fit the rest of the line starts a new one, unless the line is empty.
void start_item(Console& c, std::string& item, std::size_t length) {
  if (c.printer_column > 1 && static_cast<int>(length) > printer_width + 1 - c.printer_column)
    new_line(c, item);
}

// A failed printer operation is dropped as the trap's printer reaction does: the error is noted and
// cleared, nothing is retried, and the column stays as if the item had been printed.
template <typename Operation>
void dropping_printer_errors(Console& c, Operation operation) {
  try {
    if (c.printer == nullptr) report_error(err::device_unavailable);
    operation(*c.printer);
  } catch (const Error& e) {
    if (!is_printer_error(e.number)) throw;
    // The trap notes where the error arose and, having dealt with it, clears the number.
    c.saved_error_line = e.line;
    c.saved_error_number = 0;
    ++c.printer_errors_dropped;
  }
}

// One send per item.
void send_item(Console& c, const std::string& item) {
  if (item.empty()) return;
  dropping_printer_errors(c, [&](Printer& p) { p.send(item); });
}

}  // namespace

void printer_write_text(Console& c, std::string_view text) {
  std::string item;
  start_item(c, item, text.size());
  for (char ch : text) put(c, item, ch);
  send_item(c, item);
}

void printer_write_line(Console& c, std::string_view text) {
  std::string item;
  start_item(c, item, text.size());
  for (char ch : text) put(c, item, ch);
  new_line(c, item);
  send_item(c, item);
}

void printer_tab_to(Console& c, int column) {
  column = std::clamp(column, 1, printer_width);
  std::string item;
  if (c.printer_column > column) new_line(c, item);
  while (c.printer_column < column) put(c, item, ' ');
  send_item(c, item);
}

void printer_write_spaces(Console& c, int n) {
  if (n <= 0) return;
  std::string item;
  start_item(c, item, static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) put(c, item, ' ');
  send_item(c, item);
}

bool printer_ready(Console& c, int port) {
  if (port != 1 || c.printer == nullptr) return false;
  return c.printer->ready();
}

void printer_begin_report(Console& c, std::string_view title) {
  if (c.printer != nullptr) dropping_printer_errors(c, [&](Printer& p) { p.begin_document(title); });
}

void printer_end_report(Console& c) {
  if (c.printer != nullptr) dropping_printer_errors(c, [](Printer& p) { p.end_document(); });
}

}  // namespace console
