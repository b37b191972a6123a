// The speaker: single tones and the music macro player.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "console/console.h"
#include "console/text/ascii.h"

namespace console {

namespace {

// Semitones of each note letter A..G from A.
constexpr int note_offset[7] = {0, 2, -9, -7, -5, -4, -2};

// Reads the digits at pos (blanks before them skipped); false when there are none.
bool read_number(std::string_view s, std::size_t& pos, int& value) {
  std::size_t p = pos;
  while (p < s.size() && s[p] == ' ') ++p;
  if (p == s.size() || !std::isdigit(static_cast<unsigned char>(s[p]))) return false;
  long v = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
    if (v < 100000) v = v * 10 + (s[p] - '0');
    ++p;
  }
  pos = p;
  value = static_cast<int>(v);
  return true;
}

// The octave 6 frequency rounded to whole hertz, then halved and rounded (halves to even) once for
// each octave below, as the PC's note table was built.
int note_frequency(int octave, int semitones_from_a) {
  double hz = std::nearbyint(7040.0 * std::pow(2.0, semitones_from_a / 12.0));
  for (int o = 6; o > octave; --o) hz = std::nearbyint(hz / 2.0);
  return static_cast<int>(hz);
}

}  // namespace

void tone(Console& c, int frequency, double ticks) {
  flush(c);
  c.backend->sound(c.keys, frequency, ticks > 0 ? ticks / ticks_per_second : 0.0);
}

void play_tune(Console& c, std::string_view macro) {
  flush(c);
  int tempo = 120, octave = 4, length = 4;
  std::size_t pos = 0;
  while (pos < macro.size()) {
    const char ch = ascii_upper(macro[pos++]);
    int n = 0;
    switch (ch) {
      case 'T':
        if (read_number(macro, pos, n)) tempo = std::clamp(n, 32, 255);
        break;
      case 'O':
        if (read_number(macro, pos, n)) octave = std::clamp(n, 0, 6);
        break;
      case 'L':
        if (read_number(macro, pos, n)) length = std::clamp(n, 1, 64);
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int semis = note_offset[ch - 'A'];
        std::size_t p = pos;
        while (p < macro.size() && macro[p] == ' ') ++p;
        if (p < macro.size() && (macro[p] == '#' || macro[p] == '+')) {
          ++semis;
          pos = p + 1;
        } else if (p < macro.size() && macro[p] == '-') {
          --semis;
          pos = p + 1;
        }
        int note_length = length;
        if (read_number(macro, pos, n) && n >= 1 && n <= 64) note_length = n;
        double seconds = 240.0 / tempo / note_length;
        // A note sounds for 7/8 of its length; the last 1/8 is silence.
        c.backend->sound(c.keys, note_frequency(octave, semis), seconds * 7.0 / 8.0);
        c.backend->idle(c.keys, seconds / 8.0);
        break;
      }
      default:
        break;  // blanks and commands the system's tunes do not use
    }
  }
}

}  // namespace console
