// What one window's connection keeps across statements, failures and a
// server that goes away.
#include "support/run.hpp"

#include <test_support/loopback_server.hpp>
#include <test_support/peers.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <fstream>

namespace velmorine::mysql::testing {
namespace {

using cell::CellValue;

CellValue first_cell(MySqlConnection conn, std::string sql) {
  auto rows = run(mysql_select(std::move(conn), std::move(sql)));
  if (!rows) return CellValue("error: " + rows.error().text);
  if (rows->empty() || rows->front().empty()) return CellValue("no rows");
  return (*rows)[0][0];
}

// What a query hands to a sink: its outcome, and the rows in the order they came.
struct HandedRows {
  Result<TextQueryOutput, MySqlError> outcome;
  cell::Rows rows;
};

HandedRows rows_handed(MySqlConnection conn, std::string sql) {
  cell::Rows rows;
  auto outcome =
      run(mysql_run_query_into(std::move(conn), std::move(sql), [&rows](const cell::Row& row) { rows.push_back(row); }));
  return {std::move(outcome), std::move(rows)};
}

TEST(MariaDbSession, SyntaxErrorInsideBeginKeepsTheTransaction) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  ASSERT_TRUE(run(mysql_execute(conn, "CREATE TEMPORARY TABLE t (v INT) ENGINE=InnoDB")));
  ASSERT_TRUE(run(mysql_execute(conn, "SET @marker = 7")));
  const CellValue id = first_cell(conn, "SELECT CONNECTION_ID()");
  ASSERT_TRUE(run(mysql_execute(conn, "BEGIN")));
  ASSERT_TRUE(run(mysql_execute(conn, "INSERT INTO t VALUES (1)")));
  auto bad = run(mysql_execute(conn, "INSERT INTO t VALUE oops"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, MySqlErrorKind::Server);
  EXPECT_EQ(bad.error().text.rfind("ERROR 1064 (42000): You have an error in your SQL syntax", 0), 0u) << bad.error().text;
  // same server connection: the temporary table, the variable and the open transaction are there
  EXPECT_EQ(first_cell(conn, "SELECT CONNECTION_ID()"), id);
  EXPECT_EQ(first_cell(conn, "SELECT @marker"), CellValue(std::int64_t{7}));
  EXPECT_EQ(first_cell(conn, "SELECT IF(@@in_transaction, 'open', 'none')"), CellValue("open"));
  ASSERT_TRUE(run(mysql_execute(conn, "ROLLBACK")));
  EXPECT_EQ(first_cell(conn, "SELECT COUNT(*) FROM t"), CellValue(std::int64_t{0}));
}

TEST(MariaDbSession, QueryOutputCountsAndTiming) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  ASSERT_TRUE(run(mysql_execute(conn, "CREATE TEMPORARY TABLE n (v INT); INSERT INTO n VALUES (1),(2),(3)")));
  auto update = run(mysql_run_query(conn, "UPDATE n SET v = v + 10 WHERE v > 1"));
  ASSERT_TRUE(update) << update.error().text;
  EXPECT_TRUE(update->columns.empty());
  EXPECT_TRUE(update->rows.empty());
  EXPECT_EQ(update->rows_affected, 2u);
  auto select = run(mysql_run_query(conn, "SELECT v FROM n ORDER BY v; SELECT 2"));
  ASSERT_TRUE(select) << select.error().text;
  ASSERT_EQ(select->rows.size(), 3u);
  EXPECT_EQ(select->rows[2][0], CellValue(std::int32_t{13}));
  EXPECT_EQ(select->rows_affected, 0u);
  auto slow = run(mysql_run_query(conn, "SELECT SLEEP(0.2)"));
  ASSERT_TRUE(slow) << slow.error().text;
  EXPECT_GE(slow->duration, 150u);
}

TEST(MariaDbSession, AFailingLaterStatementFailsTheText) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  ASSERT_TRUE(run(mysql_execute(conn, "CREATE TEMPORARY TABLE m (v INT PRIMARY KEY)")));
  auto done = run(mysql_execute(conn, "INSERT INTO m VALUES (1); INSERT INTO m VALUES (1); INSERT INTO m VALUES (2)"));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, 1062u) << done.error().text;
  EXPECT_EQ(first_cell(conn, "SELECT COUNT(*) FROM m"), CellValue(std::int64_t{1}));
}

