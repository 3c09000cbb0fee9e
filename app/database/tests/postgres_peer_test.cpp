// The SQL commands on PostgreSQL connections against the real server, through
// the command table and the invoke handler the shell uses.
#include "support/command_harness.hpp"

#include <app_database/database_commands.hpp>
#include <ipc/invoke_handler.hpp>
#include <ipc/packed_value.hpp>
#include <json/write.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <thread>
#include <variant>

using namespace velmorine;
using namespace velmorine::app_database_test;
using cell::CellValue;
namespace fs = std::filesystem;

namespace {

struct PostgresCommands : app_database_test::CommandHarness {
  // A PostgreSQL configuration of the peer for `user`, without TLS.
  static std::string pg_config(const std::string& type, const std::string& user, const std::string& extra = "") {
    std::string out = R"({"config":{"type":)";
    json::append_string(out, type);
    out += R"(,"options":{"host":)";
    json::append_string(out, test_support::env("VELMORINE_PG_HOST").value_or(""));
    out += R"(,"port":)" + test_support::env("VELMORINE_PG_PORT").value_or("") + R"(,"user":)";
    json::append_string(out, user);
    out += R"(,"password":)";
    json::append_string(out, test_support::env("VELMORINE_PG_PASSWORD").value_or(""));
    out += R"(,"database":)";
    json::append_string(out, test_support::env("VELMORINE_PG_DATABASE").value_or(""));
    return out + R"(,"tls":{"mode":"Disabled","config":{}})" + extra + "}}}";
  }
  void connect() { ASSERT_EQ(call("connect", pg_config("PostgreSQL", "velmorine")), "ok null"); }

  // rows_affected and the column count of a query reply.
  std::pair<std::uint64_t, std::size_t> query_counts(std::string_view sql) {
    auto q = invoke("sql_query", sql_arg(sql));
    EXPECT_EQ(q.kind, Answer::Bytes) << sql << ": " << q.text;
    if (q.kind != Answer::Bytes || !reply_duration(q.data)) return {~0ull, ~0ull};
    const std::size_t at = q.data.size() - 5 - 10 - 9;
    EXPECT_EQ(q.data[at], static_cast<std::uint8_t>(ipc::PackedTag::U64)) << sql;
    std::uint64_t affected = 0;
    std::memcpy(&affected, q.data.data() + at + 1, 8);
    return {affected, q.data[12]};
  }
};

const CellValue I4(std::int32_t v) { return CellValue(v); }

}  // namespace

TEST_F(PostgresCommands, TestAndConnectTheFamily) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto version = call("test", pg_config("PostgreSQL", "velmorine"));
  EXPECT_EQ(version.rfind("ok \"PostgreSQL ", 0), 0u) << version;
  // CockroachDB speaks the same protocol; the record only changes the default port.
  EXPECT_EQ(call("test", pg_config("CockroachDB", "velmorine")).rfind("ok \"PostgreSQL ", 0), 0u);
  EXPECT_EQ(call("test", pg_config("PostgreSQL", "velmorine", R"(,"initial":"SELECT nope")")).rfind("err \"Severity: ERROR, Code: 42703", 0), 0u);
  EXPECT_EQ(call("connect", pg_config("PostgreSQL", "no_such_role")).rfind("err \"Severity: FATAL", 0), 0u);
  // A password given as a reference is resolved before the client sees it.
  ::setenv("VELMORINE_TEST_PG_SECRET", test_support::env("VELMORINE_PG_PASSWORD").value_or("").c_str(), 1);
  std::string by_reference = pg_config("PostgreSQL", "scram_user");
  const std::string password = R"("password":)" + std::string("\"") + test_support::env("VELMORINE_PG_PASSWORD").value_or("") + "\"";
  by_reference.replace(by_reference.find(password), password.size(), R"("password":"env:VELMORINE_TEST_PG_SECRET")");
  EXPECT_EQ(call("connect", by_reference), "ok null");
  EXPECT_EQ(select("SELECT current_user").data, packed_rows({{CellValue("scram_user")}}));
  connect();
  EXPECT_EQ(select("SELECT current_user").data, packed_rows({{CellValue("velmorine")}}));
}

