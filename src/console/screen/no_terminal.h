#pragma once
// A back end for work without a terminal (the commands): the cells are kept but shown nowhere, no
// key ever arrives, the clock and the date are the host's, and the speaker is silent.
#include "console/console.h"

namespace console {

class NoTerminalBackend : public Backend {
 public:
  void present(const Screen&) override {}
  bool wait_input(std::deque<RawKey>& queue, double) override { return !queue.empty(); }
  double seconds() override;
  void idle(std::deque<RawKey>&, double) override {}
  std::tm local_time() override;
  uint8_t lock_flags() override { return 0; }
  void sound(std::deque<RawKey>&, int, double) override {}
  void bell() override {}
  int exec_program(const std::string&) override;
};

}  // namespace console
