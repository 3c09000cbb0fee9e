// The PostgreSQL family against a server that breaks the protocol on
// purpose, on loopback: a result that never ends, rows whose value counts
// differ from their description, a row or a report longer than the client
// keeps, and a sink that fails while the rows arrive. Each command fails at
// its bound with a clear text, and the next command of the window runs on a
// fresh connection, in step.
#include <engines/postgres/postgres.hpp>
#include <test_support/loopback_server.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmorine;
using namespace velmorine::engines::postgres;
using test_support::recv_exact;
using test_support::send_all;

// Named, not anonymous: the unit tests share one translation unit.
namespace hostile_pg {

constexpr std::size_t kBound = 1 << 20;

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string frame(char type, const std::string& body) {
  return std::string(1, type) + be32(static_cast<std::uint32_t>(body.size() + 4)) + body;
}
// Text columns (OID 25).
std::string row_description(int columns) {
  std::string body = be16(static_cast<std::uint16_t>(columns));
  for (int i = 0; i < columns; ++i)
    body += "c" + std::to_string(i) + std::string(1, '\0') + be32(0) + be16(0) + be32(25) + be16(0xFFFF) + be32(0) + be16(0);
  return frame('T', body);
}
std::string data_row(const std::vector<std::string>& values) {
  std::string body = be16(static_cast<std::uint16_t>(values.size()));
  for (const auto& v : values) body += be32(static_cast<std::uint32_t>(v.size())) + v;
  return frame('D', body);
}
std::string complete(const std::string& tag) { return frame('C', tag + std::string(1, '\0')); }
const std::string ready = frame('Z', "I");

// Logs anyone in, then answers each Query by its text.
class HostileServer {
 public:
  std::uint16_t port() const { return server_.port(); }
  int accepted() const { return server_.accepted(); }

  pgsq::PgsqConfig config() const {
    auto c = pgsq::pgsq_config_default();
    c.host = "127.0.0.1";
    c.port = port();
    c.user = "u";
    c.ssl_mode = pgsq::PostgresTlsMode::Disabled;
    c.max_result_bytes = kBound;
    return c;
  }

 private:
  static void serve(int fd) {
    auto length = recv_exact(fd, 4);
    if (!length) return;
    const std::uint32_t n = static_cast<std::uint8_t>((*length)[0]) << 24 | static_cast<std::uint8_t>((*length)[1]) << 16 |
                            static_cast<std::uint8_t>((*length)[2]) << 8 | static_cast<std::uint8_t>((*length)[3]);
    if (!recv_exact(fd, n - 4)) return;
    if (!send_all(fd, frame('R', be32(0)) + frame('K', be32(1) + be32(2)) + ready)) return;
    for (;;) {
      auto head = recv_exact(fd, 5);
      if (!head || (*head)[0] != 'Q') return;
      const std::uint32_t size = static_cast<std::uint8_t>((*head)[1]) << 24 | static_cast<std::uint8_t>((*head)[2]) << 16 |
                                 static_cast<std::uint8_t>((*head)[3]) << 8 | static_cast<std::uint8_t>((*head)[4]);
      auto body = recv_exact(fd, size - 4);
      if (!body) return;
      if (!answer(fd, body->substr(0, body->size() - 1))) return;
    }
  }

  // False once the client is gone.
  static bool answer(int fd, const std::string& sql) {
    if (sql == "endless rows") {
      if (!send_all(fd, row_description(1))) return false;
      const std::string row = data_row({std::string(60000, 'x')});
      for (;;)
        if (!send_all(fd, row)) return false;
    }
    if (sql == "endless tags") {
      const std::string tag = complete("SELECT 0");
      for (;;)
        if (!send_all(fd, tag)) return false;
    }
    if (sql == "row longer than the bound") {
      // Its header says 64 MiB; the body never comes.
      if (!send_all(fd, row_description(1) + "D" + be32(64u << 20) + be16(1))) return false;
      return recv_exact(fd, 1).has_value();
    }
    if (sql == "notice longer than any report") {
      if (!send_all(fd, "N" + be32(32u << 20) + "S")) return false;
      return recv_exact(fd, 1).has_value();
    }
    if (sql == "short row") return send_all(fd, row_description(2) + data_row({"a"}) + complete("SELECT 1") + ready);
    if (sql == "long row") return send_all(fd, row_description(1) + data_row({"a", "b"}) + complete("SELECT 1") + ready);
    if (sql == "many rows") {
      std::string rows = row_description(1);
      for (int i = 0; i < 200; ++i) rows += data_row({"r" + std::to_string(i)});
      return send_all(fd, rows + complete("SELECT 200") + ready);
    }
    return send_all(fd, row_description(1) + data_row({"ok"}) + complete("SELECT 1") + ready);
  }

