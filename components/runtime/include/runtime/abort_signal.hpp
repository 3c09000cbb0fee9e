// Ending a connection's transports from outside the task that uses them.
//
// A task blocked on a read of a server that went silent cannot be woken by
// anything that waits for its turn: the socket itself must end. The owner of
// a connection fires its `AbortSignal`; every transport that was opened for
// the connection registered how it is ended, and each is ended at once (a
// transport registered after the firing is ended as it registers). Firing
// never waits for I/O and may be done from any thread.
//
// A descriptor may be closed by its own task while another thread fires the
// signal; `SocketFence` keeps the firing from touching a descriptor number
// that the system may already have handed to someone else.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velmorine::runtime {

class AbortSignal {
 public:
  // Runs `end` when the signal fires, or now when it already has. `end` must
  // not wait and must stay harmless after its transport is gone.
  void watch(std::function<void()> end) {
    std::unique_lock lock(mutex_);
    if (fired_) {
      lock.unlock();
      end();
      return;
    }
    ends_.push_back(std::move(end));
  }
  void fire() {
    std::vector<std::function<void()>> ends;
    {
      std::lock_guard lock(mutex_);
      if (fired_) return;
      fired_ = true;
      ends.swap(ends_);
    }
    for (auto& end : ends) end();
  }
  bool fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  mutable std::mutex mutex_;
  bool fired_ = false;
  std::vector<std::function<void()>> ends_;
};

// One socket descriptor as another thread may end it: `shut_down` ends both
// directions (a pending read then sees the end of the stream) until `retire`,
// which the descriptor's owner calls before it closes the descriptor.
class SocketFence {
 public:
  explicit SocketFence(int fd) : fd_(fd) {}
  void shut_down();
  void retire() {
    std::lock_guard lock(mutex_);
    fd_ = -1;
  }
  // What an abort signal runs for this descriptor: the fence is held weakly,
  // so a registration never keeps a closed connection's state alive.
  static std::function<void()> ender(const std::shared_ptr<SocketFence>& fence) {
    return [weak = std::weak_ptr<SocketFence>(fence)] {
      if (auto f = weak.lock()) f->shut_down();
    };
  }

 private:
  std::mutex mutex_;
  int fd_;
};

}  // namespace velmorine::runtime
