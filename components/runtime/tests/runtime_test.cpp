/*
 * Runs coroutines on a real Runtime with several threads and checks the order, cancellation and
 * error reporting of its mutex, channel, blocking pool, tasks and main-thread queue. Tests start
 * work with spawn or block_on, steer it from the test thread, and read the outcome through join.
 * Objects passed to a coroutine by reference live in the test body, so they have to outlast the
 * task. Where a test needs a task to be suspended first, it polls a counter or sleeps briefly.
 */
#include <runtime/async_mutex.hpp>
#include <runtime/blocking.hpp>
#include <runtime/channel.hpp>
#include <runtime/main_thread.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velmorine;
using namespace velmorine::runtime;
using namespace std::chrono_literals;

namespace {

awaitable<void> take_and_record(AsyncMutex& m, std::vector<int>& order, std::mutex& om, int id,
                                std::chrono::milliseconds hold) {
  // The guard lives until the coroutine ends, so the mutex stays held across the timer wait. That
  // is how the first task makes the later ones queue up.
  auto guard = co_await m.lock();
  {
    // An ordinary mutex protects the vector independently of the AsyncMutex under test; it is
    // released before the next suspension.
    std::lock_guard l(om);
    order.push_back(id);
  }
  asio::steady_timer t(co_await asio::this_coro::executor, hold);
  co_await t.async_wait(asio::use_awaitable);
}

void wait_for_waiters(AsyncMutex& m, std::size_t n) {
  // Gives up after about one second (500 rounds of 2 ms), so a waiter that never arrives fails the
  // test instead of hanging it.
  for (int i = 0; i < 500 && m.waiting() < n; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(m.waiting(), n);
}

TEST(AsyncMutex, GrantsInRequestOrderAndSkipsCancelledWaiters) {
  Runtime rt(4, 1);
  AsyncMutex m;
  std::vector<int> order;
  std::mutex om;
  auto first = spawn(rt.executor(), take_and_record(m, order, om, 1, 100ms));
  wait_for_waiters(m, 0);
  // Waiting for zero waiters returns at once, so this pause is what gives the first task time to
  // take the lock. Its 100 ms hold must then last while the other three queue up.
  std::this_thread::sleep_for(10ms);
  auto second = spawn(rt.executor(), take_and_record(m, order, om, 2, 0ms));
  wait_for_waiters(m, 1);
  auto abandoned = spawn(rt.executor(), take_and_record(m, order, om, 3, 0ms));
  wait_for_waiters(m, 2);
  auto fourth = spawn(rt.executor(), take_and_record(m, order, om, 4, 0ms));
  wait_for_waiters(m, 3);

  abandoned.cancel();
  auto cancelled = abandoned.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, TaskError::Kind::Cancelled);
  EXPECT_EQ(m.waiting(), 2u);  // the cancelled waiter left the queue before the lock came free

  EXPECT_TRUE(first.join());
  EXPECT_TRUE(second.join());
  EXPECT_TRUE(fourth.join());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4}));
  // Succeeds only if the last guard released the lock and the cancelled waiter did not receive it.
  // A lock taken this way has no guard, hence the explicit unlock.
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}

awaitable<std::vector<int>> drain(Channel<int>& ch) {
  std::vector<int> got;
  while (auto v = co_await ch.receive()) got.push_back(*v);
  co_return got;
}

TEST(Channel, DeliversInOrderThenEndsWhenClosed) {
  Runtime rt(2, 1);
  Channel<int> ch;
  // Sent before a reader exists, so the channel has to store it.
  ch.send(1);
  auto reader = spawn(rt.executor(), drain(ch));
  for (int i = 2; i <= 1000; ++i) ch.send(i);
  // Closing refuses new values but keeps the queued ones; the reader gets the remaining numbers
  // before receive ends its loop.
  ch.close();
  EXPECT_FALSE(ch.send(1001));
  auto got = reader.join();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ((*got)[i], i + 1);
}

