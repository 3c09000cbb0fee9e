#include <runtime/async_mutex.hpp>

namespace velmorine::runtime {

void AsyncMutex::enqueue(Stored handler) {
  auto w = std::make_shared<Waiter>();
  w->handler = std::move(handler);
  std::unique_lock lock(state_);
  if (!locked_ && queue_.empty()) {
    locked_ = true;
    w->done = true;
    lock.unlock();
    w->handler.finish({});
    return;
  }
  auto it = queue_.insert(queue_.end(), w);
  if (w->handler.slot.is_connected()) {
    std::weak_ptr<Waiter> weak = w;
    w->handler.slot.assign([this, weak, it](asio::cancellation_type) {
      auto waiter = weak.lock();
      if (!waiter) return;
      {
        std::lock_guard guard(state_);
        if (waiter->done) return;
        waiter->done = true;
        queue_.erase(it);
      }
      // Inside the slot's own handler: complete without clearing it.
      waiter->handler.complete(asio::error::operation_aborted);
    });
  }
}

bool AsyncMutex::try_lock() {
  std::lock_guard lock(state_);
  if (locked_ || !queue_.empty()) return false;
  locked_ = true;
  return true;
}

void AsyncMutex::unlock() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(state_);
    if (queue_.empty()) {
      locked_ = false;
      return;
    }
    // Ownership passes straight to the first waiter: the lock never looks free
    // in between, which is what keeps the order fair.
    next = std::move(queue_.front());
    queue_.pop_front();
    next->done = true;
  }
  next->handler.finish({});
}

std::size_t AsyncMutex::waiting() const {
  std::lock_guard lock(state_);
  return queue_.size();
}

}  // namespace velmorine::runtime
