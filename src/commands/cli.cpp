// The dispatcher: one table of commands, each with its options and the function that runs it.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include "commands/commands.h"
#include "commands/messages.h"
#include "console/files.h"
#include "console/printer_choice.h"

namespace commands {

namespace {

constexpr std::string_view parameters_file = "PARM.OVL";

// Everything the commands' options can set.
struct Options {
  std::string dir;
  std::string format = "csv";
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

void add_format(CLI::App& app, Options& o) {
  app.add_option("--format", o.format, "csv (the default) or json")->check(CLI::IsMember({"csv", "json"}));
}

const Command command_table[] = {
    {"export", "Write every record, in number order, as CSV or JSON",
     [](CLI::App& app, Options& o) {
       add_format(app, o);
       app.add_option("--output", o.output, "Write to FILE (replaced whole) instead of standard output")
           ->type_name("FILE");
     },
     [](const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
       return run_export(dir, o.format, o.output, out, err);
     }},
    {"import", "Add the records of a CSV or JSON file; nothing is added when any row is refused",
     [](CLI::App& app, Options& o) {
       add_format(app, o);
       app.add_option("FILE", o.input, "The file to read; - reads standard input")->required();
     },
     [](const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
       return run_import(dir, o.format, o.input, out, err);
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
  std::string p = std::filesystem::absolute(host_path).lexically_normal().string();
  if (p.empty() || p.back() != '/') p += '/';
  return p;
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
      return missing.empty() ? host : host + "/" + missing;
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
      report(err, parameters_file, "aircraft directory " + dos + ": " + error_text(e.number));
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
  app.footer(
      app.get_footer() +
      "\n\nThe full-screen program prints to --printer WHERE, else to VELAIR_PRINTER, else to LPT1.PRN\n"
      "when it exists in the working directory, else to the spooler's default destination (lp's),\n"
      "else to a new LPT1.PRN. WHERE: lp (the spooler's default destination), lp:NAME (a named\n"
      "destination), or the path of a file, FIFO or device (which gets code page 437, CR LF, form feeds).");
  Options options;
  std::vector<std::pair<CLI::App*, const Command*>> subs;
  for (const Command& c : command_table) {
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    sub->add_option("--dir", options.dir, "The aircraft directory (default: the one PARM.OVL names)")
        ->type_name("DIR");
    c.add_options(*sub, options);
    subs.emplace_back(sub, &c);
  }

  // A first word that is no option and no command: say so, rather than that a command is missing.
  if (argc > 1 && argv[1][0] != '-' &&
      std::none_of(std::begin(command_table), std::end(command_table),
                   [&](const Command& c) { return std::string_view(c.name) == argv[1]; })) {
    std::cerr << program_name << ": unknown command \"" << argv[1] << "\"\n\n" << app.help();
    return exit_usage;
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
    const std::optional<std::string> dir = options.dir.empty()
                                               ? directory_of_parameters(std::cerr, command->makes_directory)
                                               : as_directory(options.dir);
    if (!dir) return exit_failed;
    try {
      return command->run(*dir, options, std::cout, std::cerr);
    } catch (const console::Error& e) {
      report(std::cerr, *dir, error_text(e.number));
      return exit_failed;
    }
  }
  return exit_usage;
}

}  // namespace commands
