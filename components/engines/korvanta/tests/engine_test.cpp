// The engine against the loopback test server: connect, the commands, the
// test, the read-only flags, and the recovery of a broken connection.
#include <engines/korvanta/korvanta.hpp>

#include <database/run.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace velmorine::engines::korvanta {
namespace {

using testing::TestServer;

// Drives the engine's coroutines to their end from plain test code, on a runtime owned by the
// fixture and against a server on the loopback address. `open` and `query` throw when the engine
// fails, for steps that must work, while `query_error` turns the failure into a text to compare.
// The recovery tests break a connection by cutting, killing or stalling the server, then check
// that the same connection object answers again. The cell conversion is tested at the end without
// a server.
class KorvantaEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs side by side out of each other's database file.
    dir_ = std::filesystem::temp_directory_path() / ("korvanta-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Connections opened in the test body are gone by now, and their destructors started closing
    // tasks on this runtime, so it is shut down before the directory is removed.
    runtime_.shutdown();
    std::filesystem::remove_all(dir_);
  }

  // Connections of one test share the database path, so a second one, or a restarted server, finds
  // the tables of the first. No abort signal is set.
  KorvantaSettings settings(int port, bool readonly = false) {
    KorvantaSettings s;
    s.config.host = "127.0.0.1";
    s.config.port = static_cast<std::uint16_t>(port);
    s.config.path = (dir_ / "t.db").string();
    s.config.password = "secret";
    s.config.readonly = readonly;
    s.blocking_pool = &runtime_.blocking_pool();
    return s;
  }

  // Two layers of failure: one of running the coroutine itself throws here, while the engine's own
  // result stays inside `T` for the test to examine.
  template <class T>
  T block(awaitable<T> body) {
    auto r = runtime::block_on(runtime_.executor(), std::move(body));
    if (!r) throw std::runtime_error(r.error().message());
    return std::move(*r);
  }

  KorvantaConnection open(KorvantaSettings s) {
    auto c = block(korvanta_open(std::move(s)));
    if (!c) throw std::runtime_error(c.error().message());
    return std::move(*c);
  }

  cell::QueryOutput query(const KorvantaConnection& c, std::string sql) {
    auto r = block(korvanta_adapter_query(c, std::move(sql)));
    if (!r) throw std::runtime_error(r.error().message());
    return std::move(*r);
  }

  // A query that unexpectedly works gives "(succeeded)", so the comparison fails with a readable
  // text.
  std::string query_error(const KorvantaConnection& c, std::string sql) {
    auto r = block(korvanta_adapter_query(c, std::move(sql)));
    return r ? std::string("(succeeded)") : r.error().message();
  }

  // The count is itself fetched by a query, so a broken connection would first connect again and
  // be counted too.
  std::int64_t handshakes(const KorvantaConnection& c) {
    return *query(c, "SELECT korvanta_handshakes();").rows.at(0).at(0).get_if<std::int64_t>();
  }

  runtime::Runtime runtime_{2, 2};
  std::filesystem::path dir_;
};

TEST_F(KorvantaEngine, RunsTheCommands) {
  TestServer server;
  auto c = open(settings(server.port()));
  ASSERT_TRUE(block(korvanta_execute(c, "CREATE TABLE t (n INTEGER, r REAL, s TEXT, b BLOB, z)")));
  ASSERT_TRUE(block(korvanta_run_transaction(
      c, {"INSERT INTO t VALUES (-5, 1.5, 'héllo', x'00ff', NULL)", "INSERT INTO t VALUES (7, 0, '', x'', NULL)"})));

  auto out = query(c, "SELECT n, r, s, b, z FROM t ORDER BY n");
  ASSERT_EQ(out.columns.size(), 5u);
  EXPECT_EQ(out.columns[0], (cell::QueryColumn{"n", "INTEGER"}));
  // `z` was declared without a type, so its type name is empty.
  EXPECT_EQ(out.columns[4], (cell::QueryColumn{"z", ""}));
  ASSERT_EQ(out.rows.size(), 2u);
  EXPECT_EQ(out.rows[0][0], cell::CellValue(std::int64_t{-5}));
  EXPECT_EQ(out.rows[0][1], cell::CellValue(1.5));
  EXPECT_EQ(out.rows[0][2], cell::CellValue("héllo"));
  EXPECT_EQ(out.rows[0][3], cell::CellValue(cell::Bytes{0x00, 0xFF}));
  EXPECT_TRUE(out.rows[0][4].is_null());
  // Empty text and an empty blob stay empty values and do not become null.
  EXPECT_EQ(out.rows[1][2], cell::CellValue(""));
  EXPECT_EQ(out.rows[1][3], cell::CellValue(cell::Bytes{}));

  auto update = query(c, "UPDATE t SET z = 1");
  EXPECT_TRUE(update.columns.empty());
  EXPECT_TRUE(update.rows.empty());
  // Both rows were updated; the count comes from the reply, as there are no rows to count.
  EXPECT_EQ(update.rows_affected, 2u);

  // A failing statement rolls the whole group back; the connection goes on.
  auto tx = block(korvanta_run_transaction(c, {"INSERT INTO t VALUES (9, 0, '', x'', NULL)", "INSERT INTO nope VALUES (1)"}));
  ASSERT_FALSE(tx);
  EXPECT_EQ(tx.error().message(), "Response: no such table: nope");
  // Still 2: the insert of 9 had run before the failing statement and was undone with it.
  EXPECT_EQ(query(c, "SELECT count(*) FROM t").rows[0][0], cell::CellValue(std::int64_t{2}));

  // Text that is not UTF-8 fails the query; the same bytes as a blob do not.
  EXPECT_EQ(query_error(c, "SELECT CAST(x'FFFE' AS TEXT)"), "Only UTF-8 'TEXT' value is supported");
  EXPECT_EQ(query(c, "SELECT x'FFFE'").rows[0][0], cell::CellValue(cell::Bytes{0xFF, 0xFE}));
  // The refused transaction and the failed conversion both came after a complete reply, so the
  // client was kept and no second handshake was made.
  EXPECT_EQ(handshakes(c), 1);
}