TEST_F(PostgresCommands, MultiStatementTextsAndRowsAffected) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  connect();
  ASSERT_EQ(execute("DROP TABLE IF EXISTS cmd_t; CREATE TABLE cmd_t(a int PRIMARY KEY, b text)"), "ok null");
  struct Case {
    std::string sql;
    std::uint64_t rows_affected;
    std::size_t columns;
  };
  const Case cases[] = {
      {"INSERT INTO cmd_t VALUES (1, 'x'), (2, 'y')", 2, 0},
      {"SELECT 1 AS a; SELECT 2 AS b, 3 AS c", 0, 1},  // the first result set alone
      {"UPDATE cmd_t SET b = 'z'; SELECT a FROM cmd_t", 2, 1},
      {"DELETE FROM cmd_t WHERE a = 9; INSERT INTO cmd_t VALUES (3, 'w')", 1, 0},
      {"MERGE INTO cmd_t USING (VALUES (3), (4)) v(a) ON cmd_t.a = v.a "
       "WHEN MATCHED THEN UPDATE SET b = 'm' WHEN NOT MATCHED THEN INSERT VALUES (v.a, 'n')", 2, 0},
      {"DELETE FROM cmd_t WHERE a >= 3", 2, 0},
      // A COPY that needs no client data stream reports its count like the others.
      {"COPY (SELECT g FROM generate_series(1, 10) g) TO PROGRAM 'cat > /dev/null'", 10, 0},
      {"", 0, 0},
      {"-- only a comment", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(query_counts(c.sql), std::make_pair(c.rows_affected, c.columns)) << c.sql;
  EXPECT_EQ(select("UPDATE cmd_t SET b = 'q' WHERE a = 1; SELECT a, b FROM cmd_t ORDER BY a").data,
            packed_rows({{I4(1), CellValue("q")}, {I4(2), CellValue("z")}}));
  EXPECT_EQ(select("UPDATE cmd_t SET b = 'r' WHERE a = 9").data, (std::vector<std::uint8_t>{0x13, 0x00}));
  EXPECT_EQ(call("sql_select", sql_arg("SELECT 1; SELECT nope")).rfind("err \"Severity: ERROR, Code: 42703", 0), 0u);
  EXPECT_EQ(execute("SELECT a FROM cmd_t"), "ok null") << "rows of an execute are dropped";
}

TEST_F(PostgresCommands, TransactionIsOneText) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  connect();
  ASSERT_EQ(execute("DROP TABLE IF EXISTS cmd_tx; CREATE TABLE cmd_tx(a int PRIMARY KEY)"), "ok null");
  auto failed = call("sql_transaction", sqls_arg({"INSERT INTO cmd_tx VALUES (1);", "INSERT INTO cmd_tx VALUES (1);"}));
  EXPECT_EQ(failed.rfind("err \"Severity: ERROR, Code: 23505", 0), 0u) << failed;
  EXPECT_EQ(select("SELECT count(*)::int4 FROM cmd_tx").data, packed_rows({{I4(0)}}))
      << "one simple query runs as one implicit transaction";
  EXPECT_EQ(call("sql_transaction", sqls_arg({"INSERT INTO cmd_tx VALUES (1);", "INSERT INTO cmd_tx VALUES (2);"})),
            "ok null");
  EXPECT_EQ(call("sql_transaction", sqls_arg({})), "ok null");
  EXPECT_EQ(select("SELECT count(*)::int4 FROM cmd_tx").data, packed_rows({{I4(2)}}));
  // Texts are joined with nothing between them.
  EXPECT_EQ(call("sql_transaction", sqls_arg({"SELECT 1", "SELECT 2"})).rfind("err \"Severity: ERROR, Code: 42601", 0), 0u);
}

