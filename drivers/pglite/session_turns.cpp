/*
 * One mutex guards the exchange in flight and the transaction's holder; begin sleeps until both
 * admit the caller, while end and forget update them and wake the sleepers.
 */
#include "session_turns.hpp"

#include <optional>

namespace velmorine::drivers::pglite {

bool SessionTurns::begin(const void* who, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  std::optional<std::chrono::steady_clock::time_point> deadline;
  for (;;) {
    const bool held_elsewhere = holder_ && holder_ != who;
    if (!in_flight_ && !held_elsewhere) {
      in_flight_ = who;
      return true;
    }
    if (!held_elsewhere) {
      changed_.wait(lock);
      continue;
    }
    if (auto it = waited_out_.find(who); it != waited_out_.end() && it->second == transaction_) return false;
    // Set once per call, so wake-ups in between do not extend the bound.
    if (!deadline) deadline = std::chrono::steady_clock::now() + bound;
    if (changed_.wait_until(lock, *deadline) == std::cv_status::timeout && holder_ && holder_ != who) {
      waited_out_[who] = transaction_;
      return false;
    }
  }
}

void SessionTurns::end(const void* who, bool in_transaction) {
  {
    std::lock_guard lock(mutex_);
    if (in_flight_ == who) in_flight_ = nullptr;
    // The holder's later exchanges keep the number: whoever gave up on transaction 3 is refused at
    // once until it closes, and waits afresh for 4.
    if (in_transaction && holder_ != who) {
      holder_ = who;
      ++transaction_;
    } else if (!in_transaction && holder_ == who) {
      holder_ = nullptr;
    }
  }
  changed_.notify_all();
}

void SessionTurns::forget(const void* who) {
  {
    std::lock_guard lock(mutex_);
    if (in_flight_ == who) in_flight_ = nullptr;
    if (holder_ == who) holder_ = nullptr;
    // A later connection at the same address must not inherit this refusal.
    waited_out_.erase(who);
  }
  changed_.notify_all();
}

}  // namespace velmorine::drivers::pglite
