// export: every record in number order, as CSV or JSON, to standard output or into a file.
#include <ostream>

#include "commands/commands.h"
#include "commands/data_base.h"
#include "commands/messages.h"
#include "commands/records_text.h"
#include "store/batch.h"

namespace commands {

int run_export(const std::string& dir, const std::string& format, const std::string& output,
               std::ostream& out, std::ostream& err) {
  const std::optional<Format> f = format_named(format);
  if (!f) {
    report(err, visible(format), "unknown format (csv or json)");
    return exit_usage;
  }
  const std::optional<DataBaseBytes> files = read_data_base(dir, err);
  if (!files) return exit_failed;
  const std::string text = export_text(store::records_in_files(files->record_index, files->data), *f);
  return write_result(dir, text, output, out, err);
}

}  // namespace commands
