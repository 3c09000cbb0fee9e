// A PostgreSQL connection whose server goes away behind a forwarder: the
// command that finds the dropped stream answers what became of its own
// exchange (not the failure of the reconnect behind it), every later one
// while the server is away answers why the connection cannot be reopened,
// however many are sent and however they overlap, and the first command
// after it is back succeeds on a fresh connection.
#include "support/loopback_forwarder.hpp"

#include <engines/postgres/postgres.hpp>
#include <test_support/peers.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

using namespace velmorine;
using namespace velmorine::engines::postgres;
using engines::postgres::testing::LoopbackForwarder;

namespace {

pgsq::PgsqConfig through(const LoopbackForwarder& gate) {
  auto c = pgsq::pgsq_config_default();
  c.host = "127.0.0.1";
  c.port = gate.port();
  c.user = "velmorine";
  c.password = test_support::env("VELMORINE_PG_PASSWORD").value_or("");
  c.database = test_support::env("VELMORINE_PG_DATABASE").value_or("velmorine");
  c.application_name = "Velmorine";
  c.ssl_mode = pgsq::PostgresTlsMode::Disabled;
  c.blocking_pool = &test_support::test_runtime().blocking_pool();
  return c;
}

struct Dropped final : database::RowSink {
  void add_row(const cell::Row&) override {}
};

// What a command of each kind the pages send answers: "ok" or the error text.
enum class Kind { Query, Select, Execute };

awaitable<std::string> answer(PostgresConnection conn, Kind kind) {
  const std::string sql = "SELECT 1";
  std::optional<DatabaseError> failed;
  if (kind == Kind::Query) {
    Dropped sink;
    auto r = co_await postgres_query_into(conn, sql, sink);
    if (!r) failed = r.error();
  } else if (kind == Kind::Select) {
    auto r = co_await postgres_select(conn, sql);
    if (!r) failed = r.error();
  } else {
    auto r = co_await postgres_execute(conn, sql);
    if (!r) failed = r.error();
  }
  co_return failed ? failed->message() : std::string("ok");
}

Kind kind_of(int i) { return static_cast<Kind>(i % 3); }

// `n` commands started together on the same connection, their answers in
// the order they were started.
std::vector<std::string> at_once(const PostgresConnection& conn, int n) {
  auto ex = test_support::test_runtime().executor();
  std::vector<std::future<std::string>> pending;
  for (int i = 0; i < n; ++i) pending.push_back(asio::co_spawn(ex, answer(conn, kind_of(i)), asio::use_future));
  std::vector<std::string> out;
  for (auto& f : pending) out.push_back(f.get());
  return out;
}

const std::string refused = "IO error: Connection refused";

}  // namespace

TEST(PostgresReconnectPeer, EveryCommandAnswersWhileTheServerIsAway) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  LoopbackForwarder gate(static_cast<std::uint16_t>(std::stoi(*test_support::env("VELMORINE_PG_PORT"))));
  auto opened = test_support::run_task(postgres_open(through(gate)));
  ASSERT_TRUE(opened) << opened.error().message();
  const PostgresConnection conn = std::move(*opened);
  ASSERT_EQ(test_support::run_task(answer(conn, Kind::Query)), "ok");

  gate.down();
  // The first of them to reach the connection finds the dropped stream and
  // cannot reopen: it answers its own exchange's failure. Every one queued
  // behind it tries to reopen first, and answers why it cannot. Which of the
  // ten gets there first is the runtime's threads' choice, not the order
  // they were started in.
  auto answers = at_once(conn, 10);
  ASSERT_EQ(answers.size(), 10u);
  std::vector<std::string> exchange_failures;
  for (const auto& a : answers)
    if (a != refused) exchange_failures.push_back(a);
  ASSERT_EQ(exchange_failures.size(), 1u) << "one command finds the dropped stream, nine the refused reconnect";
  EXPECT_EQ(exchange_failures[0].rfind("IO error: ", 0), 0u) << exchange_failures[0];
  for (int i = 0; i < 10; ++i) EXPECT_EQ(test_support::run_task(answer(conn, kind_of(i))), refused) << i;
  EXPECT_FALSE(conn.backend()) << "no backend to cancel while the connection is closed";

  ASSERT_TRUE(gate.up());
  EXPECT_EQ(test_support::run_task(answer(conn, Kind::Query)), "ok") << "the first command after the server is back";
  EXPECT_TRUE(conn.backend());
  EXPECT_EQ(at_once(conn, 10), std::vector<std::string>(10, "ok"));
}

// A server that comes back before the next command: that command reports the
// broken stream once (it reopens behind it), and the next one succeeds.
TEST(PostgresReconnectPeer, ServerBackBeforeTheNextCommand) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  LoopbackForwarder gate(static_cast<std::uint16_t>(std::stoi(*test_support::env("VELMORINE_PG_PORT"))));
  auto opened = test_support::run_task(postgres_open(through(gate)));
  ASSERT_TRUE(opened) << opened.error().message();
  const PostgresConnection conn = std::move(*opened);
  gate.down();
  ASSERT_TRUE(gate.up());
  EXPECT_EQ(test_support::run_task(answer(conn, Kind::Query)).rfind("IO error: ", 0), 0u);
  EXPECT_EQ(at_once(conn, 5), std::vector<std::string>(5, "ok"));
}