// A query shows its first result: a later statement's refusal is dropped
// with the rest of the text, on every road of the query and select
// commands, and the connection goes on in step (the same server connection).
TEST(MariaDbSession, AQueryAnswersItsFirstResultWhateverALaterStatementDoes) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  const CellValue id = first_cell(conn, "SELECT CONNECTION_ID()");
  const std::string sql = "SELECT 1 AS a; SELECT * FROM nope";
  auto query = run(mysql_run_query(conn, sql));
  ASSERT_TRUE(query) << query.error().text;
  ASSERT_EQ(query->columns.size(), 1u);
  EXPECT_EQ(query->columns[0].name, "a");
  EXPECT_EQ(query->rows, (cell::Rows{{CellValue(std::int32_t{1})}}));
  auto text = run(mysql_run_text_query(conn, sql));
  ASSERT_TRUE(text) << text.error().text;
  EXPECT_EQ(text->rows.size(), 1u);
  auto handed = rows_handed(conn, sql);
  ASSERT_TRUE(handed.outcome) << handed.outcome.error().text;
  auto selected = run(mysql_select(conn, sql));
  ASSERT_TRUE(selected) << selected.error().text;
  EXPECT_EQ(*selected, handed.rows);
  EXPECT_EQ(first_cell(conn, "SELECT CONNECTION_ID()"), id);
}

// A result of thousands of rows and of every kind of value (NULLs, numbers,
// decimals, dates, texts of every length class, non-ASCII text, bytes)
// reaches a sink as the same rows, in the same order, as the whole result
// converted at once: the reply packed from them is the same.
TEST(MariaDbSession, RowsHandedToASinkAreTheRowsOfTheWholeResult) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  const std::string sql =
      "SELECT seq, IF(seq % 7 = 0, NULL, seq * 1.25), -seq, CAST(seq AS DOUBLE) / 3, "
      "DATE_ADD('2020-01-01 00:00:00', INTERVAL seq SECOND), CONCAT('r', seq, 'é'), "
      "REPEAT('x', seq % 300), IF(seq % 1000 = 1, REPEAT('y', 70000), ''), UNHEX(MD5(seq)), "
      "CAST(seq % 128 AS SIGNED) FROM seq_1_to_9000";
  auto whole = run(mysql_run_query(conn, sql));
  ASSERT_TRUE(whole) << whole.error().text;
  ASSERT_EQ(whole->rows.size(), 9000u);
  auto handed = rows_handed(conn, sql);
  ASSERT_TRUE(handed.outcome) << handed.outcome.error().text;
  EXPECT_EQ(handed.outcome->columns, whole->columns);
  EXPECT_TRUE(handed.rows == whole->rows);

  EXPECT_EQ(first_cell(conn, "SELECT 'in step'"), CellValue("in step"));
}

TEST(MariaDbSession, TransactionRollsBackAtTheFirstFailure) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  ASSERT_TRUE(run(mysql_execute(conn, "DROP TABLE IF EXISTS tx; CREATE TABLE tx (v INT PRIMARY KEY) ENGINE=InnoDB")));
  auto failed = run(mysql_transaction(conn, {"INSERT INTO tx VALUES (1)", "INSERT INTO tx VALUES (1)", "INSERT INTO tx VALUES (3)"}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, 1062u) << failed.error().text;
  EXPECT_EQ(first_cell(conn, "SELECT COUNT(*) FROM tx"), CellValue(std::int64_t{0}));
  EXPECT_EQ(first_cell(conn, "SELECT IF(@@in_transaction, 'open', 'none')"), CellValue("none"));
  auto ok = run(mysql_transaction(conn, {"INSERT INTO tx VALUES (1);", "INSERT INTO tx VALUES (2)"}));
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(first_cell(conn, "SELECT COUNT(*) FROM tx"), CellValue(std::int64_t{2}));
  ASSERT_TRUE(run(mysql_execute(conn, "DROP TABLE tx")));
}

TEST(MariaDbSession, BatchSessionRunsOnItsOwnConnectionAndKnowsTheQuoting) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  ASSERT_TRUE(run(mysql_execute(conn, "DROP TABLE IF EXISTS bt; CREATE TABLE bt (s VARCHAR(20))")));
  {
    auto batch = run(mysql_batch_session(conn));
    ASSERT_TRUE(batch) << batch.error().text;
    EXPECT_FALSE(batch->no_backslash_escapes());
    ASSERT_TRUE(run(batch->run("INSERT INTO bt VALUES ('a\\\\b')")));
    auto bad = run(batch->run("INSERT INTO bt VALUES (oops)"));
    EXPECT_FALSE(bad);
  }
  auto o = peer_options();
  o.init = {"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"};
  auto strict = connect_or_die(o);
  auto batch = run(mysql_batch_session(strict));
  ASSERT_TRUE(batch) << batch.error().text;
  EXPECT_TRUE(batch->no_backslash_escapes());
  ASSERT_TRUE(run(batch->run("INSERT INTO bt VALUES ('c\\d')")));
  auto rows = run(mysql_select(conn, "SELECT s FROM bt ORDER BY s"));
  ASSERT_TRUE(rows) << rows.error().text;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0][0], CellValue("a\\b"));
  EXPECT_EQ((*rows)[1][0], CellValue("c\\d"));
  ASSERT_TRUE(run(mysql_execute(conn, "DROP TABLE bt")));
}

