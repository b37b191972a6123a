#include "console/screen/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::KeyDecoder;
using console::RawKey;

std::vector<RawKey> drain(KeyDecoder& d) {
  std::vector<RawKey> keys;
  while (d.has_key()) keys.push_back(d.take());
  return keys;
}

// Feeds bytes at t = 0 and lets the escape timeout pass.
std::vector<RawKey> decode(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes, 0.0);
  d.flush_pending(1.0);
  return drain(d);
}

std::string show(const std::vector<RawKey>& keys) {
  std::string s;
  for (RawKey k : keys) s += "{" + std::to_string(k.ascii) + "," + std::to_string(k.scan) + "}";
  return s;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<RawKey> keys;
};

constexpr RawKey ext(uint8_t scan) {
  return {0, scan};
}

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  const std::vector<Case> cases = {
      // Function keys: xterm/tmux SS3 F1..F4 and CSI F5.., rxvt CSI 11~.., Linux console CSI [A..
      {"xterm F1", "\x1bOP", {ext(59)}},
      {"xterm F4", "\x1bOS", {ext(62)}},
      {"xterm F5", "\x1b[15~", {ext(63)}},
      {"xterm F6", "\x1b[17~", {ext(64)}},
      {"xterm F9", "\x1b[20~", {ext(67)}},
      {"xterm F10", "\x1b[21~", {ext(68)}},
      {"rxvt F1", "\x1b[11~", {ext(59)}},
      {"rxvt F3", "\x1b[13~", {ext(61)}},
      {"linux F1", "\x1b[[A", {ext(59)}},
      {"linux F5", "\x1b[[E", {ext(63)}},
      {"xterm Shift+F1", "\x1b[1;2P", {ext(84)}},
      {"xterm Ctrl+F5", "\x1b[15;5~", {ext(98)}},
      {"xterm Alt+F10", "\x1b[21;3~", {ext(113)}},
      {"old xterm Ctrl+F1", "\x1bO5P", {ext(94)}},
      {"rxvt Ctrl+F2", "\x1b[12^", {ext(95)}},
      {"rxvt Shift+F3", "\x1b[25~", {ext(86)}},
      {"xterm F11, F12", "\x1b[23~\x1b[24~", {ext(133), ext(134)}},
      // Cursor keys in the normal (CSI) and application (SS3) forms.
      {"up", "\x1b[A", {ext(72)}},
      {"down", "\x1b[B", {ext(80)}},
      {"right", "\x1b[C", {ext(77)}},
      {"left", "\x1b[D", {ext(75)}},
      {"application up, left", "\x1bOA\x1bOD", {ext(72), ext(75)}},
      // Home/End: xterm CSI H/F and SS3 H/F, tmux and Linux console 1~/4~, rxvt 7~/8~.
      {"xterm home, end", "\x1b[H\x1b[F", {ext(71), ext(79)}},
      {"xterm application home, end", "\x1bOH\x1bOF", {ext(71), ext(79)}},
      {"tmux home, end", "\x1b[1~\x1b[4~", {ext(71), ext(79)}},
      {"rxvt home, end", "\x1b[7~\x1b[8~", {ext(71), ext(79)}},
      {"ins, del, pgup, pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(82), ext(83), ext(73), ext(81)}},
      // Ctrl with the cursor keys: xterm modifier parameter, rxvt SS3 lower case and ^ final.
      {"xterm Ctrl+Left, Ctrl+Right", "\x1b[1;5D\x1b[1;5C", {ext(115), ext(116)}},
      {"xterm Ctrl+End", "\x1b[1;5F", {ext(117)}},
      {"tmux Ctrl+End", "\x1b[4;5~", {ext(117)}},
      {"rxvt Ctrl+Left, Ctrl+Right", "\x1bOd\x1bOc", {ext(115), ext(116)}},
      {"rxvt Ctrl+End", "\x1b[8^", {ext(117)}},
      {"xterm Ctrl+Home, Ctrl+PgDn", "\x1b[1;5H\x1b[6;5~", {ext(119), ext(118)}},
      {"Shift leaves cursor keys alone", "\x1b[1;2D\x1b[d\x1b[7$", {ext(75), ext(75), ext(71)}},
      {"xterm Alt+Up", "\x1b[1;3A", {ext(152)}},
      {"rxvt Alt+Left (ESC ESC [ D)", "\x1b\x1b[D", {ext(155)}},
      {"Shift+Tab", "\x1b[Z", {ext(15)}},
      // Alt+letter is ESC + letter: the PC Alt scan codes, either case.
      {"Alt+Q", "\x1bq", {ext(16)}},
      {"Alt+M", "\x1bm", {ext(50)}},
      {"Alt+Shift+A",
       "\x1b"
       "A",
       {ext(30)}},
      {"Alt+1, Alt+0",
       "\x1b"
       "1\x1b"
       "0",
       {ext(120), ext(129)}},
      {"Alt+Backspace", "\x1b\x7f", {ext(14)}},
      // Single bytes (raw mode: Ctrl+C is a key, not a signal).
      {"Ctrl+C", "\x03", {{3, 46}}},
      {"Ctrl+A, Ctrl+Z", "\x01\x1a", {{1, 30}, {26, 44}}},
      {"DEL and BS are Backspace", "\x7f\x08", {{8, 14}, {8, 14}}},
      {"CR and LF are Enter", "\r\n", {{13, 28}, {13, 28}}},
      {"application keypad Enter", "\x1bOM", {{13, 28}}},
      {"Tab", "\t", {{9, 15}}},
      {"printable", "a Z~", {{'a', 0}, {' ', 0}, {'Z', 0}, {'~', 0}}},
      {"lone Escape", "\x1b", {{27, 1}}},
      {"two Escapes", "\x1b\x1b", {{27, 1}, {27, 1}}},
      // UTF-8 characters become their code page 437 byte.
      {"e acute", "\xc3\xa9", {{130, 0}}},
      {"pound sign, block", "\xc2\xa3\xe2\x96\x88", {{156, 0}, {219, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(decode(c.bytes)), show(c.keys));
  }
}

TEST(KeyDecoder, UnknownInputIsDroppedWhole) {
  const std::vector<Case> cases = {
      {"unknown tilde number", "\x1b[99~a", {{'a', 0}}},
      {"SGR mouse report",
       "\x1b[<0;10;5M"
       "b",
       {{'b', 0}}},
      {"bracketed paste markers", "\x1b[200~\x1b[201~", {}},
      {"focus in", "\x1b[I", {}},
      {"keypad 5 (begin)", "\x1b[E", {}},
      {"kitty key report", "\x1b[97;5u", {}},
      {"intermediate byte",
       "\x1b[2 q"
       "c",
       {{'c', 0}}},
      {"an overlong sequence", "\x1b[" + std::string(100, '1') + "~d", {{'d', 0}}},
      {"sequence cut by a new one", "\x1b[1;\x1b[A", {{0, 72}}},
      {"Alt with punctuation", "\x1b;", {}},
      {"stray continuation byte",
       "\x80"
       "e",
       {{'e', 0}}},
      {"broken UTF-8 character",
       "\xc3"
       "f",
       {{'f', 0}}},
      {"no code page 437 glyph", "\xe2\x82\xac\xf0\x9f\x98\x80", {}},
      {"unfinished sequence at the timeout", "\x1b[1;5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(decode(c.bytes)), show(c.keys));
  }
}

TEST(KeyDecoder, EscapeIsDecidedByTheTimeout) {
  KeyDecoder d;
  EXPECT_FALSE(d.pending_deadline());
  d.feed("\x1b", 10.0);
  ASSERT_TRUE(d.pending_deadline());
  EXPECT_DOUBLE_EQ(*d.pending_deadline(), 10.0 + KeyDecoder::escape_timeout);
  d.flush_pending(10.010);
  EXPECT_FALSE(d.has_key());
  d.flush_pending(10.030);
  EXPECT_EQ(show(drain(d)), show({{27, 1}}));
  EXPECT_FALSE(d.pending_deadline());

  // Flushing at the very deadline decides: at these times the difference of the two clock readings
  // rounds to just under the timeout.
  for (double at : {0.1, 1.1, 2.2, 1000.3}) {
    SCOPED_TRACE(at);
    d.feed("\x1b", at);
    d.flush_pending(*d.pending_deadline());
    EXPECT_EQ(show(drain(d)), show({{27, 1}}));
    EXPECT_FALSE(d.pending_deadline());
  }

  // A sequence split over several reads within the timeout is still one key.
  d.feed("\x1b", 20.0);
  d.feed("[", 20.010);
  d.feed("1;5", 20.020);
  d.flush_pending(20.025);
  EXPECT_FALSE(d.has_key());
  d.feed("D", 20.040);
  EXPECT_EQ(show(drain(d)), show({{0, 115}}));

  // Bytes that come after the timeout are keys of their own, even if nobody flushed in between.
  d.feed("\x1b", 30.0);
  d.feed("[A", 30.100);
  EXPECT_EQ(show(drain(d)), show({{27, 1}, {'[', 0}, {'A', 0}}));

  // A UTF-8 character split over reads.
  d.feed("\xe2\x96", 40.0);
  EXPECT_FALSE(d.has_key());
  d.feed("\x91", 40.001);
  EXPECT_EQ(show(drain(d)), show({{176, 0}}));
}

}  // namespace
