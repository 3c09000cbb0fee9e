// The engine registry and the dispatchers over it: a registered adapter gets
// its kinds' connects and tests, an empty slot refuses with the kind's own
// text, and a key-value connection refuses every SQL command.
#include <database/engine_registry.hpp>
#include <database/refusals.hpp>
#include <database/run.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::database;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;

namespace {

// The smallest key-value session: kind() is all it answers, which is enough for a connection whose
// `sql` is null.
class KvSession final : public KeyValueSession {
 public:
  ConnectionKind kind() const override { return ConnectionKind::Redis; }
};

// The first member is the SQL session, left null, and the second the key-value one; the
// dispatchers refuse on that null.
awaitable<Result<DatabaseConnection, DatabaseError>> open_kv() {
  co_return DatabaseConnection{nullptr, std::make_shared<KvSession>()};
}

// `kind` is taken by value because the body runs only once awaited, when the `config` of the plain
// function that called it is already gone.
awaitable<Result<std::optional<std::string>, DatabaseError>> version_of(ConnectionKind kind) {
  co_return std::optional<std::string>(std::string(connection_config::display_name(kind)) + " 1.0");
}

// Answers for whatever kind it is registered under: connect gives a key-value connection, and test
// builds its version from the config's own kind, so the text shows which config arrived.
class FakeAdapter final : public EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig, EngineContext) const override {
    return open_kv();
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext) const override {
    return version_of(config.kind());
  }
};

// A kind not listed falls to chDB, so a test of a further kind needs its own case here.
ConnectionConfig config_of(ConnectionKind kind) {
  switch (kind) {
    case ConnectionKind::Redis: return ConnectionConfig::of<ConnectionKind::Redis>({});
    case ConnectionKind::MySQL: return ConnectionConfig::of<ConnectionKind::MySQL>({});
    default: return ConnectionConfig::of<ConnectionKind::ChDB>({});
  }
}

// Runs five dispatchers on one connection and gathers a text from each, in order. `conn` is passed
// without a move, so each call gets its own copy of the handles and the next one still finds them.
awaitable<std::vector<std::string>> sql_texts(DatabaseConnection conn) {
  std::vector<std::string> out;
  auto a = co_await run_select(conn, "SELECT 1");
  out.push_back(a ? "ok" : a.error().message());
  auto b = co_await run_query_cursor(conn, "SELECT 1");
  out.push_back(b ? "ok" : b.error().message());
  auto c = co_await run_execute(conn, "SELECT 1");
  out.push_back(c ? "ok" : c.error().message());
  std::vector<std::string> texts{"SELECT 1"};
  auto d = co_await run_transaction(conn, std::move(texts));
  out.push_back(d ? "ok" : d.error().message());
  // A source that is at its end from the first call. The dispatcher checks the session before it
  // touches the source, so even an empty batch is refused.
  StatementSource none = [] { return std::optional<std::string>(); };
  auto e = co_await run_batch_insert(conn, std::move(none));
  out.push_back(e ? "ok" : e.error().message());
  co_return out;
}

// Turns the outcome into a text the tests can compare: the error's message, or which session the
// connection holds. The registry is a plain pointer and must outlive the coroutine; the tests keep
// it alive by blocking until the answer is there.
awaitable<std::string> connect_text(const EngineRegistry* registry, ConnectionConfig config) {
  // The context goes in empty, so an opener that an adapter finds in it was put there by the
  // registry.
  auto c = co_await registry->connect(std::move(config), EngineContext{});
  if (!c) co_return c.error().message();
  co_return c->key_value ? "key-value" : "sql";
}

// A test that succeeds without a version reads as "none", which keeps it apart from an error's
// message.
awaitable<std::string> test_text(const EngineRegistry* registry, ConnectionConfig config) {
  auto v = co_await registry->test(std::move(config), EngineContext{});
  if (!v) co_return v.error().message();
  co_return v->value_or("none");
}

}  // namespace

// Only Redis gets an adapter, so find gives null for MySQL, yet connect and test must still answer
// with a refusal.
TEST(EngineRegistry, RegisteredKindsReachTheirAdapterOthersAreRefused) {
  runtime::Runtime rt{1, 1};
  EngineRegistry registry;
  registry.add<FakeAdapter>(ConnectionKind::Redis);
  EXPECT_NE(registry.find(ConnectionKind::Redis), nullptr);
  EXPECT_EQ(registry.find(ConnectionKind::MySQL), nullptr);

  // `.value()` unwraps what block_on returns; a database error is already a text by then and would
  // show up in the comparison.
  EXPECT_EQ(runtime::block_on(rt.executor(), connect_text(&registry, config_of(ConnectionKind::Redis))).value(),
            "key-value");
  EXPECT_EQ(runtime::block_on(rt.executor(), test_text(&registry, config_of(ConnectionKind::Redis))).value(),
            "Redis 1.0");
  // MySQL gets the general text with its name in front, chDB one of its own; connect and test must
  // give the same text for a kind.
  const struct {
    ConnectionKind kind;
    std::string text;
  } refused[] = {
      {ConnectionKind::MySQL, "MySQL connections are not available yet in this version."},
      {ConnectionKind::ChDB, "chDB is not supported on the current platform."},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(runtime::block_on(rt.executor(), connect_text(&registry, config_of(r.kind))).value(), r.text);
    EXPECT_EQ(runtime::block_on(rt.executor(), test_text(&registry, config_of(r.kind))).value(), r.text);
  }
}