// The server chooses the Argon2 cost, memory in KiB, and the client answers settings beyond its
// bounds with a parameter error instead of connecting.
TEST_F(KorvantaEngine, ArgonSettingsOfTheServer) {
  struct Case {
    const char* memory;
    const char* time;
    const char* lanes;
    const char* error;  // null: connects
  };
  // The third and fourth rows go one step too far, with 1048577 KiB and 1001 passes. The fifth
  // takes each one step back, to 1048576 and 1000, and aims at the two together.
  const Case cases[] = {
      {"8", "1", "1", nullptr},  // the lightest settings Argon2 allows
      {"19456", "2", "1", nullptr},
      {"1048577", "1", "1", "Invalid Argon2 Params"},  // more than 1 GiB
      {"8", "1001", "1", "Invalid Argon2 Params"},
      {"1048576", "1000", "1", "Invalid Argon2 Params"},  // minutes of work
      {"8192", "1", "65", "Invalid Argon2 Params"},
  };
  for (const auto& c : cases) {
    TestServer server(0, "secret", {"--memory", c.memory, "--time", c.time, "--lanes", c.lanes});
    auto opened = block(korvanta_open(settings(server.port())));
    if (!c.error) {
      ASSERT_TRUE(opened) << c.memory << ": " << opened.error().message();
      EXPECT_EQ(query(*opened, "SELECT 1").rows[0][0], cell::CellValue(std::int64_t{1}));
    } else {
      ASSERT_FALSE(opened) << c.memory;
      EXPECT_EQ(opened.error().message(), c.error);
    }
  }
}

TEST_F(KorvantaEngine, TestGivesTheVersionAndConnectFailuresTheirTexts) {
  TestServer server;
  auto version = block(korvanta_test(settings(server.port())));
  ASSERT_TRUE(version) << version.error().message();
  // `rfind` from position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(version->rfind("SQLite version: 3.", 0), 0u) << *version;

  auto wrong = settings(server.port());
  // The trailing space must reach the server: a trimmed password would be accepted.
  wrong.config.password = "secret ";
  auto refused = block(korvanta_open(wrong));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Response: invalid password");

  auto initial = settings(server.port());
  // This fails after the password was accepted, and the open still fails as a whole.
  initial.config.initial = "SELECT * FROM missing_table";
  auto bad = block(korvanta_open(initial));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Response: no such table: missing_table");
  EXPECT_EQ(runtime::failure_cause_name(bad.error().cause), "ServerRefusal");

  const int port = server.port();
  server.stop();
  auto down = block(korvanta_open(settings(port)));
  ASSERT_FALSE(down);
  // "IO error" is the text of a failed TCP connect; failures on an open stream read "IO Error",
  // the client's own wording.
  EXPECT_EQ(down.error().message(), "IO error: Connection refused");
  EXPECT_EQ(runtime::failure_cause_name(down.error().cause), "Network");
}

