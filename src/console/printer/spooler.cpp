// What the spooler printer does the same way on every system: a document's start.
#include "console/printer/spooler.h"

#include "console/text/cp437.h"

namespace console {

void SpoolerPrinter::begin_document(std::string_view title) {
  // A document left open (a report that an error cut short) is handed over first.
  if (connection_) end_document();
  pages_.finish();
  failed_ = false;
  title_.clear();
  for (const char c : title) title_ += cp437_utf8(static_cast<uint8_t>(c));
}

}  // namespace console
