// A FIFO-fair asynchronous mutex: waiters get the lock in the order they asked
// for it, and a waiter whose task is cancelled leaves the queue at once, so an
// abandoned request never holds up the ones behind it.
#pragma once

#include <runtime/asio.hpp>
#include <runtime/stored_handler.hpp>

#include <list>
#include <memory>
#include <mutex>

namespace velmorine::runtime {

class AsyncMutex {
 public:
  // Owns the lock while alive; moving it moves ownership.
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : mutex_(m) {}
    Guard(Guard&& o) noexcept : mutex_(std::exchange(o.mutex_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        mutex_ = std::exchange(o.mutex_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    bool owns_lock() const { return mutex_ != nullptr; }
    void release() {
      if (mutex_) std::exchange(mutex_, nullptr)->unlock();
    }

   private:
    AsyncMutex* mutex_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Completes with an empty error code once the caller owns the lock, or with
  // operation_aborted when its cancellation slot fires first.
  template <class Token>
  auto async_lock(Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code)>(
        [this](auto handler) { enqueue(Stored::from(std::move(handler))); }, token);
  }

  // Inside a coroutine; cancellation surfaces as asio's usual system_error.
  awaitable<Guard> lock() {
    co_await async_lock(asio::use_awaitable);
    co_return Guard(this);
  }

  // Succeeds only if nobody holds or waits for the lock.
  bool try_lock();
  void unlock();

  std::size_t waiting() const;

 private:
  using Stored = StoredHandler<boost::system::error_code>;
  struct Waiter {
    Stored handler;
    bool done = false;
  };
  void enqueue(Stored handler);

  mutable std::mutex state_;
  bool locked_ = false;
  std::list<std::shared_ptr<Waiter>> queue_;
};

}  // namespace velmorine::runtime