// A kind's adapter that hands its work to the in-process opener the registry
// lends it, as Turso's hands its local files to the native driver engine's.
class DelegatingAdapter final : public EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext context) const override {
    // Without an opener the answer is the same refusal as for a kind that has no adapter.
    if (!context.in_process) return refuse(config.kind());
    return context.in_process->connect(std::move(config), context);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext context) const override {
    if (!context.in_process) return refuse_test(config.kind());
    return context.in_process->test(std::move(config), context);
  }

 private:
  // A coroutine of its own, because connect is a plain function and must return an awaitable, not
  // a result.
  static awaitable<Result<DatabaseConnection, DatabaseError>> refuse(ConnectionKind kind) {
    co_return fail(engine_not_available(kind));
  }
  static awaitable<Result<std::optional<std::string>, DatabaseError>> refuse_test(ConnectionKind kind) {
    co_return fail(engine_not_available(kind));
  }
};

// The opener has to be found whether it was added before or after the adapter; a registry that
// bound the two only while adding the adapter would fail for `adapter_first`.
TEST(EngineRegistry, AnInProcessOpenerReachesTheKindsAdapterWhateverTheOrder) {
  runtime::Runtime rt{1, 1};
  EngineRegistry opener_first, adapter_first, adapter_alone;
  opener_first.add_in_process(ConnectionKind::Redis, std::make_shared<const FakeAdapter>());
  opener_first.add<DelegatingAdapter>(ConnectionKind::Redis);
  adapter_first.add<DelegatingAdapter>(ConnectionKind::Redis);
  adapter_first.add_in_process(ConnectionKind::Redis, std::make_shared<const FakeAdapter>());
  adapter_alone.add<DelegatingAdapter>(ConnectionKind::Redis);
  // An opener belongs to the kind it was added for, so MySQL has none.
  EXPECT_EQ(opener_first.in_process(ConnectionKind::MySQL), nullptr);
  EXPECT_NE(opener_first.in_process(ConnectionKind::Redis), nullptr);

  // DelegatingAdapter opens nothing itself, so these answers can only come from FakeAdapter,
  // reached through the opener.
  for (const EngineRegistry* registry : {&opener_first, &adapter_first}) {
    EXPECT_EQ(runtime::block_on(rt.executor(), connect_text(registry, config_of(ConnectionKind::Redis))).value(),
              "key-value");
    EXPECT_EQ(runtime::block_on(rt.executor(), test_text(registry, config_of(ConnectionKind::Redis))).value(),
              "Redis 1.0");
  }
  const std::string refused = "Redis connections are not available yet in this version.";
  EXPECT_EQ(runtime::block_on(rt.executor(), connect_text(&adapter_alone, config_of(ConnectionKind::Redis))).value(),
            refused);
  EXPECT_EQ(runtime::block_on(rt.executor(), test_text(&adapter_alone, config_of(ConnectionKind::Redis))).value(),
            refused);
}

TEST(EngineRegistry, AKeyValueConnectionRefusesEverySqlCommand) {
  runtime::Runtime rt{1, 1};
  const DatabaseConnection kv{nullptr, std::make_shared<KvSession>()};
  const std::string refusal = "Invalid database type, NOTE: this error should not occur";
  // One refusal for each dispatcher that sql_texts runs; adding one there changes the count of 5.
  EXPECT_EQ(runtime::block_on(rt.executor(), sql_texts(kv)).value(),
            (std::vector<std::string>(5, refusal)));
}

TEST(Dispatchers, RefusalTextsAndConcatenation) {
  EXPECT_EQ(workers_analytics_engine_read_only().message(), "Response: Workers Analytics Engine is read-only.");
  EXPECT_EQ(r2sql_read_only().message(), "R2 SQL is read-only.");
  EXPECT_EQ(key_value_refusal().message(), "Invalid database type, NOTE: this error should not occur");
  // Nothing is put between the texts, so each must bring its own semicolon, unlike with
  // join_terminated_statements.
  EXPECT_EQ(concatenate_transaction_texts({"SELECT 1;", "SELECT 2;"}), "SELECT 1;SELECT 2;");
  EXPECT_EQ(concatenate_transaction_texts({}), "");
}
