#pragma once
// Terminal input bytes to PC keys. One table covers what xterm, tmux, the rxvt family and the Linux
// console send for the keys the system knows, in the CSI and the SS3 forms and with the xterm modifier
// parameter (ESC [ 1 ; 5 D is Ctrl+Left). The decoder does no I/O: it is fed bytes and the time they
// arrived, so an Escape key against the start of an escape sequence is decided by the clock alone.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

// The navigation and function keys, whatever sends them (a terminal's sequence, a console's key
// event).
enum class PcKey { none, up, down, right, left, home, end, ins, del, page_up, page_down, f1 };
// The PC keyboard's code for such a key with its modifiers (fn: 1..12 for PcKey::f1); nothing for a
// key the PC has no code for.
std::optional<RawKey> pc_extended_key(PcKey key, int fn, bool shift, bool ctrl, bool alt);

class KeyDecoder {
 public:
  // A lone Escape (or an unfinished sequence) is decided this long after its last byte.
  static constexpr double escape_timeout = 0.025;

  // Decodes bytes that arrived at now_seconds. Complete keys become available through take().
  void feed(std::string_view bytes, double now_seconds);
  // Decides what is pending once escape_timeout has passed since its last byte: a lone Escape
  // becomes the Escape key, an unfinished sequence or character is dropped.
  void flush_pending(double now_seconds);
  // When flush_pending will decide the pending bytes; empty when nothing is pending.
  std::optional<double> pending_deadline() const;

  bool has_key() const { return !keys_.empty(); }
  std::size_t key_count() const { return keys_.size(); }
  // The oldest decoded key; has_key() must be true.
  RawKey take();

 private:
  enum class State { ground, escape, escape_escape, csi, csi_linux_f, ss3, utf8 };

  void byte(uint8_t b);
  void ground_byte(uint8_t b);
  void emit(RawKey k) { keys_.push_back(k); }
  void finish_csi(uint8_t final_byte);
  void finish_ss3(uint8_t final_byte);
  void alt_key(uint8_t b);
  void reset() {
    state_ = State::ground;
    seq_.clear();
    alt_ = false;
  }

  State state_ = State::ground;
  std::string seq_;   // parameter and intermediate bytes of the sequence being read
  bool alt_ = false;  // the sequence came after a second ESC (rxvt sends Alt+key so)
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  double last_byte_ = 0;
  std::deque<RawKey> keys_;
};

}  // namespace console
