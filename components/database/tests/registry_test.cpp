// The registry's connect sequence against a fake engine whose connects finish
// only when the test releases them, so every interleaving is forced.
#include <database/refusals.hpp>
#include <database/registry.hpp>
#include <runtime/channel.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace velmorine;
using namespace velmorine::database;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;

namespace {

// A session that only answers; the registry never calls it.
class FakeSession final : public SqlSession {
 public:
  ConnectionKind kind() const override { return ConnectionKind::SQLite; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string) override { return refuse<RowCursor>(); }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string) override { return refuse<QueryCursor>(); }
  awaitable<Result<void, DatabaseError>> execute(std::string) override { return refuse<void>(); }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string>) override { return refuse<void>(); }
  awaitable<Result<void, DatabaseError>> batch_insert(StatementSource) override { return refuse<void>(); }

 private:
  template <class T>
  static awaitable<Result<T, DatabaseError>> refuse() {
    co_return fail(key_value_refusal());
  }
};

struct FakeEngine {
  std::mutex mutex;
  std::vector<std::shared_ptr<runtime::Channel<bool>>> gates;  // one per connect call, in call order
  std::vector<std::weak_ptr<SqlSession>> opened;

  std::size_t calls() {
    std::lock_guard lock(mutex);
    return gates.size();
  }
  void wait_calls(std::size_t n) {
    for (int i = 0; i < 2000 && calls() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(calls(), n);
  }
  // Lets call i finish, successfully or not.
  void release(std::size_t i, bool succeed) {
    std::lock_guard lock(mutex);
    gates.at(i)->send(succeed);
  }
  bool alive(std::size_t i) {
    std::lock_guard lock(mutex);
    return i < opened.size() && !opened[i].expired();
  }
};

awaitable<Result<DatabaseConnection, DatabaseError>> fake_open(FakeEngine* engine, ConnectionConfig) {
  auto gate = std::make_shared<runtime::Channel<bool>>();
  {
    std::lock_guard lock(engine->mutex);
    engine->gates.push_back(gate);
  }
  auto succeed = co_await gate->receive();
  if (!succeed || !*succeed) co_return fail(DatabaseError::engine("fake engine refused"));
  std::shared_ptr<SqlSession> session = std::make_shared<FakeSession>();
  {
    std::lock_guard lock(engine->mutex);
    engine->opened.resize(engine->gates.size());
    for (std::size_t i = 0; i < engine->gates.size(); ++i)
      if (engine->gates[i] == gate) engine->opened[i] = session;
  }
  co_return DatabaseConnection{std::move(session), nullptr};
}

awaitable<std::string> lookup(ConnectionStore store, std::string label) {
  auto r = co_await store.get_connection(std::move(label));
  co_return r ? std::string() : r.error().message();
}

// Holds a clone of the window's connection until told to let it go.
awaitable<std::string> hold_clone(ConnectionStore store, std::string label, std::shared_ptr<runtime::Channel<bool>> go,
                                  std::shared_ptr<runtime::Channel<bool>> holding) {
  auto r = co_await store.get_connection(std::move(label));
  if (!r) co_return r.error().message();
  holding->send(true);
  co_await go->receive();
  co_return std::string();
}

struct Registry : ::testing::Test {
  runtime::Runtime rt{2, 1};
  ConnectionStore store;
  FakeEngine engine;

  Connector connector() {
    return [e = &engine](ConnectionConfig c) { return fake_open(e, std::move(c)); };
  }
  runtime::Task<Result<void, CommandError>> start_connect(std::string label) {
    return runtime::spawn(rt.executor(), store.connect(std::move(label), ConnectionConfig{}, connector()));
  }
  std::string outcome(const runtime::Task<Result<void, CommandError>>& task) {
    auto r = task.join();
    if (!r) return "task failed";
    return *r ? "ok" : r->error().message();
  }
  // "" when connected, else the lookup's error text.
  std::string lookup_error(std::string label) {
    auto r = runtime::block_on(rt.executor(), lookup(store, std::move(label)));
    return r ? *r : "task failed";
  }
  bool connected(std::string label) { return lookup_error(std::move(label)).empty(); }
  void close(std::string label) { (void)runtime::block_on(rt.executor(), store.remove_connection(std::move(label))); }
};

}  // namespace