// A server of the test's own, so that killing it disturbs no other test.
class PrivateServer {
 public:
  PrivateServer() {
    script_ = std::string(VELMORINE_SOURCE_DIR) + "/tests/peers/mariadb.sh";
    ok_ = std::system((script_ + " start " + dir_.path().string() + " > " + dir_.path().string() + "/env").c_str()) == 0;
    std::ifstream port(dir_.path() / "mariadb" / "port");
    port >> port_;
  }
  ~PrivateServer() { stop(); }
  bool ok() const { return ok_ && port_ != 0; }
  std::uint16_t port() const { return port_; }
  void stop() { (void)std::system((script_ + " stop " + dir_.path().string()).c_str()); }
  bool restart() { return std::system((script_ + " restart " + dir_.path().string()).c_str()) == 0; }

 private:
  test_support::TempDir dir_;
  std::string script_;
  bool ok_ = false;
  std::uint16_t port_ = 0;
};

TEST(MariaDbSession, ServerKilledAndRestartedBetweenTwoQueries) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  PrivateServer server;
  ASSERT_TRUE(server.ok());
  auto o = peer_options();
  o.port = server.port();
  auto conn = connect_or_die(o);
  EXPECT_EQ(first_cell(conn, "SELECT 1"), CellValue(std::int32_t{1}));

  server.stop();
  // The connection is gone and no new one opens: that failure is reported.
  auto down = run(mysql_select(conn, "SELECT 2"));
  ASSERT_FALSE(down);
  EXPECT_TRUE(runtime::breaks_connection(down.error().cause())) << down.error().text;

  ASSERT_TRUE(server.restart());
  // The old connection still fails once (nothing is sent again), and is
  // replaced by a fresh one...
  auto lost = run(mysql_select(conn, "SELECT 3"));
  ASSERT_FALSE(lost);
  EXPECT_TRUE(lost.error().code == 2006 || lost.error().code == 2013) << lost.error().text;
  // ...which the next statement uses.
  EXPECT_EQ(first_cell(conn, "SELECT 4"), CellValue(std::int32_t{4}));

  // Killed and back before the next query: one failure, then the new connection.
  server.stop();
  ASSERT_TRUE(server.restart());
  auto again = run(mysql_select(conn, "SELECT 5"));
  ASSERT_FALSE(again);
  EXPECT_TRUE(runtime::breaks_connection(again.error().cause())) << again.error().text;
  EXPECT_EQ(first_cell(conn, "SELECT 6"), CellValue(std::int32_t{6}));
}

// Between the client and the peer: relays both ways, and when `cut` is set
// ends the connection at the client's ROLLBACK instead of passing it on.
void relay_cutting_at_rollback(int client, const MySqlOptions& peer, const std::atomic<bool>& cut) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(peer.port);
  ::inet_pton(AF_INET, peer.host == "localhost" ? "127.0.0.1" : peer.host.c_str(), &a.sin_addr);
  if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(server);
    return;
  }
  std::thread back([client, server] {
    char buf[65536];
    for (ssize_t n; (n = ::recv(server, buf, sizeof buf, 0)) > 0;)
      if (!test_support::send_all(client, std::string_view(buf, static_cast<std::size_t>(n)))) break;
    ::shutdown(client, SHUT_RDWR);
  });
  for (;;) {
    auto header = test_support::recv_exact(client, 4);
    if (!header) break;
    const std::size_t n = static_cast<std::uint8_t>((*header)[0]) | static_cast<std::uint8_t>((*header)[1]) << 8 |
                          static_cast<std::uint8_t>((*header)[2]) << 16;
    auto body = test_support::recv_exact(client, n);
    if (!body) break;
    if (cut && *body == "\x03ROLLBACK") break;
    if (!test_support::send_all(server, *header + *body)) break;
  }
  ::shutdown(server, SHUT_RDWR);
  back.join();
  ::close(server);
}

TEST(MariaDbSession, AFailedCommitIsReportedWhenItsRollbackFailsToo) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  const MySqlOptions peer = peer_options();
  std::atomic<bool> cut{true};
  test_support::LoopbackServer proxy([&](int fd) { relay_cutting_at_rollback(fd, peer, cut); });
  MySqlOptions options = peer_options();
  options.host = "127.0.0.1";
  options.port = proxy.port();
  auto conn = connect_or_die(options);
  // The second text leaves an XA transaction active, which the real server
  // refuses to COMMIT; the ROLLBACK after it then finds the connection gone.
  auto r = run(mysql_transaction(conn, {"COMMIT", "XA START 'velmorine'"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, MySqlErrorKind::Server);
  EXPECT_EQ(r.error().text.rfind("ERROR 1399 (XAE07): XAER_RMFAIL", 0), 0u) << "the COMMIT's error: " << r.error().text;
  // The lost connection was replaced all the same.
  cut = false;
  EXPECT_EQ(first_cell(conn, "SELECT 'next'"), CellValue("next"));
  EXPECT_EQ(proxy.accepted(), 2);
}

}  // namespace
}  // namespace velmorine::mysql::testing
