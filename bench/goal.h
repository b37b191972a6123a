#pragma once
// A figure's goal and whether this run met it, for the line that prints the figure: "(goal <= 15 ms:
// met)". A goal not met is told, not failed: the figures depend on the machine and its load.
#include <string>

namespace bench {

inline const char* verdict(bool met) {
  return met ? "met" : "NOT MET";
}

inline std::string goal(const std::string& text, bool met) {
  return "(goal " + text + ": " + verdict(met) + ")";
}

}  // namespace bench