// Cells by type and column type names as sql_query replies them: an enum is
// named by the server; a domain's column arrives as its base type.
TEST_F(PostgresCommands, QueryCellsAndTypeNames) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  connect();
  ASSERT_EQ(execute("DROP TABLE IF EXISTS cmd_types; DROP TYPE IF EXISTS cmd_mood; DROP DOMAIN IF EXISTS cmd_pos; "
                    "CREATE TYPE cmd_mood AS ENUM ('sad', 'happy'); CREATE DOMAIN cmd_pos AS int4 CHECK (VALUE > 0)"),
            "ok null");
  const std::string sql =
      "SELECT 32767::int2 AS a, (-2147483648)::int4 AS b, 9223372036854775807::int8 AS c, 1.5::float4 AS d, "
      "(-0.25)::float8 AS e, true AS f, '\\x00ff'::bytea AS g, 'h\u00e9 \u20ac'::text AS h, NULL::text AS i, "
      "'{\"b\":1,\"a\":[true,null]}'::jsonb AS j, 12.50::numeric AS k, 'happy'::cmd_mood AS l, 5::cmd_pos AS m, "
      "4294967295::oid AS n";
  auto q = invoke("sql_query", sql_arg(sql));
  ASSERT_EQ(q.kind, Answer::Bytes) << q.text;
  auto duration = reply_duration(q.data);
  ASSERT_TRUE(duration);
  cell::QueryOutput out;
  out.columns = {{"a", "int2"}, {"b", "int4"},  {"c", "int8"},     {"d", "float4"}, {"e", "float8"},
                 {"f", "bool"}, {"g", "bytea"}, {"h", "text"},     {"i", "text"},   {"j", "jsonb"},
                 {"k", "numeric"}, {"l", "cmd_mood"}, {"m", "int4"}, {"n", "oid"}};
  out.rows = {{CellValue(std::int16_t{32767}), CellValue(std::numeric_limits<std::int32_t>::min()),
               CellValue(std::numeric_limits<std::int64_t>::max()), CellValue(1.5f), CellValue(-0.25), CellValue(true),
               CellValue(cell::Bytes{0x00, 0xFF}), CellValue("h\xC3\xA9 \xE2\x82\xAC"), CellValue(cell::Null{}),
               CellValue("{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1\n}"), CellValue("12.50"),
               CellValue("happy"), CellValue(std::int32_t{5}), CellValue(std::uint32_t{4294967295u})}};
  out.rows_affected = 0;
  out.duration = *duration;
  EXPECT_EQ(q.data, ipc::encode_query_reply(out).value());
}

// A COPY to or from the client's own stream is not something the commands
// can carry: it is refused with the exchange's text, the connection (left out
// of step) is replaced at once, and the next command runs on the new one.
TEST_F(PostgresCommands, CopyThroughTheClientIsRefused) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  connect();
  ASSERT_EQ(execute("DROP TABLE IF EXISTS cmd_copy; CREATE TABLE cmd_copy(a int)"), "ok null");
  const std::string refused =
      "err \"Message error: expected 'RowDescription, DataRow, CommandComplete, ErrorResponse, ReadyForQuery, "
      "EmptyQueryResponse' but received '";
  struct Case {
    const char* cmd;
    const char* sql;
    const char* received;  // the message the server answered with
  } cases[] = {
      {"sql_query", "COPY cmd_copy FROM STDIN", "CopyInResponse"},
      {"sql_select", "COPY cmd_copy TO STDOUT", "CopyOutResponse"},
      {"sql_execute", "INSERT INTO cmd_copy VALUES (1); COPY cmd_copy FROM STDIN", "CopyInResponse"},
  };
  for (const auto& c : cases) {
    auto pid = select("SELECT pg_backend_pid()").data;
    const std::string answer = call(c.cmd, sql_arg(c.sql));
    EXPECT_EQ(answer.rfind(refused + c.received, 0), 0u) << c.sql << ": " << answer;
    EXPECT_NE(select("SELECT pg_backend_pid()").data, pid) << c.sql << ": a fresh server process serves the window";
  }
  // The INSERT before the refused COPY was part of one implicit transaction
  // that the dropped connection never committed.
  EXPECT_EQ(select("SELECT count(*)::int4 FROM cmd_copy").data, packed_rows({{I4(0)}}));
}

// A window whose server process was ended gets that failure once; its client
// has connected afresh by then, so the next command runs.
TEST_F(PostgresCommands, TerminatedBackendIsReplaced) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  connect();
  ASSERT_EQ(invoke("connect", pg_config("PostgreSQL", "velmorine"), "w2").kind, Answer::Json);
  auto pid_of = [&](const std::string& window) {
    auto a = invoke("sql_select", sql_arg("SELECT pg_backend_pid()"), window);
    EXPECT_EQ(a.kind, Answer::Bytes) << a.text;
    return a.data;
  };
  const auto before = pid_of("w1");
  auto killed = invoke("sql_execute", sql_arg("SELECT pg_terminate_backend(" + std::to_string([&] {
                                                 std::int32_t pid = 0;
                                                 std::memcpy(&pid, before.data() + 5, 4);  // 19 1 19 1 7 <pid>
                                                 return pid;
                                               }()) + ")"),
                       "w2");
  ASSERT_EQ(killed.kind, Answer::Json) << killed.text;
  // The broken exchange is reported once, as the stream's failure (not as the
  // server's FATAL message, which would leave the dead connection in place).
  auto failed = invoke("sql_select", sql_arg("SELECT 1"));
  ASSERT_EQ(failed.kind, Answer::Error);
  EXPECT_EQ(failed.text.rfind("\"IO error: ", 0), 0u) << failed.text;
  const auto after = pid_of("w1");
  EXPECT_NE(after, before) << "a new server process serves the window";
  EXPECT_EQ(pid_of("w1"), after) << "and keeps serving it";
  auto q = invoke("sql_query", sql_arg("SELECT 1 AS one"));
  EXPECT_EQ(q.kind, Answer::Bytes) << q.text;
}

