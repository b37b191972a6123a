// The terminal key decoder on any byte stream with any timing.
//
// Input: chunks, each a header byte and up to 31 bytes. The header's low 5 bits are the chunk's
// length, its high 3 bits pick how much time passes before the chunk arrives. Each step does what
// the terminal back end does: decide what the escape timeout settles, then feed the chunk.
//
// Checked on every key: it is one the PC keyboard can deliver. Checked on the stream: a decoder fed
// the same bytes one at a time at the same instants decodes the same keys (a read() may split the
// input anywhere), no byte yields more than one key, and once the timeout has passed nothing stays
// pending.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/screen/key_decoder.h"
#include "fuzz_support.h"

namespace {

using console::KeyDecoder;
using console::RawKey;

// Around the escape timeout (25 ms) on both sides, and far beyond it.
constexpr std::array<double, 8> time_steps = {0, 0.0005, 0.005, 0.02, 0.0249, 0.026, 0.2, 2.0};

// The scan codes the PC BIOS reports with a NUL character: Ctrl+2, Alt+Backspace, Shift+Tab, the Alt
// letters, Alt+Enter, F1..F10 plain and shifted, the cursor and editing keys with Ctrl and Alt, Alt
// with the top row, F11 and F12.
constexpr std::array<bool, 256> extended_codes = [] {
  std::array<bool, 256> ok{};
  auto range = [&](int from, int to) {
    for (int i = from; i <= to; ++i) ok[static_cast<std::size_t>(i)] = true;
  };
  range(3, 3);
  range(14, 25);
  range(28, 28);
  range(30, 38);
  range(44, 50);
  range(59, 68);
  range(71, 73);
  range(75, 75);
  range(77, 77);
  range(79, 113);
  range(115, 141);
  range(145, 147);
  range(151, 153);
  range(155, 155);
  range(157, 157);
  range(159, 163);
  return ok;
}();

void check_key(RawKey k) {
  if (k.ascii == 0) {
    fuzz::require(extended_codes[k.scan], "an extended key carries a PC scan code");
  } else if (k.ascii == 27) {
    fuzz::require(k.scan == console::scan::escape, "Escape carries its scan code");
  } else if (k.ascii < 32) {
    fuzz::require(k.ascii != 10, "line feed arrives as Enter");
    fuzz::require(k.scan != 0, "a control key carries its scan code");
  } else {
    fuzz::require(k.ascii != 127, "DEL arrives as Backspace");
    fuzz::require(k.scan == 0, "a character key has no scan code");
  }
}

void drain(KeyDecoder& d, std::vector<RawKey>& out) {
  while (d.has_key()) {
    const RawKey k = d.take();
    check_key(k);
    out.push_back(k);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  KeyDecoder whole, bytewise;
  std::vector<RawKey> keys_whole, keys_bytewise;
  double now = 0;
  std::size_t fed = 0;

  while (!in.empty()) {
    const uint8_t header = in.byte();
    now += time_steps[header >> 5];
    const std::string_view chunk = in.bytes(header & 31);

    whole.flush_pending(now);
    bytewise.flush_pending(now);
    whole.feed(chunk, now);
    for (char ch : chunk) bytewise.feed(std::string_view(&ch, 1), now);
    fed += chunk.size();

    if (auto deadline = whole.pending_deadline())
      fuzz::require(*deadline > now, "a pending deadline lies ahead");
    drain(whole, keys_whole);
    drain(bytewise, keys_bytewise);
    fuzz::require(keys_whole.size() <= fed, "no more keys than bytes");
  }

  // Long after the last byte everything pending is decided.
  now += 1;
  whole.flush_pending(now);
  bytewise.flush_pending(now);
  fuzz::require(!whole.pending_deadline() && !bytewise.pending_deadline(),
                "nothing pending after the timeout");
  drain(whole, keys_whole);
  drain(bytewise, keys_bytewise);
  fuzz::require(keys_whole.size() <= fed, "no more keys than bytes");
  fuzz::require(keys_whole == keys_bytewise, "a split read decodes the same keys");
  return 0;
}
