#include "console/screen/key_decoder.h"

#include <array>
#include <vector>

#include "console/text/ascii.h"
#include "console/text/cp437.h"

namespace console {

namespace {

// Modifier bits as the xterm parameter carries them (parameter - 1).
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_meta = 8;

// The keys that arrive as escape sequences.
using Key = PcKey;
// Function keys are Key::f1 plus 0..11; kept as an int offset beside the enum.
struct SeqKey {
  Key key = Key::none;
  int fn = 0;  // 1..12 when key == Key::f1
};

// PC scan codes of the letters A..Z (Ctrl+letter and Alt+letter carry them).
constexpr std::array<uint8_t, 26> letter_scan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct NavCodes {
  uint8_t plain, ctrl, alt;
};

NavCodes nav_codes(Key k) {
  switch (k) {
    case Key::home:
      return {scan::home, 119, 151};
    case Key::up:
      return {scan::up, 141, 152};
    case Key::page_up:
      return {scan::page_up, 132, 153};
    case Key::left:
      return {scan::left, scan::ctrl_left, 155};
    case Key::right:
      return {scan::right, scan::ctrl_right, 157};
    case Key::end:
      return {scan::end, scan::ctrl_end, 159};
    case Key::down:
      return {scan::down, 145, 160};
    case Key::page_down:
      return {scan::page_down, 118, 161};
    case Key::ins:
      return {scan::ins, 146, 162};
    case Key::del:
      return {scan::del, 147, 163};
    default:
      return {0, 0, 0};
  }
}

// The PC key of a sequence key with its modifiers. Alt wins over Ctrl, Ctrl over Shift, as on the PC;
// Shift leaves the cursor and editing keys as they are.
}  // namespace

std::optional<RawKey> pc_extended_key(PcKey key, int fn, bool shift, bool ctrl, bool alt) {
  if (key == Key::f1) {
    if (fn < 1 || fn > 12) return std::nullopt;
    if (fn <= 10) {
      const uint8_t i = static_cast<uint8_t>(fn - 1);
      if (alt) return RawKey{0, static_cast<uint8_t>(104 + i)};
      if (ctrl) return RawKey{0, static_cast<uint8_t>(94 + i)};
      if (shift) return RawKey{0, static_cast<uint8_t>(84 + i)};
      return RawKey{0, static_cast<uint8_t>(scan::f1 + i)};
    }
    const uint8_t i = static_cast<uint8_t>(fn - 11);
    if (alt) return RawKey{0, static_cast<uint8_t>(139 + i)};
    if (ctrl) return RawKey{0, static_cast<uint8_t>(137 + i)};
    if (shift) return RawKey{0, static_cast<uint8_t>(135 + i)};
    return RawKey{0, static_cast<uint8_t>(133 + i)};
  }
  if (key == Key::none) return std::nullopt;
  const NavCodes c = nav_codes(key);
  if (alt) return RawKey{0, c.alt};
  if (ctrl) return RawKey{0, c.ctrl};
  return RawKey{0, c.plain};
}

// The key of the number in ESC [ n ~ (and rxvt's ESC [ n ^ / $ / @).

namespace {

std::optional<RawKey> pc_key(SeqKey k, int mods) {
  return pc_extended_key(k.key, k.fn, (mods & mod_shift) != 0, (mods & mod_ctrl) != 0,
                         (mods & (mod_alt | mod_meta)) != 0);
}

SeqKey tilde_key(long n) {
  switch (n) {
    case 1:
      return {Key::home};  // Linux console, tmux
    case 2:
      return {Key::ins};
    case 3:
      return {Key::del};
    case 4:
      return {Key::end};  // Linux console, tmux
    case 5:
      return {Key::page_up};
    case 6:
      return {Key::page_down};
    case 7:
      return {Key::home};  // rxvt
    case 8:
      return {Key::end};  // rxvt
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return {Key::f1, static_cast<int>(n - 10)};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return {Key::f1, static_cast<int>(n - 11)};
    case 23:
    case 24:
      return {Key::f1, static_cast<int>(n - 12)};
    default:
      return {};
  }
}

// rxvt sends Shift+F3..Shift+F10 as ESC [ 25 ~ .. ESC [ 34 ~ (Shift+F1/F2 coincide with F11/F12).
std::optional<int> rxvt_shifted_fn(long n) {
  switch (n) {
    case 25:
      return 3;
    case 26:
      return 4;
    case 28:
      return 5;
    case 29:
      return 6;
    case 31:
      return 7;
    case 32:
      return 8;
    case 33:
      return 9;
    case 34:
      return 10;
    default:
      return std::nullopt;
  }
}

// The key of a final byte shared by the CSI and SS3 forms (cursor keys, Home, End, F1..F4).
SeqKey letter_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return {Key::up};
    case 'B':
      return {Key::down};
    case 'C':
      return {Key::right};
    case 'D':
      return {Key::left};
    case 'H':
      return {Key::home};
    case 'F':
      return {Key::end};
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return {Key::f1, final_byte - 'P' + 1};
    default:
      return {};
  }
}