// A batch insert runs its statements in order on a connection of its own:
// the rows arrive, the window's connection stays free, and the first
// failing statement stops the run with what came before left applied.
TEST_F(PostgresCommands, BatchInsertRunsOnItsOwnConnection) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  connect();
  ASSERT_EQ(execute("DROP TABLE IF EXISTS batch_rows; CREATE TABLE batch_rows (id int PRIMARY KEY)"), "ok null");
  auto conn = runtime::block_on(rt.executor(), state->store.get_connection("w1")).value();
  ASSERT_TRUE(conn);
  int next = 0;
  std::vector<std::string> texts = {"INSERT INTO batch_rows VALUES (1), (2)", "INSERT INTO batch_rows VALUES (3)",
                                    "INSERT INTO batch_rows VALUES (3)", "INSERT INTO batch_rows VALUES (4)"};
  database::StatementSource source = [&]() -> std::optional<std::string> {
    if (next == static_cast<int>(texts.size())) return std::nullopt;
    return texts[next++];
  };
  auto ran = runtime::block_on(rt.executor(), conn->sql->batch_insert(source)).value();
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().message().find("Code: 23505"), std::string::npos) << ran.error().message();
  EXPECT_EQ(next, 3) << "no statement after the failing one is generated";
  EXPECT_EQ(select("SELECT count(*)::int4 FROM batch_rows").data, packed_rows({{I4(3)}}));
  ASSERT_EQ(execute("DROP TABLE batch_rows"), "ok null");
}

// A statement still running when its window lets the connection go (closed,
// or connected anew) is cancelled on the server: the waiting command answers
// with the server's cancel error rather than when the statement would end,
// and the server is no longer busy with it.
TEST_F(PostgresCommands, RunningStatementIsCancelledWhenTheWindowLetsGo) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  ASSERT_EQ(invoke("connect", pg_config("PostgreSQL", "velmorine"), "watch").kind, Answer::Json);
  const std::string marker = "SELECT pg_sleep(120) AS cancel_marker";
  auto running_count = [&] {
    auto a = invoke("sql_select",
                    sql_arg("SELECT count(*)::int4 FROM pg_stat_activity WHERE state = 'active' AND query = '" +
                            marker + "'"),
                    "watch");
    std::int32_t n = -1;
    if (a.kind == Answer::Bytes && a.data.size() >= 9) std::memcpy(&n, a.data.data() + 5, 4);
    return n;
  };
  for (const std::string how : {"close", "connect"}) {
    SCOPED_TRACE(how);
    connect();
    auto pending = std::async(std::launch::async, [&] { return invoke("sql_execute", sql_arg(marker)); });
    // Wait until the server runs it; the sleep is far longer than this loop.
    for (int i = 0; i < 200 && running_count() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(running_count(), 1);
    if (how == "close") {
      ASSERT_EQ(call("close", "{}"), "ok null");
    } else {
      connect();
    }
    auto answer = pending.get();
    ASSERT_EQ(answer.kind, Answer::Error);
    EXPECT_NE(answer.text.find("Code: 57014"), std::string::npos) << answer.text;
    EXPECT_EQ(running_count(), 0);
  }
}

// Large results are written into the reply row by row: the bytes are those of
// the rows converted in full, past the 16-bit row count and across the points
// where the raw rows are released.
TEST_F(PostgresCommands, LargeResultsMatchTheirCells) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  connect();
  const std::string sql =
      "SELECT g, g::text || 'x', ('\\x' || lpad(to_hex(g), 8, '0'))::bytea, NULLIF(g % 3, 0)::int2 "
      "FROM generate_series(1, 70000) g";
  cell::QueryOutput out;
  out.columns = {{"g", "int4"}, {"?column?", "text"}, {"bytea", "bytea"}, {"nullif", "int2"}};
  for (std::int32_t g = 1; g <= 70000; ++g) {
    const auto u = static_cast<std::uint32_t>(g);
    cell::Bytes be{static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
                   static_cast<std::uint8_t>(u)};
    out.rows.push_back({I4(g), CellValue(std::to_string(g) + "x"), CellValue(std::move(be)),
                        g % 3 ? CellValue(static_cast<std::int16_t>(g % 3)) : CellValue()});
  }
  EXPECT_EQ(select(sql).data, ipc::write_select_reply(out.rows).value());
  auto q = invoke("sql_query", sql_arg(sql));
  ASSERT_EQ(q.kind, Answer::Bytes) << q.text;
  auto duration = reply_duration(q.data);
  ASSERT_TRUE(duration);
  out.rows_affected = 0;
  out.duration = *duration;
  EXPECT_EQ(q.data, ipc::write_query_reply(out).value());
}

