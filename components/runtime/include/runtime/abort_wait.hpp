// Waiting for an abort signal inside a coroutine, so that a step that cannot
// be ended through a transport (a name lookup, a TCP connect still opening)
// can race it: `co_await (step() || runtime::until_fired(abort))`. The
// waiter leaves when the signal fires, or at once when its awaiting task is
// cancelled (the step won the race). An absent signal never fires.
#pragma once

#include <runtime/abort_signal.hpp>
#include <runtime/asio.hpp>
#include <runtime/channel.hpp>

#include <memory>

namespace velmorine::runtime {

inline awaitable<void> until_fired(std::shared_ptr<AbortSignal> abort) {
  auto woken = std::make_shared<Channel<bool>>();
  // Held weakly: a registration outlives its wait without keeping it.
  if (abort) abort->watch([weak = std::weak_ptr<Channel<bool>>(woken)] {
    if (auto w = weak.lock()) w->close();
  });
  (void)co_await woken->async_receive(asio::as_tuple(asio::use_awaitable));
}

}  // namespace velmorine::runtime
