// The dispatcher: one table of commands, each with its options and the function that runs it.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/messages.h"
#include "console/console.h"
#include "console/files/dos_files.h"
#include "console/files/host_files.h"
#include "console/files/host_io.h"
#include "console/printer/printer_choice.h"
#include "console/system.h"
#include "ui/context.h"

namespace commands {

namespace {

// Everything the commands' options can set.
struct Options {
  std::string dir;
  std::string format;  // empty: chosen by the file's extension
  std::string output;
  std::string input;
  bool force = false;
  bool empty = false;
  ImportOptions import;
  std::string by = "name";
  std::optional<std::string> text;
  std::optional<std::string> printer;      // report --printer: WHERE, or empty for the automatic choice
  std::vector<std::string> operands_left;  // arguments past a command's own, each a usage error
};

struct Command {
  const char* name;
  const char* summary;
  void (*add_options)(CLI::App& app, Options& o);
  int (*run)(const std::string& dir, const Options& o, std::ostream& out, std::ostream& err);
  bool makes_directory = false;  // the directory may be missing: the command creates it
};

// An empty DIR or FILE is what an unset variable in a script gives; it never means the default.
CLI::Validator named(const std::string& what) {
  return CLI::Validator(
      [what](std::string& s) { return s.empty() ? "empty " + what + " name" : std::string(); }, "", "");
}

// The value of an option is the argument after it, whatever it starts with; "--" there is the end of
// the options written one place too early, never a name.
CLI::Option* add_name_option(CLI::App& app, const std::string& option, std::string& value,
                             const std::string& placeholder, const std::string& what,
                             const std::string& description) {
  const std::string misplaced_end = "\"--\" is no " + what + " name (a " + placeholder +
                                    " that starts with - goes right after " + option + ")";
  return app.add_option(option, value, description)
      ->type_name(placeholder)
      ->check(CLI::Validator(
          [misplaced_end](std::string& s) { return s == "--" ? misplaced_end : std::string(); }, "", ""))
      ->check(named(what));
}

// An option that takes one of `values`, its placeholder naming them: --by name|manufacturer|engines.
void add_choice(CLI::App& app, const std::string& name, std::string& value,
                const std::vector<std::string>& values, const std::string& description) {
  std::string shown;
  for (const std::string& v : values) shown += (shown.empty() ? "" : "|") + v;
  app.add_option(name, value, description)->check(CLI::IsMember(values).description(""))->type_name(shown);
}

CLI::Option* add_output(CLI::App& app, Options& o, const std::string& description) {
  return add_name_option(app, "--output", o.output, "FILE", "file", description);
}

// A WHERE of the printer: lp, lp:NAME or a path.
CLI::Validator printer_check() {
  return CLI::Validator(
      [](std::string& where) {
        return console::printer_where(where) ? std::string() : "names no printer (lp, lp:NAME or a path)";
      },
      "");
}

void add_format(CLI::App& app, Options& o) {
  add_choice(app, "--format", o.format, {"csv", "json"},
             "The format (default: json for a FILE named *.json, else csv)");
}

// --format when given, else the extension of the file: .json (any case) is JSON, anything else -
// standard input and output too - CSV.
std::string format_for(const Options& o, const std::string& file) {
  if (!o.format.empty()) return o.format;
  const std::size_t dot = file.find_last_of("./");
  std::string extension = dot == std::string::npos || file[dot] != '.' ? "" : file.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == "json" ? "json" : "csv";
}

const Command command_table[] = {
    {"export", "Write every record, in number order, as CSV or JSON",
     [](CLI::App& app, Options& o) {
       add_format(app, o);
       add_output(app, o,
                  "Write to FILE, not standard output (- is standard output); a link is followed, a "
                  "device, FIFO or /dev/fd/N written in place");
     },
     [](const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
       return run_export(dir, format_for(o, o.output), o.output, out, err);
     }},
    {"import",
     "Add the records of a CSV or JSON file (--update: and replace those under their numbers); "
     "nothing is written when any row is refused",
     [](CLI::App& app, Options& o) {
       add_format(app, o);
       app.add_flag("--update", o.import.update,
                    "A row whose number holds a record replaces it (a column the file lacks keeps the "
                    "record's value); a row equal to the record leaves it alone");
       app.add_flag("--dry-run", o.import.dry_run,
                    "Read and check everything and say what the import would do; write nothing");
       app.add_flag("--verbose", o.import.verbose,
                    "A line for each record added or replaced, naming the columns that change");
       app.add_option("FILE", o.input,
                      "The file to read; - reads standard input (after --, as in import -- -x.csv, a name "
                      "may start with -)")
           ->required()
           ->check(named("file"));
     },
     [](const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
       return run_import(dir, format_for(o, o.input), o.input, out, err, o.import);
     }},
    {"check", "Report every problem of the data base, one a line, and their count (reads only)",
     [](CLI::App&, Options&) {},
     [](const std::string& dir, const Options&, std::ostream& out, std::ostream& err) {
       return run_check(dir, out, err);
     }},
    {"repair", "Back up the data base into a new folder, then mend every problem check finds",
     [](CLI::App&, Options&) {},
     [](const std::string& dir, const Options&, std::ostream& out, std::ostream& err) {
       return run_repair(dir, out, err);
     }},
    {"install", "Make a new data base, as the INSTALL screen does (DIR is created when missing)",
     [](CLI::App& app, Options& o) {
       app.add_flag("--force", o.force, "Replace an existing data base, after a backup of its files");
       app.add_flag("--empty", o.empty, "Without the sample record");
     },
     [](const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
       return run_install(dir, o.force, o.empty, out, err);
     },
     true},
    {"report",
     "Write the pages that a listing prints (by name, manufacturer or engines) as UTF-8 text, or print "
     "them",
     [](CLI::App& app, Options& o) {
       add_choice(app, "--by", o.by, {"name", "manufacturer", "engines"}, "The listing (default: name)");
       app.add_option("TEXT", o.text, "The manufacturer or the number of engines to search for");
       CLI::Option* output = add_output(app, o, "Write to FILE (replaced whole) instead of standard output");
       app.add_option("--printer", o.printer,
                      "Print the pages as one document on WHERE (lp, lp:NAME or a path); without WHERE on "
                      "the full-screen program's printer (--printer=WHERE for one that starts with -)")
           ->expected(0, 1)
           ->type_name("[WHERE]")
           ->check(printer_check())
           ->excludes(output);
     },
     [](const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
       return run_report(dir, o.by, o.text, o.output, o.printer, out, err);
     }},
};

bool is_command(const std::string& word) {
  return std::any_of(std::begin(command_table), std::end(command_table),
                     [&](const Command& c) { return c.name == word; });
}

std::string as_directory(const std::string& host_path) {
  std::string p = console::absolute_host_path(host_path);
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

// The directory --dir names; nothing, after the message, when it names a drive that is not there.
std::optional<std::string> directory_of_option(const std::string& dir, std::ostream& err) {
  try {
    return as_directory(dir);
  } catch (const console::Error& e) {
    // Named as a directory, as every message names it.
    report(err, visible_path(console::split_host_path(dir).name.empty() ? dir : dir + "/"),
           error_text(e.number));
    return std::nullopt;
  }
}

// A DOS directory whose last folders do not exist yet: the existing start is mapped as the full-screen
// program maps it, the missing folders are kept as written. Raises the mapping's error when even the
// start cannot be mapped (another drive, a name that is no directory).
std::string map_new_directory(const std::string& dos) {
  std::string start = dos;
  while (!start.empty() && (start.back() == '\\' || start.back() == '/')) start.pop_back();
  std::string missing;
  for (;;) {
    try {
      std::string host = console::map_path(start.empty() ? std::string(".") : start);
      if (missing.empty()) return host;
      return host.back() == '/' ? host + missing : host + "/" + missing;
    } catch (const console::Error& e) {
      const std::size_t cut = start.find_last_of("\\/:");
      if (e.number != console::err::path_not_found || cut == std::string::npos) throw;
      const std::string folder = start.substr(cut + 1);
      missing = missing.empty() ? folder : folder + "/" + missing;
      start.resize(start[cut] == ':' ? cut + 1 : cut);
    }
  }
}

// The aircraft directory of PARM.OVL in the working directory, mapped as the full-screen program
// maps it; the file is read, never created. For a command that makes the directory, folders that do
// not exist yet are allowed.
std::optional<std::string> directory_of_parameters(std::ostream& err, bool may_be_missing) {
  using ui::parameters_file;
  try {
    if (!console::file_exists(parameters_file)) {
      report(err, parameters_file,
             "missing in the working directory; name the aircraft directory with --dir DIR");
      return std::nullopt;
    }
    const std::string dos = ui::read_parameters().aircraft_path;
    try {
      return as_directory(may_be_missing ? map_new_directory(dos) : console::map_path(dos));
    } catch (const console::Error& e) {
      report(err, parameters_file, "aircraft directory " + visible(dos) + ": " + error_text(e.number));
      return std::nullopt;
    }
  } catch (const console::Error& e) {
    report(err, parameters_file, error_text(e.number));
    return std::nullopt;
  }
}

// ---- help, in 80 columns ----

constexpr std::size_t help_width = 80;
constexpr std::size_t help_column = 22;  // where the words on an option or a command start

// The words of text in lines of at most help_width columns from `indent` on, every line but the
// first indented by that many blanks; a line break of the text is kept.
std::string wrapped(std::string_view text, std::size_t indent) {
  const std::size_t room = help_width - indent;
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string line;
    for (std::size_t w = start; w < end;) {
      const std::size_t blank = std::min(text.find(' ', w), end);
      const std::string_view word = text.substr(w, blank - w);
      if (!line.empty() && line.size() + 1 + word.size() > room) {
        out += line + '\n' + std::string(indent, ' ');
        line.clear();
      }
      if (!word.empty()) line += (line.empty() ? "" : " ") + std::string(word);
      w = blank + 1;
    }
    out += line;
    if (end == text.size()) return out;
    out += '\n' + std::string(indent, ' ');
    start = end + 1;
  }
}

// "  NAME   words...", the words from help_column on (on the next line when NAME reaches it).
std::string help_row(const std::string& name, const std::string& words) {
  std::string row = "  " + name;
  row += row.size() + 2 > help_column ? '\n' + std::string(help_column, ' ')
                                      : std::string(help_column - row.size(), ' ');
  return row + wrapped(words, help_column) + '\n';
}

// The argument library's layout, but within help_width columns, and with the values named by their
// placeholder alone (FILE, csv|json), with no type or "REQUIRED" beside it.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    return help_row(make_option_name(opt, is_positional) + make_option_opts(opt), opt->get_description());
  }
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_positional() || opt->get_type_size() == 0 ? std::string() : " " + opt->get_type_name();
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    return help_row(sub->get_name(), sub->get_description());
  }
  std::string make_description(const CLI::App* app) const override {
    return wrapped(app->get_description(), 0) + '\n';
  }
  // The groups of options follow each other with no blank line between them but their heading's.
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::string help = make_description(app) + make_usage(app, name) + make_positionals(app);
    for (const std::string& group : app->get_groups()) {
      const std::vector<const CLI::Option*> in_group = app->get_options(
          [&](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
      if (!group.empty() && !in_group.empty()) help += make_group(group, false, in_group);
    }
    return help + make_subcommands(app, mode) + '\n' + make_footer(app);
  }
  // The arguments listed are those of the help: one that takes what is left over has no group.
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = "Usage: " + name;
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty())
      usage += " [OPTIONS]";
    for (const CLI::Option* o : app->get_options())
      if (o->get_positional() && !o->get_group().empty()) usage += " " + make_option_usage(o);
    if (!app->get_subcommands({}).empty()) usage += " [COMMAND]";
    return usage + '\n';
  }
};