TEST(Channel, CancelledReceiverTakesNothing) {
  Runtime rt(2, 1);
  Channel<int> ch;
  // The channel is a parameter, not a capture: parameters are kept in the coroutine frame, while
  // captures belong to the temporary closure, which is gone once this statement ends.
  auto reader = spawn(rt.executor(), [](Channel<int>& c) -> awaitable<std::optional<int>> {
    co_return co_await c.receive();
  }(ch));
  // Lets the reader reach its wait on the empty channel, so the cancel hits a pending receive. If
  // that receiver stayed registered, the 7 sent later could vanish into it.
  std::this_thread::sleep_for(20ms);
  reader.cancel();
  EXPECT_FALSE(reader.join());
  ch.send(7);
  EXPECT_EQ(ch.try_receive(), 7);
}

TEST(Blocking, RunsOffTheWorkersAndReportsFailures) {
  Runtime rt(2, 2);
  auto body = [](Runtime& r) -> awaitable<std::string> {
    auto caller = std::this_thread::get_id();
    auto ok = co_await run_blocking(r.blocking_pool(), [caller] { return std::this_thread::get_id() != caller; });
    // The exception is thrown on a pool thread and must arrive as an error value in the awaiting
    // coroutine, not as an exception.
    auto bad = co_await run_blocking(r.blocking_pool(), []() -> int { throw std::runtime_error("disk on fire"); });
    co_return std::string(ok && *ok ? "off-thread;" : "same-thread;") + (bad ? "no error" : bad.error().message());
  };
  auto r = block_on(rt.executor(), body(rt));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "off-thread;Run blocking task error: disk on fire");
}

TEST(Task, CancelStopsAPendingTimerAndFailuresCarryTheirText) {
  Runtime rt(2, 1);
  auto sleeper = spawn(rt.executor(), []() -> awaitable<int> {
    asio::steady_timer t(co_await asio::this_coro::executor, 1h);
    co_await t.async_wait(asio::use_awaitable);
    co_return 1;
  }());
  sleeper.cancel();
  // The timer runs for an hour, so a join that returns promptly shows that the cancel ended the
  // wait.
  auto r = sleeper.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, TaskError::Kind::Cancelled);

  auto thrower = block_on(rt.executor(), []() -> awaitable<void> {
    throw std::logic_error("boom");
    // Never reached, but its presence makes the lambda a coroutine, so the throw happens inside
    // the task and not while the argument is being built.
    co_return;
  }());
  ASSERT_FALSE(thrower);
  EXPECT_EQ(thrower.error().message(), "task failed: boom");
}

TEST(MainThread, TasksHopToTheMainThreadAndBack) {
  Runtime rt(2, 1);
  QueueMainThread main;
  auto task = spawn(rt.executor(), [](MainThread& m) -> awaitable<bool> {
    bool on_main = co_await on_main_thread(m, [&m] { return m.is_current(); });
    co_return on_main && !m.is_current();
  }(main));
  // The test thread plays the main thread and has to run the queued step itself. Joining first
  // would block the very thread the task is waiting for.
  main.run_until([&] { return task.finished(); });
  auto r = task.join();
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
}

}  // namespace

namespace {
// The strings are taken by value, so the coroutine frame owns them while it is suspended.
awaitable<std::string> join_on_pool(asio::thread_pool* pool, std::string a, std::string b) {
  // Captured strings long enough to live on the heap: their ownership moves
  // through the hand-off to the pool and back.
  // (g++ 12: a capturing lambda must be a local, never a temporary inside the co_await expression)
  auto step = [a, b] { return a + "|" + b; };
  auto joined = co_await run_blocking(*pool, std::move(step));
  co_return joined ? *joined : joined.error().message();
}
}  // namespace

TEST(Blocking, StepsOwningHeapValuesSurviveTheHandOff) {
  Runtime rt(2, 2);
  // Both lengths exceed the small-string buffers of the common standard libraries. The 200 rounds
  // repeat the hand-off, which depends on thread timing.
  std::string a(100, 'a'), b(200, 'b');
  for (int i = 0; i < 200; ++i) {
    auto r = block_on(rt.executor(), join_on_pool(&rt.blocking_pool(), a, b));
    ASSERT_TRUE(r);
    ASSERT_EQ(*r, a + "|" + b);
  }
}
