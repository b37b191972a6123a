#pragma once
// A question to a service that may never answer (the print spooler): asked on a thread of its own,
// so that the asker waits only as long as it chooses. An answer that comes later is thrown away
// on the thread that found it, with whatever it holds (a printer handle, a job): its destructor
// runs there, whenever the question ends.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace console {

template <typename Answer>
class BoundedQuestion {
 public:
  // Starts ask() on a detached thread (which inherits the caller's signal mask on POSIX). Throws
  // std::system_error when no thread can be started. ask must not throw.
  template <typename Ask>
  explicit BoundedQuestion(Ask ask) : slot_(std::make_shared<Slot>()) {
    std::thread([slot = slot_, ask = std::move(ask)]() mutable {
      Answer answer = ask();
      const std::lock_guard<std::mutex> hold(slot->lock);
      if (slot->given_up) return;  // the answer goes here, after the lock
      slot->answer.emplace(std::move(answer));
      slot->given.notify_all();
    }).detach();
  }

  // The answer when it comes within that many seconds from now, else nothing and the question is
  // given up. Waited for once.
  std::optional<Answer> wait(double seconds) {
    std::unique_lock<std::mutex> hold(slot_->lock);
    if (!slot_->given.wait_for(hold, std::chrono::duration<double>(seconds),
                               [&] { return slot_->answer.has_value(); })) {
      slot_->given_up = true;
      return std::nullopt;
    }
    return std::move(slot_->answer);
  }

  // The answer, however long it takes (a question that waits for the user, not for the service).
  Answer wait() {
    std::unique_lock<std::mutex> hold(slot_->lock);
    slot_->given.wait(hold, [&] { return slot_->answer.has_value(); });
    return std::move(*slot_->answer);
  }

 private:
  struct Slot {
    std::mutex lock;
    std::condition_variable given;
    std::optional<Answer> answer;
    bool given_up = false;
  };
  std::shared_ptr<Slot> slot_;
};

}  // namespace console