  test_support::LoopbackServer server_{serve};
};

struct Dropped final : database::RowSink {
  void add_row(const cell::Row&) override {}
};

// The three commands' roads: sql_query and sql_select hand the rows to a
// sink as they arrive; sql_execute drops them; the cursor forms keep them.
enum class Road { Query, Select, Execute, QueryCursor, SelectCursor };
const Road roads[] = {Road::Query, Road::Select, Road::Execute, Road::QueryCursor, Road::SelectCursor};

awaitable<std::string> answer(PostgresConnection conn, Road road, std::string sql) {
  std::optional<DatabaseError> failed;
  Dropped sink;
  switch (road) {
    case Road::Query:
      if (auto r = co_await postgres_query_into(conn, sql, sink); !r) failed = r.error();
      break;
    case Road::Select:
      if (auto r = co_await postgres_select_into(conn, sql, sink); !r) failed = r.error();
      break;
    case Road::Execute:
      if (auto r = co_await postgres_execute(conn, sql); !r) failed = r.error();
      break;
    case Road::QueryCursor:
      if (auto r = co_await postgres_query_cursor(conn, sql); !r) failed = r.error();
      break;
    case Road::SelectCursor:
      if (auto r = co_await postgres_select_cursor(conn, sql); !r) failed = r.error();
      break;
  }
  co_return failed ? failed->message() : std::string("ok");
}

PostgresConnection open(const HostileServer& server) {
  auto conn = test_support::run_task(postgres_open(server.config()));
  if (!conn) throw std::runtime_error(conn.error().message());
  return std::move(*conn);
}

TEST(PostgresHostileServer, EachBrokenAnswerFailsClearlyAndTheNextCommandRuns) {
  HostileServer server;
  const PostgresConnection conn = open(server);
  struct Case {
    const char* sql;
    std::string error;
  };
  const Case cases[] = {
      {"endless rows", "Result too large: more than 1048576 bytes of rows"},
      {"endless tags", "Result too large: more than 1048576 bytes of rows"},
      {"row longer than the bound", "Result too large: more than 1048576 bytes of rows"},
      {"notice longer than any report", "pgwire error: message length 33554432 exceeds the limit"},
      {"short row", "Message error: DataRow holds 1 values but the RowDescription has 2 columns"},
      {"long row", "Message error: DataRow holds 2 values but the RowDescription has 1 columns"},
  };
  int connections = server.accepted();
  for (const Road road : roads) {
    for (const auto& c : cases) {
      const auto where = std::string(c.sql) + " (road " + std::to_string(static_cast<int>(road)) + ")";
      EXPECT_EQ(test_support::run_task(answer(conn, road, c.sql)), c.error) << where;
      // The stream left in the middle of the answer was replaced.
      EXPECT_EQ(server.accepted(), ++connections) << where;
      EXPECT_EQ(test_support::run_task(answer(conn, road, "SELECT 'ok'")), "ok") << where;
      EXPECT_EQ(server.accepted(), connections) << where;
    }
  }
}

// A sink that fails on its tenth row, as the packing of a reply does when
// memory runs out.
template <class Failure>
struct FailingSink final : database::RowSink {
  int rows = 0;
  void add_row(const cell::Row&) override {
    if (++rows == 10) throw Failure("no room");
  }
};

struct NoMemory : std::bad_alloc {
  explicit NoMemory(const char*) {}
};

TEST(PostgresHostileServer, AFailureThrownWhileTheRowsArriveReplacesTheConnection) {
  HostileServer server;
  const PostgresConnection conn = open(server);
  int connections = server.accepted();

  FailingSink<NoMemory> out_of_memory;
  auto r = test_support::run_task(postgres_query_into(conn, "many rows", out_of_memory));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Result too large: there is not enough memory for its rows");
  EXPECT_EQ(server.accepted(), ++connections);
  EXPECT_EQ(test_support::run_task(answer(conn, Road::Query, "SELECT 'ok'")), "ok");

  // Any other failure is not the client's to answer: it goes on to the
  // command, and the connection it broke is not spoken on again.
  FailingSink<std::runtime_error> broken;
  auto thrown = asio::co_spawn(test_support::test_runtime().executor(), postgres_select_into(conn, "many rows", broken),
                               asio::use_future);
  EXPECT_THROW(thrown.get(), std::runtime_error);
  EXPECT_EQ(test_support::run_task(answer(conn, Road::Select, "SELECT 'ok'")), "ok");
  EXPECT_EQ(server.accepted(), ++connections);
}

// The rows go to the sink while the exchange reads them, under the
// connection's lock; the query's duration is still the exchange's alone.
struct SlowSink final : database::RowSink {
  void add_row(const cell::Row&) override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
};

TEST(PostgresHostileServer, TheDurationLeavesOutTheRowsConversion) {
  HostileServer server;
  const PostgresConnection conn = open(server);
  SlowSink sink;  // 200 rows: two seconds in the sink
  auto end = test_support::run_task(postgres_query_into(conn, "many rows", sink));
  ASSERT_TRUE(end) << end.error().message();
  EXPECT_LT(end->duration, 1000u);
}

}  // namespace hostile_pg
