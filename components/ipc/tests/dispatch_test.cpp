// Dispatch through the invoke handler: exact name matching, synchronous
// commands answered inside handle(), asynchronous ones from their task, and
// every accepted message answered exactly once.
#include <ipc/invoke_handler.hpp>
#include <runtime/runtime.hpp>

#include "support/recording_reply.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace velmorine;
using namespace velmorine::ipc;
using velmorine::ipc::test_reply::Answer;
using velmorine::ipc::test_reply::AnswerLog;

namespace {

// Written by the coroutine on its own thread and read by the test thread, hence atomic.
std::atomic<std::thread::id> async_thread;

// The parameters are taken by value so that they live in the coroutine's frame; references could
// outlast the caller's objects once the body runs later.
awaitable<CommandOutcome> async_echo(CallInfo call, std::string sql) {
  async_thread = std::this_thread::get_id();
  co_return reply_json("\"" + call.window_label + ":" + sql + "\"");
}

awaitable<CommandOutcome> async_bytes(CallInfo, std::string) { co_return reply_bytes({0x13, 0x00}); }

awaitable<CommandOutcome> async_fails(CallInfo) { co_return fail_text("Database not connected"); }

// The co_return is never reached, but it makes this a coroutine. Without it the exception would
// leave the call itself instead of coming out of the awaited task.
awaitable<CommandOutcome> async_throws(CallInfo) {
  throw std::runtime_error("boom");
  co_return reply_null();
}

// Covers both ways of answering: success and failure from a synchronous command, then text, bytes,
// failure and exception from asynchronous ones. The value in sync_fails is already JSON, unlike
// the plain text in async_fails.
std::shared_ptr<CommandTable> table() {
  std::vector<CommandEntry> e;
  e.push_back(sync_command("is_portable", [](const CallInfo&) { return reply_json("true"); }));
  e.push_back(sync_command("sync_fails", [](const CallInfo&) { return CommandOutcome(fail(failure_json("null"))); }));
  e.push_back(async_command("connect", &async_echo, text("sql")));
  e.push_back(async_command("sql_select", &async_bytes, text("sql")));
  e.push_back(async_command("async_fails", &async_fails));
  e.push_back(async_command("async_throws", &async_throws));
  return std::make_shared<CommandTable>(std::move(e));
}

// Member order matters: the handler is built from the runtime's executor, so the runtime must be
// constructed before it and destroyed after it.
struct Fixture : ::testing::Test {
  runtime::Runtime rt{2, 1};
  InvokeHandler handler{table(), rt.executor()};
  std::shared_ptr<AnswerLog> log = std::make_shared<AnswerLog>();

  // The result says whether the handler accepted the command, not whether the command succeeded;
  // success and failure are both read from the log.
  bool send(std::string command, std::string payload = "{}", std::string window = "win-1") {
    auto req = test_reply::request(std::move(command), std::move(payload), log, std::move(window));
    return handler.handle(req);
  }
};

}  // namespace

// The near misses differ by case, by a trailing space and by a missing last letter, so any
// trimming or prefix matching would show. A declined request must keep its reply, as the caller
// still has to answer it.
TEST_F(Fixture, UnknownNamesAreDeclinedAndLeftIntact) {
  for (const char* name : {"get_macos_titlebar_height", "Connect", "connect ", "connec", ""}) {
    auto req = test_reply::request(name, "{}", log);
    EXPECT_FALSE(handler.handle(req)) << name;
    EXPECT_NE(req.reply, nullptr) << "the shell still owns the reply of " << name;
    EXPECT_EQ(req.command, name);
  }
  EXPECT_EQ(command_not_found_text("get_macos_titlebar_height"), "Command get_macos_titlebar_height not found");
}

// Reads the log right after send without waiting, which holds only if the answer is given before
// handle returns.
TEST_F(Fixture, SyncCommandsAnswerInsideHandle) {
  EXPECT_TRUE(send("is_portable", R"({"ignored":1})"));
  ASSERT_EQ(log->answers().size(), 1u);
  EXPECT_EQ(log->answers()[0].text, "true");
  // An error value that is not a string passes unchanged.
  EXPECT_TRUE(send("sync_fails"));
  ASSERT_EQ(log->answers().size(), 2u);
  EXPECT_EQ(log->answers()[1].kind, Answer::Error);
  EXPECT_EQ(log->answers()[1].text, "null");
}

// Waiting for the answer comes first, because the thread id is stored before the coroutine returns
// its reply.
TEST_F(Fixture, AsyncCommandsAnswerFromTheirTaskOnAWorker) {
  EXPECT_TRUE(send("connect", R"({"sql":"select 1"})", "db-7"));
  ASSERT_TRUE(log->wait_for(1));
  EXPECT_EQ(log->answers()[0].text, "\"db-7:select 1\"");
  EXPECT_NE(async_thread.load(), std::this_thread::get_id());
}

// A missing argument does not make handle decline: the name matched, so the call counts as
// accepted and the error comes through the log.
TEST_F(Fixture, AsyncArgumentFailureArrivesAfterHandleReturned) {
  EXPECT_TRUE(send("connect", "{}"));
  ASSERT_TRUE(log->wait_for(1));
  EXPECT_EQ(log->answers()[0].text,
            "\"invalid args `sql` for command `connect`: command connect missing required key sql\"");
}

TEST_F(Fixture, RawRepliesFailuresAndExceptionsAreAnsweredOnce) {
  EXPECT_TRUE(send("sql_select", R"({"sql":"x"})"));
  EXPECT_TRUE(send("async_fails"));
  EXPECT_TRUE(send("async_throws"));
  ASSERT_TRUE(log->wait_for(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a second answer would show now
  auto answers = log->answers();
  ASSERT_EQ(answers.size(), 3u);
  int bytes = 0, not_connected = 0, failed = 0;
  // The three tasks may finish in any order, so answers are recognized by content. Three in total
  // with one of each kind leaves no room for a lost or doubled one.
  for (const auto& a : answers) {
    if (a.kind == Answer::Bytes && a.bytes == std::vector<std::uint8_t>{0x13, 0x00}) ++bytes;
    if (a.kind == Answer::Error && a.text == "\"Database not connected\"") ++not_connected;
    if (a.kind == Answer::Error && a.text == "\"Command failed: boom\"") ++failed;
  }
  EXPECT_EQ(bytes, 1);
  EXPECT_EQ(not_connected, 1);
  EXPECT_EQ(failed, 1);
}

TEST_F(Fixture, ManyConcurrentAsyncCallsEachAnswerOnce) {
  constexpr int n = 200;
  // Every call carries its own number, so the answers run from "win-1:0" to "win-1:199" and all
  // differ.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(send("connect", R"({"sql":")" + std::to_string(i) + "\"}"));
  ASSERT_TRUE(log->wait_for(n));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto answers = log->answers();
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(n));
  std::set<std::string> distinct;
  for (const auto& a : answers) distinct.insert(a.text);
  // The total alone could hide one answer given twice and another lost; 200 distinct texts rule
  // that out.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(n));
}
