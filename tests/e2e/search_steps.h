#pragma once
// Steps through the main menu and the search screen that the report tests share; each waits for the
// screen it leads to and says whether it came.
#include <sys/wait.h>

#include <string>

#include "harness.h"

namespace e2e {

inline bool search_screen(Terminal& t, const char* state) {
  return t.wait_for_text_at(2, 76, state) && t.wait_for_text_at(24, 29, " Press ESCape To Exit ") &&
         t.wait_for_text_at(20, 27, " F1 = LIST ALPHABETICALLY");
}

// From the main menu through the report choice (1 screen only, 2 sheet paper).
inline bool to_search_screen(Terminal& t, const char* choice, const char* state) {
  if (!t.wait_for_text(16, "6  EXIT TO DOS", 15)) return false;
  t.send("2");
  if (!t.wait_for_text("3  MAIN MENU")) return false;
  t.send(choice);
  return search_screen(t, state);
}

// The statistics window with its counts (searched < 0: not looked at).
inline bool statistics(Terminal& t, int matched, int searched = -1) {
  return t.wait_for_text_at(16, 28, "[ Any Key to Continue ]") &&
         t.wait_for_text_at(12, 27, "Matched Records =  " + std::to_string(matched) + " ") &&
         (searched < 0 || t.wait_for_text_at(13, 27, "Total Searched  =  " + std::to_string(searched) + " "));
}

// Escape from the search screen, then EXIT TO DOS: the program ends with 0.
inline bool leaves(Terminal& t) {
  t.send(keys::escape);
  if (!t.wait_for_text(16, "6  EXIT TO DOS", 15)) return false;
  t.send("6");
  const auto status = t.wait_exit();
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace e2e
