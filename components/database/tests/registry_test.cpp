// The registry's connect sequence against a fake engine whose connects finish
// only when the test releases them, so every interleaving is forced.
#include <database/refusals.hpp>
#include <database/registry.hpp>
#include <runtime/channel.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <mutex>
#include <thread>

using namespace velmorine;
using namespace velmorine::database;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;

namespace {

// A session that only answers; the registry calls nothing but `abandon`.
class FakeSession final : public SqlSession {
 public:
  explicit FakeSession(std::shared_ptr<std::atomic<int>> abandoned = std::make_shared<std::atomic<int>>())
      : abandoned_(std::move(abandoned)) {}
  ConnectionKind kind() const override { return ConnectionKind::SQLite; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string) override { return refuse<RowCursor>(); }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string) override { return refuse<QueryCursor>(); }
  awaitable<Result<void, DatabaseError>> execute(std::string) override { return refuse<void>(); }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string>) override { return refuse<void>(); }
  awaitable<Result<void, DatabaseError>> batch_insert(StatementSource) override { return refuse<void>(); }
  awaitable<void> abandon() override {
    ++*abandoned_;
    co_return;
  }

 private:
  std::shared_ptr<std::atomic<int>> abandoned_;
  template <class T>
  static awaitable<Result<T, DatabaseError>> refuse() {
    co_return fail(key_value_refusal());
  }
};

struct FakeEngine {
  std::mutex mutex;
  std::vector<std::shared_ptr<runtime::Channel<bool>>> gates;  // one per connect call, in call order
  std::vector<std::weak_ptr<SqlSession>> opened;
  std::vector<std::shared_ptr<runtime::AbortSignal>> aborts;  // what each call was given
  std::shared_ptr<std::atomic<int>> abandoned = std::make_shared<std::atomic<int>>(0);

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
  bool aborted(std::size_t i) {
    std::lock_guard lock(mutex);
    return aborts.at(i) && aborts.at(i)->fired();
  }
};

