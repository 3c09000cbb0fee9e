// Turns on the one PGlite session of a directory: a transaction held open
// by one connection makes another wait a bounded time and then give up,
// while a running exchange is simply waited for.
#include "../session_turns.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using velmorine::drivers::pglite::SessionTurns;

namespace {

const int a_ = 0, b_ = 0;
const void* const a = &a_;
const void* const b = &b_;

std::future<bool> begin_elsewhere(SessionTurns& turns, const void* who, std::chrono::milliseconds bound) {
  return std::async(std::launch::async, [&turns, who, bound] { return turns.begin(who, bound); });
}

TEST(SessionTurns, ATransactionHeldElsewhereIsWaitedForABoundedTime) {
  SessionTurns turns;
  ASSERT_TRUE(turns.begin(a));
  turns.end(a, true);  // "BEGIN" ran: a holds a transaction
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(turns.begin(b, 300ms));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 3s);
  // The holder itself goes on at once.
  ASSERT_TRUE(turns.begin(a, 0ms));
  turns.end(a, true);
  // b has waited this transaction out: while it stays open, b hears so at once.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_FALSE(turns.begin(b, 300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - again, 200ms);
  // A new transaction is waited for again.
  ASSERT_TRUE(turns.begin(a));
  turns.end(a, false);
  ASSERT_TRUE(turns.begin(a));
  turns.end(a, true);
  const auto anew = std::chrono::steady_clock::now();
  EXPECT_FALSE(turns.begin(b, 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - anew, 300ms);
}

TEST(SessionTurns, TheWaiterGoesOnWhenTheTransactionEndsOrItsConnectionCloses) {
  for (const bool by_closing : {false, true}) {
    SessionTurns turns;
    ASSERT_TRUE(turns.begin(a));
    turns.end(a, true);
    auto waiting = begin_elsewhere(turns, b, 10s);
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    if (by_closing) {
      turns.forget(a);
    } else {
      ASSERT_TRUE(turns.begin(a));
      turns.end(a, false);  // "COMMIT" ran
    }
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << by_closing;
    EXPECT_TRUE(waiting.get());
    turns.end(b, false);
  }
}

TEST(SessionTurns, ARunningExchangeIsWaitedForPastTheBound) {
  SessionTurns turns;
  ASSERT_TRUE(turns.begin(a));  // a long statement, no transaction left open
  auto waiting = begin_elsewhere(turns, b, 50ms);
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  turns.end(a, false);
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(waiting.get());
  // One exchange at a time: a now waits for b.
  auto again = begin_elsewhere(turns, a, 50ms);
  EXPECT_EQ(again.wait_for(200ms), std::future_status::timeout);
  turns.end(b, false);
  EXPECT_TRUE(again.get());
  turns.end(a, false);
}

}  // namespace
