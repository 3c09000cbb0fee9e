// The concurrent batch runner: how many statements are outstanding at once,
// that every statement runs, and what the first failure does to the rest.
#include <database/concurrent_batch.hpp>

#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace velmorine::database {
namespace {

using namespace std::chrono_literals;

struct Counters {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> ran{0};
  std::atomic<int> cancelled{0};
};

StatementSource numbered(int count, std::shared_ptr<std::atomic<int>> generated) {
  return [count, generated]() -> std::optional<std::string> {
    const int n = generated->load();
    if (n >= count) return std::nullopt;
    generated->store(n + 1);
    return std::to_string(n);
  };
}

// One statement: waits `pause`, then succeeds, or fails when its number is
// `failing`. Statements after the failing one wait far longer, so only
// cancellation ends them soon.
awaitable<Result<void, DatabaseError>> statement(std::shared_ptr<Counters> c, std::string sql, int failing) {
  const int n = std::stoi(sql);
  const int running = ++c->running;
  for (int most = c->most.load(); running > most && !c->most.compare_exchange_weak(most, running);) {
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(failing >= 0 && n > failing ? 60s : 1ms);
  auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  --c->running;
  if (ec) {
    ++c->cancelled;
    co_return fail(DatabaseError::engine("cancelled " + sql));
  }
  ++c->ran;
  if (n == failing) co_return fail(DatabaseError::engine("statement " + sql + " failed"));
  co_return Result<void, DatabaseError>();
}

StatementRun runner(std::shared_ptr<Counters> c, int failing) {
  return [c, failing](std::string sql) { return statement(c, std::move(sql), failing); };
}

TEST(ConcurrentBatch, RunsEveryStatementWithinTheLimit) {
  for (const std::size_t limit : {std::size_t{100}, std::size_t{20}}) {
    auto c = std::make_shared<Counters>();
    auto generated = std::make_shared<std::atomic<int>>(0);
    auto out = test_support::run_task(run_concurrent_batch(numbered(1000, generated), limit, runner(c, -1)));
    ASSERT_TRUE(out) << out.error().inner;
    EXPECT_EQ(c->ran, 1000);
    EXPECT_LE(c->most, static_cast<int>(limit));
    EXPECT_GT(c->most, 1) << "statements ran one after another";
  }
}

TEST(ConcurrentBatch, NoStatementsRunsNothing) {
  auto c = std::make_shared<Counters>();
  auto generated = std::make_shared<std::atomic<int>>(0);
  auto out = test_support::run_task(run_concurrent_batch(numbered(0, generated), 100, runner(c, -1)));
  EXPECT_TRUE(out);
  EXPECT_EQ(c->ran, 0);
}

TEST(ConcurrentBatch, FirstFailureStopsTheRunAndCancelsTheRest) {
  auto c = std::make_shared<Counters>();
  auto generated = std::make_shared<std::atomic<int>>(0);
  auto out = test_support::run_task(run_concurrent_batch(numbered(100000, generated), 100, runner(c, 300)));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().inner, "statement 300 failed");
  // Nothing is generated past the limit once the failing one is out, and
  // every statement still outstanding then was cancelled before the answer.
  EXPECT_LE(generated->load(), 301 + 100);
  EXPECT_EQ(c->running, 0);
  EXPECT_EQ(c->ran + c->cancelled, generated->load());
  EXPECT_GT(c->cancelled, 0);
}

}  // namespace
}  // namespace velmorine::database
