// The dispatcher: one table of commands, each with its options and the function that runs it.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iostream>
#include <optional>

#include "commands/commands.h"
#include "commands/messages.h"
#include "console/files.h"
#include "console/host_files.h"
#include "console/host_io.h"
#include "console/printer_choice.h"

namespace commands {

namespace {

constexpr std::string_view parameters_file = "PARM.OVL";

// Everything the commands' options can set.
struct Options {
  std::string dir;
  std::string format;  // empty: chosen by the file's extension
  std::string output;
  std::string input;
  bool force = false;
  bool empty = false;
  std::string by = "name";
  std::optional<std::string> text;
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

void add_format(CLI::App& app, Options& o) {
  app.add_option("--format", o.format, "csv or json (default: json for a FILE named *.json, else csv)")
      ->check(CLI::IsMember({"csv", "json"}));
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
       app.add_option(
              "--output", o.output,
              "Write to FILE, not standard output (- is standard output); a link is followed, a device, "
              "FIFO or /dev/fd/N written in place")
           ->type_name("FILE")
           ->check(named("file"));
     },
     [](const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
       return run_export(dir, format_for(o, o.output), o.output, out, err);
     }},
    {"import", "Add the records of a CSV or JSON file; nothing is added when any row is refused",
     [](CLI::App& app, Options& o) {
       add_format(app, o);
       app.add_option("FILE", o.input, "The file to read; - reads standard input")
           ->required()
           ->check(named("file"));
     },
     [](const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
       return run_import(dir, format_for(o, o.input), o.input, out, err);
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
    {"report", "Write the pages that a listing prints (by name, manufacturer or engines) as UTF-8 text",
     [](CLI::App& app, Options& o) {
       app.add_option("--by", o.by, "name (the default), manufacturer or engines")
           ->check(CLI::IsMember({"name", "manufacturer", "engines"}));
       app.add_option("TEXT", o.text, "The manufacturer or the number of engines to search for");
       app.add_option("--output", o.output, "Write to FILE (replaced whole) instead of standard output")
           ->type_name("FILE");
     },
     [](const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
       return run_report(dir, o.by, o.text, o.output, out, err);
     }},
};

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
  using console::ItemKind;
  try {
    if (!console::file_exists(parameters_file)) {
      report(err, parameters_file,
             "missing in the working directory; name the aircraft directory with --dir DIR");
      return std::nullopt;
    }
    const std::vector<ItemKind> kinds{ItemKind::text,    ItemKind::text,    ItemKind::text,
                                      ItemKind::text,    ItemKind::text,    ItemKind::text,
                                      ItemKind::integer, ItemKind::integer, ItemKind::text};
    const std::vector<console::Item> items = console::read_items(parameters_file, kinds);
    constexpr std::size_t aircraft_item = 4;
    if (items.size() <= aircraft_item) console::report_error(console::err::input_past_end);
    const std::string& dos = std::get<std::string>(items[aircraft_item]);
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

int usage_error(const CLI::App& app, const CLI::ParseError& e) {
  std::cerr << program_name << ": " << e.what() << "\n\n" << app.help();
  return exit_usage;
}

// The arguments a command does not know, each told, then its usage.
int unknown_arguments(const CLI::App& command, const std::vector<std::string>& extras) {
  for (const std::string& a : extras)
    report(std::cerr, visible(a), a.size() > 1 && a[0] == '-' ? "unknown option" : "unexpected argument");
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
  CLI::App app{
      "The aircraft directory data base. Without arguments the full-screen program runs in the\n"
      "terminal; the commands below work on the data base without one.",
      program_name};
  app.set_version_flag("--version", std::string(program_name) + " " + VELAIR_VERSION);
  app.require_subcommand(0, 1);
  app.footer(
      "Exit status: 0 done, 1 refused or failed, 2 a usage error.\n"
      "See velair-aircraft COMMAND --help for the options of a command.");
  std::optional<std::string> printer;
  app.add_option("--printer", printer, "Run the full-screen program printing to WHERE: lp, lp:NAME or a path")
      ->type_name("WHERE")
      ->check(CLI::Validator(
          [](std::string& where) {
            return console::printer_where(where) ? std::string() : "names no printer (lp, lp:NAME or a path)";
          },
          ""));
  const std::string printer_file(console::printer_file_name);
  app.footer(
      app.get_footer() +
      "\n\nThe full-screen program prints to --printer WHERE, else to VELAIR_PRINTER, else to " +
      printer_file +
      "\n"
      "when it exists in the working directory, else to the spooler's default destination (lp's),\n"
      "else to a new " +
      printer_file +
      ". WHERE: lp (the spooler's default destination), lp:NAME (a named\n"
      "destination), or the path of a file, FIFO or device (which gets code page 437, CR LF, form feeds).");
  Options options;
  std::vector<std::pair<CLI::App*, const Command*>> subs;
  for (const Command& c : command_table) {
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    sub->add_option("--dir", options.dir, "The aircraft directory (default: the one PARM.OVL names)")
        ->type_name("DIR")
        ->check(named("directory"));
    c.add_options(*sub, options);
    sub->allow_extras();
    subs.emplace_back(sub, &c);
  }

  // A first word that is no command and no option of the program: say so, rather than that a command
  // is missing.
  if (argc > 1 && argv[1][0] != '-' &&
      std::none_of(std::begin(command_table), std::end(command_table),
                   [&](const Command& c) { return std::string_view(c.name) == argv[1]; })) {
    std::cerr << program_name << ": unknown command \"" << visible(argv[1]) << "\"\n\n" << app.help();
    return exit_usage;
  }
  if (argc > 1 && argv[1][0] == '-') {
    const std::string option = std::string(argv[1]).substr(0, std::string_view(argv[1]).find('='));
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
    app.parse(argc, argv);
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
    if (!sub->remaining().empty()) return unknown_arguments(*sub, sub->remaining());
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