constexpr const char* exit_status_text = "Exit status: 0 done, 1 refused or failed, 2 a usage error.";

// What the full-screen program's help says beyond its option: where it prints, and the variables it
// reads.
std::string full_screen_footer() {
  const std::string file(console::printer_file_name);
  return wrapped("The full-screen program prints to --printer WHERE, else to " +
                     std::string(console::printer_variable) + ", else to " + file +
                     " when it exists in the working directory, else to the spooler's default destination "
                     "(lp's), else to a new " +
                     file +
                     " (report --printer without WHERE prints there too). WHERE: lp (the spooler's default "
                     "destination), lp:NAME (a named destination), or the path of a file, FIFO or device "
                     "(which gets code page 437, CR LF, form feeds)." +
                     (console::system_spooler_output_files
                          ? " lp:NAME=FILE is the printer NAME with each document written into FILE (for a "
                            "printer that asks for a file name)."
                          : ""),
                 0) +
         "\n\nEnvironment:\n" +
         help_row(std::string(console::printer_variable), "The printer, as --printer WHERE") +
         help_row(std::string(console::listing_rate_variable),
                  "Rows a second of a listing on the screen (18.2 if unset; 0: no pacing)");
}

int usage_error(const CLI::App& app, const CLI::ParseError& e) {
  std::cerr << program_name << ": " << e.what() << "\n\n" << app.help();
  return exit_usage;
}

