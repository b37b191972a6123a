/*
 * Words the commands' diagnostics and makes quoted text fit to print. report and report_at write
 * their arguments as given, so callers pass outside text through visible or visible_path first;
 * both rest on visible_text, which walks the bytes once and escapes what must not be printed.
 * error_text and path_error_text turn error numbers into words for the same lines. The lock
 * notices are written later, from callbacks, through a stream pointer kept here.
 */
#include "commands/messages.h"

#include <cctype>
#include <cerrno>
#include <ostream>

#include "commands/commands.h"
#include "console/error.h"
#include "console/files/dos_files.h"
#include "store/backup.h"

namespace commands {

namespace {
// Null until tell_lock_notices sets it. The callbacks capture nothing and read it when a notice is
// due, so the stream must live as long as notices can come.
std::ostream* lock_notices_to = nullptr;
}

void tell_lock_notices(std::ostream& err) {
  lock_notices_to = &err;
  console::set_lock_notices({
      [](std::string_view dir) {
        report(*lock_notices_to, visible_path(dir), "waiting for another copy of the program that is writing the data base");
      },
      [](std::string_view dir) {
        report(*lock_notices_to, visible_path(dir),
               "the lock file " + std::string(console::lock_file_name) +
                   " cannot be made here; another copy's writing is not waited for");
      },
  });
}

void report(std::ostream& err, std::string_view file, std::string_view what) {
  err << program_name << ": " << file << ": " << what << '\n';
}

void report_at(std::ostream& err, std::string_view file, long line, long column, std::string_view what) {
  err << program_name << ": " << file << ':' << line;
  if (column > 0) err << ':' << column;
  err << ": " << what << '\n';
}

namespace {

// Whether a backslash before that text would read as one of the escapes (\xHH, \uHHHH).
bool reads_as_escape(std::string_view after) {
  // after starts just behind the backslash, so after[0] is the letter and the digits are after[1]
  // to after[n]: "x1b" passes with n = 2, "x1" is too short.
  const auto hex_digits = [&](std::size_t n) {
    if (after.size() < 1 + n) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if (!std::isxdigit(static_cast<unsigned char>(after[k]))) return false;
    return true;
  };
  return !after.empty() && ((after[0] == 'x' && hex_digits(2)) || (after[0] == 'u' && hex_digits(4)));
}

// A backslash is doubled; a plain one stays as it is, but where it would read as an escape with
// what follows, it is one itself (\x5c).
std::string visible_text(std::string_view text, bool plain_backslash) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto byte_escape = [&](unsigned char b) {
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\\') {
      // With plain_backslash, a\b stays as it is, while a\x1b becomes a\x5cx1b, so a name cannot
      // be mistaken for an escaped control character.
      out += !plain_backslash ? "\\\\" : reads_as_escape(text.substr(i + 1)) ? "\\x5c" : "\\";
      ++i;
    } else if (b < 0x20 || b == 0x7f) {
      byte_escape(b);
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else {
      // A whole, shortest-form UTF-8 sequence of a character other than a C1 control or a surrogate
      // is kept; anything else goes byte by byte.
      const std::size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
      char32_t code = length == 4 ? b & 7u : length == 3 ? b & 15u : b & 31u;
      bool whole = length != 0 && i + length <= text.size() && b <= 0xf4;
      for (std::size_t k = 1; whole && k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        whole = (c & 0xc0) == 0x80;
        code = code << 6 | (c & 0x3fu);
      }
      // The smallest code that needs this length. The bytes e0 80 80 decode to 0, below 0x800, and
      // are refused as overlong.
      const char32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
      whole = whole && code >= least && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
      if (whole && code <= 0x9f) {
        out += "\\u00";
        out += hex[code >> 4];
        out += hex[code & 15];
        i += length;
      } else if (whole) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        // Only the lead byte is used up, so the bytes after it are judged afresh: e2 41 gives \xe2
        // and then a plain A.
        byte_escape(b);
        ++i;
      }
    }
  }
  return out;
}

}  // namespace

std::string visible(std::string_view text) {
  return visible_text(text, false);
}

std::string visible_path(std::string_view path) {
  return visible_text(console::path_text(path), console::backslash_separates());
}

std::string error_text(int number) {
  namespace e = console::err;
  switch (number) {
    case e::path_not_found:
      return "no such directory";
    case e::file_not_found:
      return "no such file";
    case e::disk_full:
      return "disk full";
    case e::permission_denied:
      return "permission denied or read-only";
    case e::disk_not_ready:
      return std::string(console::drive_not_ready_text());
    case e::device_io:
      return "input/output error";
    case e::bad_file_name:
      return "bad file name";
    case e::too_many_files:
      return "too many open files";
    case e::path_file_access:
      return "cannot be accessed";
    case e::input_past_end:
      return "ends too early";
    case e::bad_record_number:
      return "record number out of range (damaged file)";
    default:
      return "error " + std::to_string(number);
  }
}

std::string path_error_text(int errno_value) {
  switch (errno_value) {
    case ELOOP:
      return "too many levels of symbolic links";
    case ENOTDIR:
      return "a folder of the path is not a directory";
    case EISDIR:
      return "is a directory";
    default:
      // output_problem passes this empty text on as no problem, so write_result still tries the
      // write, and a console error from it is worded by error_text.
      return {};
  }
}

void report_backup_failure(std::ostream& err, const store::BackupFailed& e) {
  // The parentheses confine the choice to the folder part; without them + would bind first and the
  // whole sum would become the condition.
  report(err, visible_path(e.path),
         error_text(e.number) + "; the backup could not be made, nothing changed" +
             (e.folder_left ? "; its unfinished folder " + visible_path(e.folder) + " is left" : ""));
}

// Takes the raw path: it is escaped here, and a path already escaped would have its backslashes
// escaped again.
std::string old_files_text(const std::string& backup) {
  return "; the old files are in " + visible_path(backup);
}

}  // namespace commands
