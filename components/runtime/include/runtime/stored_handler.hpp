// Keeps a completion handler of an operation that finishes later, from
// another thread: its cancellation slot is taken while the handler's type is
// still known, and completing posts the handler to its own executor.
#pragma once

#include <runtime/asio.hpp>
#include <runtime/job.hpp>

namespace velmorine::runtime {

template <class... Results>
struct StoredHandler {
  asio::cancellation_slot slot;
  UniqueFunction<void(Results...)> complete;

  template <class Handler>
  static StoredHandler from(Handler handler) {
    StoredHandler s;
    s.slot = asio::get_associated_cancellation_slot(handler);
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    s.complete = [h = std::move(handler), work = std::move(work)](Results... results) mutable {
      auto ex = work.get_executor();
      asio::post(ex, [h = std::move(h), ... r = std::move(results)]() mutable { std::move(h)(std::move(r)...); });
    };
    return s;
  }

  // Detaches from the cancellation slot, then completes.
  void finish(Results... results) {
    if (slot.is_connected()) slot.clear();
    complete(std::move(results)...);
  }
};

}  // namespace velmorine::runtime