// The arguments a command does not know, each told, then its usage: options it has not, and the
// arguments past its own (after a "--" every one, whatever it starts with).
int unknown_arguments(const CLI::App& command, const std::vector<std::string>& options,
                      const std::vector<std::string>& operands) {
  for (const std::string& a : options)
    if (a != "--") report(std::cerr, visible(a), "unknown option");
  for (const std::string& a : operands) report(std::cerr, visible(a), "unexpected argument");
  std::cerr << '\n' << command.help(program_name);
  return exit_usage;
}

// What is wrong with the aircraft directory when it is there but no directory; empty when it is one
// or is missing (which each command tells, or install mends).
std::string directory_problem(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  console::HostStat st;
  const int e = -console::host_io().stat(dir, st);
  if (e > 0) return path_error_text(e);
  return st.type == console::HostFileType::directory ? std::string() : "is not a directory";
}

}  // namespace

int run_command_line(int argc, char** argv, FullScreen full_screen) {
  std::vector<std::string> args(argv, argv + argc);
  // "--" before the command ends the program's options: the command follows, whatever it starts with.
  const bool options_ended = args.size() > 1 && args[1] == "--";
  if (options_ended) {
    args.erase(args.begin() + 1);
    if (args.size() == 1) return full_screen(std::nullopt);
  }
  // Where the system's programs take "/?" for help, it is --help, up to a "--".
  if (console::system::slash_question_is_help())
    for (std::size_t i = options_ended ? 2 : 1; i < args.size() && args[i] != "--"; ++i)
      if (args[i] == "/?") args[i] = "--help";

  CLI::App app{
      "The aircraft directory data base. Without arguments the full-screen program runs in the "
      "terminal; the commands below work on the data base without one.",
      program_name};
  app.formatter(std::make_shared<HelpFormatter>());
  app.get_formatter()->label("Positionals", "Arguments");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", std::string(program_name) + " " + VELAIR_VERSION);
  app.require_subcommand(0, 1);
  std::optional<std::string> printer;
  app.add_option("--printer", printer, "Run the full-screen program printing to WHERE: lp, lp:NAME or a path")
      ->type_name("WHERE")
      ->check(printer_check());
  Options options;
  std::vector<std::pair<CLI::App*, const Command*>> subs;
  for (const Command& c : command_table) {
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    sub->group("Commands");
    sub->footer(exit_status_text);
    add_name_option(
        *sub, "--dir", options.dir, "DIR", "directory",
        "The aircraft directory (default: the one " + std::string(ui::parameters_file) + " names)");
    c.add_options(*sub, options);
    // Takes the arguments past the command's own, so that after a "--" they stay the command's:
    // each is told.
    sub->add_option("operands", options.operands_left)->group("");
    sub->allow_extras();
    subs.emplace_back(sub, &c);
  }
  app.footer(std::string(exit_status_text) + "\nSee " + program_name +
             " COMMAND --help for the options of a command.\n\n" + full_screen_footer());

  // A first word that is no command and no option of the program: say so, rather than that a command
  // is missing.
  if (args.size() > 1 && (options_ended || args[1][0] != '-') && !is_command(args[1])) {
    std::cerr << program_name << ": unknown command \"" << visible(args[1]) << "\"\n\n" << app.help();
    return exit_usage;
  }
  if (args.size() > 1 && args[1][0] == '-') {
    const std::string option = args[1].substr(0, args[1].find('='));
    if (!app.get_option_no_throw(option)) {
      const bool of_a_command = std::any_of(subs.begin(), subs.end(), [&](const auto& s) {
        return option.size() > 1 && s.first->get_option_no_throw(option) != nullptr;
      });
      report(std::cerr, visible(option),
             of_a_command ? "an option of the commands; give it after the command" : "unknown option");
      std::cerr << '\n' << app.help();
      return exit_usage;
    }
  }
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);  // as the library takes them
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::ParseError& e) {
    return usage_error(app, e);
  }

  const bool command_given =
      std::any_of(subs.begin(), subs.end(), [](const auto& s) { return s.first->parsed(); });
  if (printer && command_given) {
    std::cerr << program_name << ": --printer is for the full-screen program, not for a command\n";
    return exit_usage;
  }
  if (printer) return full_screen(*printer);
  if (!command_given) {
    std::cerr << program_name << ": a command is required\n\n" << app.help();
    return exit_usage;
  }
  for (auto [sub, command] : subs) {
    if (!sub->parsed()) continue;
    if (sub->remaining_size() > 0 || !options.operands_left.empty())
      return unknown_arguments(*sub, sub->remaining(), options.operands_left);
    const std::optional<std::string> dir = options.dir.empty()
                                               ? directory_of_parameters(std::cerr, command->makes_directory)
                                               : directory_of_option(options.dir, std::cerr);
    if (!dir) return exit_failed;
    if (const std::string problem = directory_problem(*dir); !problem.empty()) {
      report(std::cerr, visible_path(*dir), problem);
      return exit_failed;
    }
    tell_lock_notices(std::cerr);
    try {
      const int status = command->run(*dir, options, std::cout, std::cerr);
      // A result that never reached standard output (a full disk, a closed pipe) is no success.
      if (status == exit_done && !(std::cout << std::flush)) {
        report(std::cerr, "standard output", "cannot be written");
        return exit_failed;
      }
      return status;
    } catch (const console::Error& e) {
      report(std::cerr, visible_path(*dir), error_text(e.number));
      return exit_failed;
    }
  }
  return exit_usage;
}

}  // namespace commands
