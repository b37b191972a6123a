#pragma once
// The main menu: the one main loop of the program.
#include <array>
#include <string_view>

#include "shell/run_state.h"

namespace shell {

inline constexpr std::array<std::string_view, 6> main_menu_entries{
    "EDIT RECORDS", "SEARCH RECORDS", "INFORMATION", "VELAIR MENU", "INSTALL", "EXIT TO DOS"};
inline constexpr std::string_view launcher_name = "VELAIR.EXE";
// The top window's inside is columns 10..70. A centred text of 61 characters would start on the
// border in column 9, so the quoted owner name is cut to 58 characters.
inline constexpr std::size_t owner_name_room = 58;

enum class MenuEnd {
  exit,              // EXIT TO DOS
  launcher_failed,   // the launcher's directory was not there: the program ends
  launcher_started,  // the launcher took over (only a test back end comes back from that)
};

// Draws the menu screen of one pass (without the selector).
void draw_main_menu(RunState& rs);
MenuEnd main_menu(RunState& rs);

}  // namespace shell