TEST_F(KorvantaEngine, ReadOnlyConnectionsSendTheReadOnlyFlags) {
  TestServer server;
  auto rw = open(settings(server.port()));
  EXPECT_EQ(query(rw, "SELECT korvanta_open_flags()").rows[0][0], cell::CellValue(std::int64_t{0x8046}));
  ASSERT_TRUE(block(korvanta_execute(rw, "CREATE TABLE t (a)")));
  auto ro = open(settings(server.port(), true));
  EXPECT_EQ(query(ro, "SELECT korvanta_open_flags()").rows[0][0], cell::CellValue(std::int64_t{0x8041}));
  // The engine sends the write like any other statement, and the refusal comes from the server.
  auto write = block(korvanta_execute(ro, "INSERT INTO t VALUES (1)"));
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message(), "Response: attempt to write a readonly database");
}

TEST_F(KorvantaEngine, ServerKilledMidReplyThenRestarted) {
  auto server = std::make_unique<TestServer>();
  const int port = server->port();
  auto c = open(settings(port));
  ASSERT_TRUE(block(korvanta_execute(c, "CREATE TABLE t (a)")));
  // The marker in the SQL comment makes the test server break off inside its reply.
  EXPECT_EQ(query_error(c, "SELECT 'some text', 12345 /*cut*/"), "IO Error: early eof");
  server->wait_exit();
  // The same port and database file let the stored settings reach the new server and find `t`
  // there.
  server = std::make_unique<TestServer>(port);
  // The broken stream is never read again: this query connects anew.
  EXPECT_EQ(query(c, "SELECT count(*) FROM t").rows[0][0], cell::CellValue(std::int64_t{0}));
}

TEST_F(KorvantaEngine, ABurstOnADeadStreamMakesOneHandshake) {
  auto server = std::make_unique<TestServer>();
  const int port = server->port();
  auto c = open(settings(port));
  // Destroyed first, because the assignment alone would build the new server while the old one
  // still held the port.
  server.reset();
  server = std::make_unique<TestServer>(port);
  // Three commands queued on the old stream, which the restart killed.
  auto ex = runtime_.executor();
  auto a = runtime::spawn(ex, korvanta_adapter_query(c, "SELECT 1"));
  auto b = runtime::spawn(ex, korvanta_adapter_query(c, "SELECT 2"));
  auto d = runtime::spawn(ex, korvanta_adapter_query(c, "SELECT 3"));
  int failed = 0;
  for (auto* t : {&a, &b, &d}) {
    auto r = t->join();
    ASSERT_TRUE(r);
    if (!*r) ++failed;
  }
  // The first command to meet the dead stream fails and drops the client before it gives up the
  // lock. Whoever takes the lock next, a waiting command or the background task, connects, and the
  // rest find that client.
  EXPECT_LE(failed, 1);
  EXPECT_EQ(handshakes(c), 1);  // the new server saw one handshake
}

TEST_F(KorvantaEngine, ASilentServerIsBoundedAndTheNextQueryWorks) {
  TestServer server;
  auto s = settings(server.port());
  // Only the reply limit shrinks; connecting again keeps its default.
  s.limits.reply = std::chrono::milliseconds(300);
  auto c = open(s);
  EXPECT_EQ(query_error(c, "SELECT 1 /*stall*/"), "IO Error: timed out waiting for the server");
  // An answer of 5 shows that the late reply to the stalled query was not taken for this one.
  EXPECT_EQ(query(c, "SELECT 5").rows[0][0], cell::CellValue(std::int64_t{5}));
}

TEST(KorvantaCells, ConversionTable) {
  namespace k = velmorine::korvanta;
  std::vector<k::KorvantaValue> values{k::KorvantaValue{}, k::KorvantaValue(std::int64_t{3}), k::KorvantaValue(2.5),
                                       k::KorvantaValue(k::KorvantaBlob{{1, 2}}),
                                       k::KorvantaValue(k::KorvantaText{{'o', 'k'}}), k::KorvantaValue{}};
  // Index 3, the blob, starts the second row.
  auto rows = korvanta_rows_to_values(values, 3);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0][1], cell::CellValue(std::int64_t{3}));
  EXPECT_EQ((*rows)[1][0], cell::CellValue(cell::Bytes{1, 2}));
  EXPECT_EQ((*rows)[1][1], cell::CellValue("ok"));
  // The first call got a copy, so `values` still holds six here, and zero columns give no rows.
  EXPECT_TRUE(korvanta_rows_to_values(values, 0)->empty());
  auto bad = korvanta_rows_to_values({k::KorvantaValue(k::KorvantaText{{0xFF, 0xFE}})}, 1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Only UTF-8 'TEXT' value is supported");
}

}  // namespace
}  // namespace velmorine::engines::korvanta
