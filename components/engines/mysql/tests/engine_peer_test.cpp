// The MySQL family's engine against the peer MariaDB: test, connect, the
// session's operations and the batch insert's quoting.
#include <engines/mysql/mysql.hpp>

#include <database/run.hpp>
#include <runtime/runtime.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>

namespace velmorine::engines::mysql {
namespace {

using cell::CellValue;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;

// One runtime for the whole test program, built on first use and shared by `run` and `context`.
runtime::Runtime& rt() {
  static runtime::Runtime r(2, 4);
  return r;
}

// Runs a coroutine on the runtime and blocks the calling thread until it ends. Call it from the
// test's thread: on one of the runtime's own threads the wait could hold up the work it waits for.
template <class T>
T run(awaitable<T> body) {
  std::optional<T> out;
  std::promise<void> done;
  // The lambda captures nothing; the body and the target come in as parameters, which the
  // coroutine keeps in its own frame. `out` and `done` may live on this stack because the wait
  // below ends only after the coroutine has.
  auto store = [](awaitable<T> b, std::optional<T>* o) -> awaitable<void> { o->emplace(co_await std::move(b)); };
  asio::co_spawn(rt().executor(), store(std::move(body), &out), [&done](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  // The completion handler drops the exception, so an empty `out` means that the body threw.
  // Failures the tests expect arrive as an error inside `T` instead.
  if (!out) std::abort();
  return std::move(*out);
}

// The peer's address and login come from the environment. An unset host stays absent, so the
// client's default applies, and tests may change the returned copy freely.
connection_config::MySqlConfig peer_record() {
  connection_config::MySqlConfig r;
  r.host = test_support::env("VELMORINE_MARIADB_HOST");
  r.port = static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_MARIADB_PORT").value_or("3306")));
  r.user = "velmorine";
  r.password = test_support::env("VELMORINE_MARIADB_PASSWORD");
  r.database = test_support::env("VELMORINE_MARIADB_DATABASE");
  return r;
}

// Sets only the blocking pool; no abort signal is given, so nothing in these tests ends a
// connection from outside.
database::EngineContext context() { return database::EngineContext{&rt().blocking_pool()}; }

// Looks adapters up through the real registration, so the tests cover the mapping from kind to
// adapter too. The kind must be registered, as the result of `find` is dereferenced. The static
// registry keeps the returned reference valid.
const database::EngineAdapter& adapter(ConnectionKind kind) {
  static database::EngineRegistry registry = [] {
    database::EngineRegistry r;
    register_adapters(r);
    return r;
  }();
  return *registry.find(kind);
}

// Drains a cursor into copies. The copy is needed because a row source may reuse its row for the
// next call. A failed `next` stops the loop just as the end does, so an error shows up as missing
// rows.
std::vector<cell::Row> all_rows(database::RowCursor cursor) {
  std::vector<cell::Row> rows;
  for (;;) {
    auto row = cursor.next();
    if (!row || !*row) break;
    rows.push_back(**row);
  }
  return rows;
}

// The version test also covers a refused login, sent through the MySQL kind to the same MariaDB
// server: both kinds take the same path.
TEST(MySqlEngine, TestShowsTheVersion) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto version = run(adapter(ConnectionKind::MariaDB).test(ConnectionConfig::of<ConnectionKind::MariaDB>(peer_record()), context()));
  ASSERT_TRUE(version) << version.error().message();
  ASSERT_TRUE(*version);
  // `rfind(text, 0)` searches at position 0 only, so a result of 0 means "starts with". The
  // leading "v" comes from the version statement, not from the server.
  EXPECT_EQ(version->value().rfind("v10.11.", 0), 0u) << **version;
  EXPECT_NE(version->value().find("MariaDB"), std::string::npos);

  auto wrong = peer_record();
  wrong.password = "wrong";
  auto refused = run(adapter(ConnectionKind::MySQL).test(ConnectionConfig::of<ConnectionKind::MySQL>(wrong), context()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().rfind("ERROR 1045 (28000): Access denied", 0), 0u) << refused.error().message();
  // Besides the text, the error must keep its cause, so that a wrong password can be told from
  // other failures.
  EXPECT_EQ(runtime::failure_cause_name(refused.error().cause), "Login");
}

// A file of the OpenSSH peer's key folder.
std::string peer_key(const std::string& name) {
  // A file that cannot be opened gives an empty string and no error at this point.
  std::ifstream in(test_support::env("VELMORINE_SSH_KEYS").value_or("") + "/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

connection_config::ProxyConfig ssh_proxy(const std::string& key) {
  connection_config::SshProxyConfig ssh;
  ssh.host = "127.0.0.1";
  ssh.port = static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_SSH_PORT").value_or("22")));
  ssh.user = test_support::env("VELMORINE_SSH_USER").value_or("");
  ssh.auth = connection_config::SshKeyAuth{peer_key(key), std::nullopt};
  return ssh;
}

// The client library reaches the server through a loopback forward of the
// tunnel; the forward lives as long as the connection, across its statements.
TEST(MySqlEngine, ThroughTheSshTunnel) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  auto record = peer_record();
  // With a proxy this address is reached from the SSH server's side, so it means the machine that
  // server runs on.
  record.host = "127.0.0.1";
  record.proxy = ssh_proxy("ed25519");
  auto version = run(adapter(ConnectionKind::MariaDB).test(ConnectionConfig::of<ConnectionKind::MariaDB>(record), context()));
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_NE(version->value_or("").find("MariaDB"), std::string::npos);

  // `test` above used a connection of its own that is already gone, so this connect builds a
  // second tunnel.
  auto conn = run(adapter(ConnectionKind::MariaDB).connect(ConnectionConfig::of<ConnectionKind::MariaDB>(record), context()));
  ASSERT_TRUE(conn) << conn.error().message();
  for (int i = 1; i <= 3; ++i) {
    auto q = run(conn->sql->query("SELECT " + std::to_string(i)));
    ASSERT_TRUE(q) << q.error().message();
    auto rows = all_rows(std::move(q->rows));
    ASSERT_EQ(rows.size(), 1u);
    // The value must come back as a 32-bit integer, although the server sends it as text.
    EXPECT_EQ(rows[0], (cell::Row{CellValue(std::int32_t{i})}));
  }

  // A key the SSH server does not accept fails with the tunnel's own text.
  record.proxy = ssh_proxy("denied");
  // This fails in `route_to_server`, before the client library is called, so the message is the
  // tunnel's and not a MySQL error.
  auto refused = run(adapter(ConnectionKind::MySQL).connect(ConnectionConfig::of<ConnectionKind::MySQL>(record), context()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().rfind("SSH proxy error", 0), 0u) << refused.error().message();
}

// Walks one session through its operations on a small table. The steps build on each other: the
// rows left by the transactions are what the query and the update then count.
TEST(MySqlEngine, SessionOperations) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = run(adapter(ConnectionKind::MariaDB).connect(ConnectionConfig::of<ConnectionKind::MariaDB>(peer_record()), context()));
  ASSERT_TRUE(conn) << conn.error().message();
  // A reference into `conn`, which therefore has to stay in scope for the whole test.
  database::SqlSession& s = *conn->sql;
  EXPECT_EQ(s.kind(), ConnectionKind::MariaDB);
  ASSERT_TRUE(run(s.execute("DROP TABLE IF EXISTS engine_t; CREATE TABLE engine_t (id INT PRIMARY KEY, s VARCHAR(20))")));
  ASSERT_TRUE(run(s.transaction({"INSERT INTO engine_t VALUES (1, 'a')", "INSERT INTO engine_t VALUES (2, 'b')"})));
  // The insert of id 3 is valid on its own and only the second statement collides with id 1. The
  // query below finds just ids 1 and 2, which shows that id 3 was rolled back.
  auto failed = run(s.transaction({"INSERT INTO engine_t VALUES (3, 'c')", "INSERT INTO engine_t VALUES (1, 'dup')"}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message().rfind("ERROR 1062 (23000): Duplicate entry '1'", 0), 0u) << failed.error().message();

  auto q = run(s.query("SELECT id, s FROM engine_t ORDER BY id"));
  ASSERT_TRUE(q) << q.error().message();
  ASSERT_EQ(q->columns.size(), 2u);
  EXPECT_EQ(q->columns[0].datatype, "int");
  EXPECT_EQ(q->columns[1].datatype, "varchar");
  // A statement that returns rows reports 0 affected rows, however many it returns.
  EXPECT_EQ(q->rows_affected, 0u);
  EXPECT_EQ(all_rows(std::move(q->rows)),
            (std::vector<cell::Row>{{CellValue(std::int32_t{1}), CellValue("a")}, {CellValue(std::int32_t{2}), CellValue("b")}}));

  auto u = run(s.query("UPDATE engine_t SET s = 'z'"));
  ASSERT_TRUE(u);
  // Both rows change, from 'a' and 'b' to 'z', so the count is 2.
  EXPECT_EQ(u->rows_affected, 2u);

  // The syntax error already comes back from `select`, before there is a cursor to read.
  auto bad = run(s.select("SELEC 1"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message().rfind("ERROR 1064 (42000)", 0), 0u);
  ASSERT_TRUE(run(s.execute("DROP TABLE engine_t")));
}

// Keeps a copy of each row, because the reference is only lent for the call.
struct Collect final : database::RowSink {
  std::vector<cell::Row> rows;
  void add_row(const cell::Row& row) override { rows.push_back(row); }
};

// Rows handed to a sink as the library reads them, against the same text's
// cursor: the same rows, columns, counts and errors.
TEST(MySqlEngine, RowsIntoASinkAreTheCursorsRows) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = run(adapter(ConnectionKind::MariaDB).connect(ConnectionConfig::of<ConnectionKind::MariaDB>(peer_record()), context()));
  ASSERT_TRUE(conn) << conn.error().message();
  database::SqlSession& s = *conn->sql;
  // One text per case: many rows of mixed types with a NULL in every third, two result sets, a
  // statement without a result, a syntax error, and a result with no rows. The first is long
  // enough for the cursor to release read rows many times: at 1024, 2048 and so on up to 49152.
  const char* texts[] = {
      "SELECT seq, CONCAT('row ', seq), seq * 1.5, IF(seq % 3 = 0, NULL, MD5(seq)), JSON_OBJECT('k', seq), b'101' "
      "FROM seq_1_to_50000",
      "SELECT 1 AS a; SELECT 2 AS b",
      "DO 1",
      "SELEC 1",
      "SELECT 1 WHERE 1 = 0",
  };
  for (const char* sql : texts) {
    auto whole = run(s.query(sql));
    Collect sink;
    auto into = run(s.query_into(sql, sink));
    // Both ways must agree on success or failure before anything else is compared.
    ASSERT_EQ(whole.has_value(), into.has_value()) << sql;
    // Compares pointers, not text, which works because `sql` is copied from the array itself.
    // Without the check inside, a first text that failed on both paths would count as agreement.
    if (sql == texts[0]) {
      ASSERT_TRUE(whole) << whole.error().message();
    }
    if (!whole) {
      EXPECT_EQ(into.error().message(), whole.error().message()) << sql;
      // There are no rows to compare after a failure, and the select pair below expects success.
      continue;
    }
    EXPECT_EQ(into->columns, whole->columns) << sql;
    EXPECT_EQ(into->rows_affected, whole->rows_affected) << sql;
    // Comes last of the comparisons, as it moves the rows out of `whole`.
    EXPECT_TRUE(sink.rows == all_rows(std::move(whole->rows))) << sql;
    if (sql == texts[0]) {
      EXPECT_EQ(sink.rows.size(), 50000u);
    }

    // Repeats the comparison for the pair that returns rows alone, without columns or counts.
    auto selected = run(s.select(sql));
    Collect select_sink;
    auto select_into = run(s.select_into(sql, select_sink));
    ASSERT_TRUE(selected && select_into) << sql;
    EXPECT_TRUE(select_sink.rows == all_rows(std::move(*selected))) << sql;
  }
}

TEST(MySqlEngine, BatchInsertQuotingHoldsWhateverTheSqlMode) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  // Two rounds: a harmless initial statement that leaves the mode as the server has it, then one
  // that adds NO_BACKSLASH_ESCAPES. The initial statement also reaches the batch's own connection
  // only if that one is opened from the same options.
  for (const char* initial : {"SET @x = 1", "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"}) {
    auto record = peer_record();
    record.initial = initial;
    auto conn = run(adapter(ConnectionKind::MySQL).connect(ConnectionConfig::of<ConnectionKind::MySQL>(record), context()));
    ASSERT_TRUE(conn) << conn.error().message();
    database::SqlSession& s = *conn->sql;
    // An ordinary table and not a temporary one, since the batch writes from a connection of its
    // own, where a temporary table of this one would not exist.
    ASSERT_TRUE(run(s.execute("DROP TABLE IF EXISTS batch_t; CREATE TABLE batch_t (s VARCHAR(20))")));
    // The family's literal style: a backslash doubled, a quote doubled.
    std::vector<std::string> statements = {"INSERT INTO batch_t VALUES ('a\\\\b'), ('it''s')", "INSERT INTO batch_t VALUES ('c')"};
    std::size_t next = 0;
    // Follows the contract of a statement source: one statement per call, then nullopt for good.
    // It refers to `statements` and `next`, which outlive it because `run` blocks until the batch
    // is done.
    database::StatementSource source = [&]() -> std::optional<std::string> {
      if (next == statements.size()) return std::nullopt;
      return statements[next++];
    };
    auto done = run(s.batch_insert(source));
    ASSERT_TRUE(done) << done.error().message();
    auto rows = run(s.select("SELECT s FROM batch_t ORDER BY s"));
    ASSERT_TRUE(rows);
    // In SQL the first literal is a, two backslashes, b, and must be stored with a single
    // backslash in both rounds. Were the mode still on for the batch, two would be stored. The
    // doubled quote gives "it's" in either mode.
    EXPECT_EQ(all_rows(std::move(*rows)),
              (std::vector<cell::Row>{{CellValue("a\\b")}, {CellValue("c")}, {CellValue("it's")}})) << initial;
    // the window's own connection keeps its mode
    auto mode = run(s.select("SELECT @@sql_mode LIKE '%NO_BACKSLASH_ESCAPES%'"));
    ASSERT_TRUE(mode);
    ASSERT_TRUE(run(s.execute("DROP TABLE batch_t")));
  }
}

TEST(MySqlEngine, ManticoreSearchConnectsWithoutUser) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  // No Manticore Search server runs here; the converted record reaches the
  // MariaDB peer without a password, which it refuses with its own text.
  // (The client library sends the system user's name in place of an empty one.)
  connection_config::ManticoreSearchConfig m;
  m.host = test_support::env("VELMORINE_MARIADB_HOST");
  // Set explicitly, because an absent port would become Manticore's own default and miss the
  // MariaDB peer.
  m.port = peer_record().port;
  auto refused = run(adapter(ConnectionKind::ManticoreSearch).connect(ConnectionConfig::of<ConnectionKind::ManticoreSearch>(m), context()));
  ASSERT_FALSE(refused);
  // A refusal worded by the server proves that host and port survived the conversion and that the
  // connect got as far as the login.
  EXPECT_NE(refused.error().message().find("Access denied for user"), std::string::npos) << refused.error().message();
}

}  // namespace
}  // namespace velmorine::engines::mysql
