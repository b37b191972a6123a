#pragma once
// The run state every screen shares: the console, the parameters read from PARM.OVL, and today's
// date in words. It is passed explicitly to the screens; nothing of it lives in globals.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/files/directory.h"

namespace ui {

struct Parameters {
  std::string suite_path = "C:\\VLR\\";
  std::string adv_path = "C:\\VLR\\ADV\\";
  std::string fly_path = "C:\\FLY\\";
  std::string airport_path = "C:\\VLR\\AIRPORT\\";
  std::string aircraft_path = "C:\\VLR\\AIRCRAFT\\";
  std::string owner_name = "Wilbur T. Skylander";
  int16_t foreground = 15;
  int16_t background = 0;
  std::string telephone = "(555) 010-0199";
};

// The suite's settings file, in the working directory.
inline constexpr std::string_view parameters_file = "PARM.OVL";

// The settings of a parameters file; failures go to the trap (62 for a file that ends early).
Parameters read_parameters(std::string_view file = parameters_file);

struct Context {
  console::Console& con;
  Parameters params;
  std::string date_text;  // today's date in words, refreshed by the main menu
  // The trap's disk reaction (the disk message, then the disk notice), set by the shell. A screen that
  // goes on after a failed data-file operation catches the disk error where it continues and calls
  // this; when it is empty (unit tests) the error is raised on.
  std::function<void(const console::Error&)> disk_error_reaction;
};

// The aircraft directory of the parameters, as the store takes it (its DOS path, mapped at each use).
inline console::Directory aircraft_directory(const Context& ctx) {
  return console::Directory(ctx.params.aircraft_path);
}

// Calls the disk reaction for a disk error, or raises the error on.
void react_or_rethrow(Context& ctx, const console::Error& e);

}  // namespace ui