// Parameters of a CSI sequence: numbers separated by ";"; a missing number is -1. Anything else
// (private leaders, sub-parameters) makes the sequence one no key sends for us.
std::optional<std::vector<long>> parse_params(const std::string& s) {
  std::vector<long> params;
  long cur = -1;
  for (char ch : s) {
    if (ch >= '0' && ch <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (ch - '0');
      if (cur > 100000) return std::nullopt;
    } else if (ch == ';') {
      params.push_back(cur);
      cur = -1;
    } else {
      return std::nullopt;
    }
  }
  params.push_back(cur);
  return params;
}

int modifier_bits(long param) {
  return param >= 1 ? static_cast<int>(param - 1) : 0;
}

}  // namespace

RawKey KeyDecoder::take() {
  RawKey k = keys_.front();
  keys_.pop_front();
  return k;
}

std::optional<double> KeyDecoder::pending_deadline() const {
  if (state_ == State::ground) return std::nullopt;
  return last_byte_ + escape_timeout;
}

void KeyDecoder::feed(std::string_view bytes, double now_seconds) {
  if (bytes.empty()) return;
  flush_pending(now_seconds);
  for (char ch : bytes) byte(static_cast<uint8_t>(ch));
  last_byte_ = now_seconds;
}

void KeyDecoder::flush_pending(double now_seconds) {
  // The same sum as pending_deadline: a difference of the two times can round below the timeout at
  // the very deadline, and a caller that waited for it would find nothing decided and wait again.
  if (state_ == State::ground || now_seconds < last_byte_ + escape_timeout) return;
  switch (state_) {
    case State::escape:
      emit({key_code::escape, scan::escape});
      break;
    case State::escape_escape:
      emit({key_code::escape, scan::escape});
      emit({key_code::escape, scan::escape});
      break;
    case State::ss3:
      // "ESC O" with nothing after it is Alt+Shift+O.
      if (seq_.empty() && !alt_) emit({0, letter_scan['O' - 'A']});
      break;
    default:
      break;  // an unfinished sequence or character is dropped whole
  }
  reset();
}

void KeyDecoder::alt_key(uint8_t b) {
  if (b >= 'a' && b <= 'z') {
    emit({0, letter_scan[b - 'a']});
  } else if (b >= 'A' && b <= 'Z') {
    emit({0, letter_scan[b - 'A']});
  } else if (b >= '1' && b <= '9') {
    emit({0, static_cast<uint8_t>(120 + (b - '1'))});
  } else if (b == '0') {
    emit({0, 129});
  } else if (b == '-') {
    emit({0, 130});
  } else if (b == '=') {
    emit({0, 131});
  } else if (b == 127 || b == 8) {
    emit({0, scan::backspace});
  } else if (b == 13) {
    emit({0, scan::enter});
  }
  // Other Alt combinations have no PC key code: dropped.
}

void KeyDecoder::byte(uint8_t b) {
  switch (state_) {
    case State::ground:
      ground_byte(b);
      return;

    case State::escape:
      if (b == '[') {
        state_ = State::csi;
      } else if (b == 'O') {
        state_ = State::ss3;
      } else if (b == 27) {
        state_ = State::escape_escape;
      } else if (b >= 0x80) {
        // Alt with a non-ASCII character: no PC code for it; keep the character.
        reset();
        ground_byte(b);
      } else {
        reset();
        alt_key(b);
      }
      return;

    case State::escape_escape:
      if (b == '[' || b == 'O') {
        alt_ = true;
        state_ = b == '[' ? State::csi : State::ss3;
      } else if (b == 27) {
        emit({key_code::escape, scan::escape});  // three in a row: the first was a key of its own
      } else {
        emit({key_code::escape, scan::escape});
        state_ = State::escape;
        byte(b);
      }
      return;

    case State::csi:
      if (seq_.empty() && b == '[') {
        state_ = State::csi_linux_f;
      } else if (b >= 0x30 && b <= 0x3f) {
        if (seq_.size() < 32)
          seq_.push_back(static_cast<char>(b));
        else
          seq_ = "!";  // far too long for a key: read to its end, then drop it
      } else if ((b >= 0x40 && b <= 0x7e) || b == '$') {
        // '$' is an intermediate byte for ECMA-48, but rxvt ends its Shift sequences with it.
        finish_csi(b);
        reset();
      } else if (b >= 0x20 && b <= 0x2f) {
        seq_ = "!";  // an intermediate byte: no key of ours has one
      } else {
        // A byte that cannot continue a sequence ends it unfinished; the byte counts on its own.
        reset();
        ground_byte(b);
      }
      return;

    case State::csi_linux_f:
      if (b >= 'A' && b <= 'E') {
        if (auto k = pc_key({Key::f1, b - 'A' + 1}, alt_ ? mod_alt : 0)) emit(*k);
        reset();
      } else if (b >= 0x40 && b <= 0x7e) {
        reset();
      } else {
        reset();
        ground_byte(b);
      }
      return;

    case State::ss3:
      if ((b >= '0' && b <= '9') || b == ';') {
        if (seq_.size() < 8) seq_.push_back(static_cast<char>(b));
      } else if (b >= 0x40 && b <= 0x7e) {
        finish_ss3(b);
        reset();
      } else {
        reset();
        ground_byte(b);
      }
      return;

    case State::utf8:
      if ((b & 0xc0) == 0x80) {
        code_point_ = (code_point_ << 6) | (b & 0x3f);
        if (--utf8_left_ == 0) {
          reset();
          if (auto c = cp437_from_unicode(code_point_); c && *c >= 32 && *c != 127) emit({*c, 0});
        }
      } else {
        reset();  // a broken character is dropped; the byte starts afresh
        ground_byte(b);
      }
      return;
  }
}

