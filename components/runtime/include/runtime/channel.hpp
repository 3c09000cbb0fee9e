// An unbounded multi-producer channel: send never waits; receive waits for the
// next item, or yields nullopt once the channel is closed and drained.
// A cancelled receiver leaves the queue without taking an item.
#pragma once

#include <runtime/asio.hpp>

#include <runtime/stored_handler.hpp>

#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace velmorine::runtime {

// Matches items to receivers under one mutex, keeping items_ and waiters_ from ever both being
// non-empty: send hands its item to the oldest waiter or queues it, and enqueue takes a queued
// item or parks the receiver. Whichever of send, close or cancellation sets a parked waiter's done
// flag under the lock is the one that completes it, after releasing the lock.
template <class T>
class Channel {
 public:
  using Signature = void(boost::system::error_code, std::optional<T>);

  // Returns false (and drops the item) when the channel is closed.
  bool send(T item) {
    std::shared_ptr<Waiter> w;
    {
      std::lock_guard lock(state_);
      if (closed_) return false;
      if (waiters_.empty()) {
        items_.push_back(std::move(item));
        return true;
      }
      w = std::move(waiters_.front());
      waiters_.pop_front();
      w->done = true;
    }
    complete(std::move(w), {}, std::move(item));
    return true;
  }

  void close() {
    std::list<std::shared_ptr<Waiter>> woken;
    {
      std::lock_guard lock(state_);
      closed_ = true;
      woken.swap(waiters_);
      // Set before the lock is released, so a cancellation arriving now returns early instead of
      // erasing an iterator that belongs to woken.
      for (auto& w : woken) w->done = true;
    }
    for (auto& w : woken) complete(std::move(w), {}, std::nullopt);
  }

  bool closed() const {
    std::lock_guard lock(state_);
    return closed_;
  }

  // Non-waiting receive.
  std::optional<T> try_receive() {
    // An empty result does not tell an open channel from a closed one.
    std::lock_guard lock(state_);
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  template <class Token>
  auto async_receive(Token&& token) {
    return asio::async_initiate<Token, Signature>(
        [this](auto handler) { enqueue(Stored::from(std::move(handler))); }, token);
  }

  awaitable<std::optional<T>> receive() { co_return co_await async_receive(asio::use_awaitable); }

 private:
  using Stored = StoredHandler<boost::system::error_code, std::optional<T>>;
  struct Waiter {
    Stored handler;
    bool done = false;
  };

  static void complete(std::shared_ptr<Waiter> w, boost::system::error_code ec, std::optional<T> item) {
    w->handler.finish(ec, std::move(item));
  }

  void enqueue(Stored handler) {
    auto w = std::make_shared<Waiter>();
    w->handler = std::move(handler);
    std::unique_lock lock(state_);
    // Queued items outlast close: after two sends and a close, two receives get the items and a
    // third gets nullopt.
    if (!items_.empty() || closed_) {
      std::optional<T> item;
      if (!items_.empty()) {
        item = std::move(items_.front());
        items_.pop_front();
      }
      w->done = true;
      lock.unlock();
      complete(std::move(w), {}, std::move(item));
      return;
    }
    auto it = waiters_.insert(waiters_.end(), w);
    if (w->handler.slot.is_connected()) {
      // Weak, so the slot does not keep a waiter alive after it was completed or dropped with the
      // channel.
      std::weak_ptr<Waiter> weak = w;
      w->handler.slot.assign([this, weak, it](asio::cancellation_type) {
        auto waiter = weak.lock();
        if (!waiter) return;
        {
          std::lock_guard guard(state_);
          if (waiter->done) return;
          waiter->done = true;
          // A list iterator stays valid while other waiters come and go, and done being false
          // means this one is still queued.
          waiters_.erase(it);
        }
        // Bypasses finish, whose slot.clear() would destroy this lambda while it runs.
        waiter->handler.complete(asio::error::operation_aborted, std::nullopt);
      });
    }
  }

  mutable std::mutex state_;
  bool closed_ = false;
  std::deque<T> items_;
  std::list<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace velmorine::runtime