TEST_F(Registry, ConnectThenCloseAndTheGenerationStartsAtOne) {
  EXPECT_EQ(store.peek_generation(), 1u);
  EXPECT_EQ(lookup_error("w"), "Database not connected");
  auto a = start_connect("w");
  engine.wait_calls(1);
  EXPECT_EQ(store.peek_generation(), 2u);
  EXPECT_EQ(lookup_error("w"), "Database not connected") << "a connect under way is no connection";
  engine.release(0, true);
  EXPECT_EQ(outcome(a), "ok");
  EXPECT_TRUE(connected("w"));
  EXPECT_FALSE(connected("other"));
  close("w");
  EXPECT_EQ(lookup_error("w"), "Database not connected");
  EXPECT_FALSE(engine.alive(0)) << "closing drops the registry's handle, the last one";
  close("w");  // closing again is no error
}

TEST_F(Registry, AClonedConnectionOutlivesClose) {
  auto a = start_connect("w");
  engine.wait_calls(1);
  engine.release(0, true);
  ASSERT_EQ(outcome(a), "ok");
  auto go = std::make_shared<runtime::Channel<bool>>();
  auto holding = std::make_shared<runtime::Channel<bool>>();
  auto holder = runtime::spawn(rt.executor(), hold_clone(store, "w", go, holding));
  (void)runtime::block_on(rt.executor(), holding->receive());
  close("w");
  EXPECT_TRUE(engine.alive(0)) << "a command's clone keeps the connection";
  go->send(true);
  EXPECT_EQ(holder.join().value(), "");
  EXPECT_FALSE(engine.alive(0));
}

// Two connects of one window: the one whose marker was overwritten answers
// "cancelled" whichever finishes first; the window ends with the other's
// result.
TEST_F(Registry, SupersededConnectIsCancelledInEitherOrder) {
  struct Case {
    bool first_finishes_first;
    bool second_succeeds;
  };
  for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(::testing::Message() << c.first_finishes_first << c.second_succeeds);
    const std::size_t base = engine.calls();
    const std::string label = "w" + std::to_string(base);
    auto a = start_connect(label);
    engine.wait_calls(base + 1);
    auto b = start_connect(label);
    engine.wait_calls(base + 2);
    if (c.first_finishes_first) {
      engine.release(base, true);
      EXPECT_EQ(outcome(a), "Database connection has been cancelled");
      engine.release(base + 1, c.second_succeeds);
    } else {
      engine.release(base + 1, c.second_succeeds);
      ASSERT_EQ(outcome(b), c.second_succeeds ? "ok" : "fake engine refused");
      engine.release(base, true);
      EXPECT_EQ(outcome(a), "Database connection has been cancelled");
    }
    EXPECT_EQ(outcome(b), c.second_succeeds ? "ok" : "fake engine refused");
    EXPECT_EQ(connected(label), c.second_succeeds);
    EXPECT_FALSE(engine.alive(base)) << "the cancelled call's connection is dropped";
  }
}

TEST_F(Registry, FailureAfterSupersedeAnswersCancelled) {
  auto a = start_connect("w");
  engine.wait_calls(1);
  auto b = start_connect("w");
  engine.wait_calls(2);
  engine.release(0, false);
  EXPECT_EQ(outcome(a), "Database connection has been cancelled");
  engine.release(1, true);
  EXPECT_EQ(outcome(b), "ok");
  EXPECT_TRUE(connected("w"));
}

TEST_F(Registry, CloseDuringConnectCancelsIt) {
  auto a = start_connect("w");
  engine.wait_calls(1);
  close("w");
  engine.release(0, true);
  EXPECT_EQ(outcome(a), "Database connection has been cancelled");
  EXPECT_FALSE(connected("w"));
  EXPECT_FALSE(engine.alive(0));
}

TEST_F(Registry, ReconnectDropsTheOldConnectionAndAFailureLeavesNone) {
  auto a = start_connect("w");
  engine.wait_calls(1);
  engine.release(0, true);
  ASSERT_EQ(outcome(a), "ok");
  auto b = start_connect("w");
  engine.wait_calls(2);
  EXPECT_FALSE(engine.alive(0)) << "taking the slot drops the old connection";
  EXPECT_EQ(lookup_error("w"), "Database not connected");
  engine.release(1, false);
  EXPECT_EQ(outcome(b), "fake engine refused");
  EXPECT_FALSE(connected("w"));
}