awaitable<Result<DatabaseConnection, DatabaseError>> fake_open(FakeEngine* engine, ConnectionConfig,
                                                               std::shared_ptr<runtime::AbortSignal> abort) {
  auto gate = std::make_shared<runtime::Channel<bool>>();
  {
    std::lock_guard lock(engine->mutex);
    engine->gates.push_back(gate);
    engine->aborts.push_back(std::move(abort));
  }
  auto succeed = co_await gate->receive();
  if (!succeed || !*succeed) co_return fail(DatabaseError::engine("fake engine refused"));
  std::shared_ptr<SqlSession> session = std::make_shared<FakeSession>(engine->abandoned);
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
    return [e = &engine](ConnectionConfig c, std::shared_ptr<runtime::AbortSignal> abort) {
      return fake_open(e, std::move(c), std::move(abort));
    };
  }
  runtime::Task<Result<void, CommandError>> start_connect(std::string label) {
    return runtime::spawn(rt.executor(), store.connect(std::move(label), ConnectionConfig{}, connector()));
  }
  runtime::Task<Result<void, CommandError>> start_connect(ConnectTicket ticket) {
    return runtime::spawn(rt.executor(), store.connect(std::move(ticket), ConnectionConfig{}, connector()));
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

// A call is the registry's from the moment it is accepted: a close that comes
// before the call reaches its marker (while its configuration is still being
// resolved, or before its task first runs) cancels it all the same, and a
// call accepted after the close (the label reopened) is not touched.
TEST_F(Registry, ACloseBeforeTheMarkerCancelsEveryCallAcceptedBeforeIt) {
  auto earlier = store.announce_connect("w");
  auto also_earlier = store.announce_connect("w");
  close("w");
  auto later = store.announce_connect("w");
  EXPECT_TRUE(earlier.cancelled());
  EXPECT_FALSE(later.cancelled());
  EXPECT_EQ(outcome(start_connect(earlier)), "Database connection has been cancelled");
  EXPECT_EQ(outcome(start_connect(also_earlier)), "Database connection has been cancelled");
  EXPECT_EQ(engine.calls(), 0u) << "a cancelled call never contacts the engine";
  EXPECT_EQ(lookup_error("w"), "Database not connected");
  auto c = start_connect(later);
  engine.wait_calls(1);
  engine.release(0, true);
  EXPECT_EQ(outcome(c), "ok");
  EXPECT_TRUE(connected("w"));
  // An open connection is not touched by a call that the close cancelled.
  auto stale = store.announce_connect("w");
  auto fresh = store.announce_connect("other");
  close("w");
  EXPECT_TRUE(stale.cancelled());
  EXPECT_FALSE(fresh.cancelled()) << "a close is about its own window";
}

// What a connect under way opens is ended at once once its window closed, or
// once a newer connect took the slot: the engine's abort signal fires, and the
// connection it still delivers is dropped.
TEST_F(Registry, ALostConnectHasItsTransportsEnded) {
  for (const std::string how : {"close", "connect"}) {
    SCOPED_TRACE(how);
    const std::size_t base = engine.calls();
    const std::string label = "w" + std::to_string(base);
    auto a = start_connect(label);
    engine.wait_calls(base + 1);
    EXPECT_FALSE(engine.aborted(base));
    std::optional<runtime::Task<Result<void, CommandError>>> b;
    if (how == "close") {
      close(label);
    } else {
      b.emplace(start_connect(label));
      engine.wait_calls(base + 2);
    }
    EXPECT_TRUE(engine.aborted(base));
    engine.release(base, true);
    EXPECT_EQ(outcome(a), "Database connection has been cancelled");
    EXPECT_FALSE(engine.alive(base));
    if (b) {
      EXPECT_FALSE(engine.aborted(base + 1));
      engine.release(base + 1, true);
      EXPECT_EQ(outcome(*b), "ok");
      EXPECT_FALSE(engine.aborted(base + 1)) << "the winner's connection is kept";
    }
  }
}

// A command still running on a closed window's connection: the engine is
// asked to stop it, and when it is still running after the grace the
// connection's transports are ended. One that ends first closes the
// connection at once; nothing keeps it for the grace.
TEST_F(Registry, AStatementStillRunningAfterItsWindowClosedIsCutOff) {
  auto a = start_connect("w");
  engine.wait_calls(1);
  engine.release(0, true);
  ASSERT_EQ(outcome(a), "ok");
  auto go = std::make_shared<runtime::Channel<bool>>();
  auto holding = std::make_shared<runtime::Channel<bool>>();
  auto holder = runtime::spawn(rt.executor(), hold_clone(store, "w", go, holding));
  (void)runtime::block_on(rt.executor(), holding->receive());
  close("w");
  for (int i = 0; i < 2000 && !engine.aborted(0); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(engine.abandoned->load(), 1) << "the engine is asked first";
  EXPECT_TRUE(engine.aborted(0)) << "then the transports are ended";
  go->send(true);
  EXPECT_EQ(holder.join().value(), "");
  EXPECT_FALSE(engine.alive(0));

  auto b = start_connect("w");
  engine.wait_calls(2);
  engine.release(1, true);
  ASSERT_EQ(outcome(b), "ok");
  auto go2 = std::make_shared<runtime::Channel<bool>>();
  auto holding2 = std::make_shared<runtime::Channel<bool>>();
  auto holder2 = runtime::spawn(rt.executor(), hold_clone(store, "w", go2, holding2));
  (void)runtime::block_on(rt.executor(), holding2->receive());
  close("w");
  for (int i = 0; i < 2000 && engine.abandoned->load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  go2->send(true);
  EXPECT_EQ(holder2.join().value(), "");
  // The stop request lets its hold go as it returns, well inside the grace.
  for (int i = 0; i < 1500 && engine.alive(1); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(engine.alive(1)) << "the command's end closes the connection, grace or not";
  EXPECT_FALSE(engine.aborted(1));
}