void KeyDecoder::ground_byte(uint8_t b) {
  if (b == 27) {
    state_ = State::escape;
  } else if (b == 0) {
    emit({0, 3});  // Ctrl+2 / Ctrl+Space
  } else if (b == 8 || b == 127) {
    emit({key_code::backspace, scan::backspace});
  } else if (b == 9) {
    emit({9, 15});
  } else if (b == 10 || b == 13) {
    emit({key_code::enter, scan::enter});
  } else if (b <= 26) {
    emit({b, letter_scan[b - 1]});
  } else if (b < 32) {
    static constexpr std::array<uint8_t, 4> scans = {43, 27, 7, 12};  // Ctrl+\ ] ^ _
    emit({b, scans[b - 28]});
  } else if (b < 127) {
    emit({b, 0});
  } else if (b >= 0xc2 && b <= 0xdf) {
    state_ = State::utf8;
    code_point_ = b & 0x1f;
    utf8_left_ = 1;
  } else if (b >= 0xe0 && b <= 0xef) {
    state_ = State::utf8;
    code_point_ = b & 0x0f;
    utf8_left_ = 2;
  } else if (b >= 0xf0 && b <= 0xf4) {
    state_ = State::utf8;
    code_point_ = b & 0x07;
    utf8_left_ = 3;
  }
  // Stray continuation bytes and bytes no UTF-8 character starts with are dropped.
}

void KeyDecoder::finish_csi(uint8_t final_byte) {
  auto parsed = parse_params(seq_);
  if (!parsed) return;
  const std::vector<long>& p = *parsed;
  const int extra = alt_ ? mod_alt : 0;
  std::optional<RawKey> key;
  switch (final_byte) {
    case '~':
    case '^':
    case '$':
    case '@': {
      int mods = final_byte == '^'   ? mod_ctrl
                 : final_byte == '$' ? mod_shift
                 : final_byte == '@' ? mod_ctrl | mod_shift
                                     : 0;
      if (final_byte == '~' && p.size() >= 2) mods = modifier_bits(p[1]);
      if (auto fn = rxvt_shifted_fn(p[0])) {
        key = pc_key({Key::f1, *fn}, mods | mod_shift | extra);
      } else {
        key = pc_key(tilde_key(p[0]), mods | extra);
      }
      break;
    }
    case 'Z':
      if (p.size() == 1 && p[0] < 0) key = RawKey{0, 15};  // Shift+Tab
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Shift+cursor keys
      if (p.size() == 1 && p[0] < 0)
        key = pc_key(letter_key(static_cast<uint8_t>(ascii_upper(static_cast<char>(final_byte)))),
                     mod_shift | extra);
      break;
    default:
      // ESC [ A, ESC [ 1 ; 5 D, ESC [ 1 ; 2 P ...: the first number, when present, is 1.
      if (p.size() <= 2 && (p[0] < 0 || p[0] == 1)) {
        key = pc_key(letter_key(final_byte), (p.size() == 2 ? modifier_bits(p[1]) : 0) | extra);
      }
      break;
  }
  if (key) emit(*key);
}

void KeyDecoder::finish_ss3(uint8_t final_byte) {
  // Old xterms put the modifier between O and the letter: ESC O 5 P is Ctrl+F1.
  int mods = alt_ ? mod_alt : 0;
  if (!seq_.empty()) {
    auto p = parse_params(seq_);
    if (!p || p->size() != 1) return;
    mods |= modifier_bits(p->front());
  }
  if (final_byte >= 'a' && final_byte <= 'd') {  // rxvt Ctrl+cursor keys
    if (auto k = pc_key(letter_key(static_cast<uint8_t>(ascii_upper(static_cast<char>(final_byte)))),
                        mods | mod_ctrl))
      emit(*k);
    return;
  }
  if (final_byte == 'M') {  // keypad Enter in application mode
    emit({key_code::enter, scan::enter});
    return;
  }
  if (final_byte >= 'j' && final_byte <= 'y') {  // application keypad: * + , - . / 0..9
    static constexpr std::string_view keypad = "*+,-./0123456789";
    emit({static_cast<uint8_t>(keypad[final_byte - 'j']), 0});
    return;
  }
  if (final_byte == 'X') {
    emit({'=', 0});
    return;
  }
  if (auto k = pc_key(letter_key(final_byte), mods)) emit(*k);
}

}  // namespace console