// A row the decoder refuses, late in the result (after rows that decoded and
// after raw rows were released), still fails the whole command with the
// decoder's text; nothing of the rows before it is sent. A binary cursor's
// NULLs need no decoding, its first value does.
TEST_F(PostgresCommands, LateDecodeFailureFailsTheCommand) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  connect();
  const std::string sql =
      "DECLARE late_c BINARY CURSOR FOR SELECT CASE WHEN g < 3000 THEN NULL ELSE g END AS v "
      "FROM generate_series(1, 3001) g; FETCH ALL FROM late_c";
  for (const char* cmd : {"sql_query", "sql_select"}) {
    EXPECT_EQ(call(cmd, sql_arg(sql)), R"(err "Unsupported format: Only support 'text' format")") << cmd;
  }
  EXPECT_EQ(select("SELECT 1::int4").data, packed_rows({{I4(1)}})) << "the window's connection goes on";
}

namespace {
// The configuration's "proxy" member for the OpenSSH peer with `auth` (JSON).
std::string ssh_proxy(const std::string& auth) {
  std::string out = R"(,"proxy":{"type":"ssh","options":{"host":"127.0.0.1","port":)";
  out += test_support::env("VELMORINE_SSH_PORT").value_or("22") + R"(,"user":)";
  json::append_string(out, test_support::env("VELMORINE_SSH_USER").value_or(""));
  return out + R"(,"auth":)" + auth + "}}";
}
std::string key_file(const std::string& name) {
  std::ifstream in(test_support::env("VELMORINE_SSH_KEYS").value_or("") + "/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
std::string key_auth(const std::string& key) {
  std::string out = R"({"type":"key","options":{"key":)";
  json::append_string(out, key);
  return out + "}}";
}
}  // namespace

TEST_F(PostgresCommands, ConnectsAndQueriesThroughTheSshTunnel) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  std::string agent = R"({"type":"agent","options":{"agent_endpoint":)";
  json::append_string(agent, test_support::env("VELMORINE_SSH_AGENT_SOCK").value_or(""));
  agent += "}}";
  std::vector<std::pair<std::string, std::string>> methods = {
      {"key", key_auth(key_file("ed25519"))},
      {"certificate", key_auth(key_file("cert") + key_file("cert-cert.pub"))},
      {"agent", agent},
  };
  if (auto password = test_support::env("VELMORINE_SSH_PASSWORD")) {
    // given as a secret reference, resolved before the tunnel opens
    ::setenv("VELMORINE_TEST_SSH_SECRET", password->c_str(), 1);
    methods.push_back({"password", R"({"type":"password","options":{"password":"env:VELMORINE_TEST_SSH_SECRET"}})"});
  }
  for (auto& [name, auth] : methods) {
    auto config = pg_config("PostgreSQL", "scram_user", ssh_proxy(auth));
    EXPECT_EQ(call("test", config).rfind("ok \"PostgreSQL ", 0), 0u) << name;
    ASSERT_EQ(call("connect", config), "ok null") << name;
    EXPECT_EQ(select("SELECT current_user").data, packed_rows({{CellValue("scram_user")}})) << name;
    // the server sees the connection coming from the SSH server's side
    EXPECT_EQ(select("SELECT inet_client_addr()::text").data, packed_rows({{CellValue("127.0.0.1/32")}})) << name;
  }
  EXPECT_EQ(call("connect", pg_config("PostgreSQL", "velmorine",
                                      ssh_proxy(R"({"type":"password","options":{"password":"wrong"}})"))),
            R"(err "SSH proxy error: Authenticate failed")");
  EXPECT_EQ(call("connect", pg_config("PostgreSQL", "velmorine",
                                      ssh_proxy(R"({"type":"password","options":{"password":"env:VELMORINE_NO_SUCH_VAR"}})")))
                .rfind("err \"Secret resolve error: ", 0),
            0u);
}
