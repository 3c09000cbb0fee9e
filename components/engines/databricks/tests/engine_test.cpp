// The Databricks engine against the fake warehouse (Apache Thrift's own
// Node.js implementation of the service): test, connect, every SQL command,
// direct results, polling, pages, the refusals, the retry while the
// warehouse starts, and what is closed or cancelled behind each statement.
#include "support/fake_warehouse.hpp"
#include "support/run.hpp"

#include <engines/databricks/databricks.hpp>
#include <json/write.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::databricks {
namespace {

using cell::CellValue;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using testing::FakeWarehouse;
using testing::fake_config;
using testing::fake_options;
using testing::methods;
using testing::run;
using testing::text_of;
using Strings = std::vector<std::string>;

// A number of a call record, -1 when absent.
std::int64_t num(const json::Value& call, std::string_view key) {
  // A value of another kind, such as a string or a negative number, also gives -1, so an expected
  // count fails cleanly instead of being misread.
  const json::Value* v = call.find(key);
  return v && v->is_unsigned() ? static_cast<std::int64_t>(v->as_unsigned()) : -1;
}
// 1 true, 0 false, -1 absent or null.
int flag(const json::Value& call, std::string_view key) {
  // Three results instead of two, because the tests must tell a flag sent as false from one that
  // was never sent.
  const json::Value* v = call.find(key);
  return v && v->is_bool() ? int(v->as_bool()) : -1;
}

// Built on the first call and kept for the whole run, so the tests share one set of adapters.
const database::EngineRegistry& registry() {
  static database::EngineRegistry r = [] {
    database::EngineRegistry reg;
    register_adapters(reg);
    return reg;
  }();
  return r;
}

// One fake warehouse serves the whole suite, so its call log outlives a single test. SetUp
// therefore empties the log, and tests that connect first empty it again to leave out their own
// OpenSession. The helpers are coroutines and must be passed to run to do anything.
class Warehouse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new FakeWarehouse(); }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }
  void SetUp() override { fake->take_log(); }

  DatabaseConnection connect() {
    // On failure this records the error and returns an empty connection, since ASSERT cannot be
    // used in a function with a result. Callers check conn.sql before they use it.
    auto conn = run(registry().connect(fake_config(fake->port()), {}));
    if (!conn) ADD_FAILURE() << conn.error().message();
    return conn ? std::move(*conn) : DatabaseConnection{};
  }
  // The session itself, for the tests that change its bounds or the pause.
  SessionHandle open() {
    // Like connect, but a failure comes back as a null handle, which callers must check.
    auto s = run(databricks_connect(fake_options(fake->port())));
    if (!s) ADD_FAILURE() << s.error().message();
    return s ? std::move(*s) : nullptr;
  }
  // The arguments are taken by value: a coroutine keeps its parameters in its own frame, and a
  // reference to a caller's temporary could dangle after the first suspension. The cursor is
  // drained into one output, so that tests can compare whole results, and a statement that fails
  // at once is returned as its error.
  static awaitable<Result<cell::QueryOutput, DatabaseError>> query(DatabaseConnection conn, std::string sql) {
    auto cursor = co_await conn.sql->query(std::move(sql));
    if (!cursor) co_return fail(std::move(cursor.error()));
    cell::QueryOutput out{std::move(cursor->columns), {}, cursor->rows_affected, cursor->duration};
    while (auto row = cursor->rows.next()) {
      if (!*row) break;
      out.rows.push_back(**row);
    }
    co_return out;
  }
  // The same draining for select, whose cursor is itself the stream of rows and brings no columns
  // or counts.
  static awaitable<Result<cell::Rows, DatabaseError>> select(DatabaseConnection conn, std::string sql) {
    auto cursor = co_await conn.sql->select(std::move(sql));
    if (!cursor) co_return fail(std::move(cursor.error()));
    cell::Rows rows;
    while (auto row = cursor->next()) {
      if (!*row) break;
      rows.push_back(**row);
    }
    co_return rows;
  }
  // Releases the connection on a thread of the runtime, as a command would.
  static awaitable<int> release(DatabaseConnection conn) {
    // The assignment drops this copy's hold on the connection here, inside the coroutine, rather
    // than when the caller's variable goes out of scope.
    conn = {};
    co_return 0;
  }
  static awaitable<int> release_session(SessionHandle s) {
    // Callers move their handle in, so that the reset gives up the reference they held and leaves
    // no copy behind in the test.
    s.reset();
    co_return 0;
  }

  static FakeWarehouse* fake;
};

// Set by SetUpTestSuite, which runs before the first test of the suite, and null again after the
// last.
FakeWarehouse* Warehouse::fake = nullptr;

TEST_F(Warehouse, TestOpensASessionRunsTheVersionStatementAndClosesTheSession) {
  auto version = run(registry().test(fake_config(fake->port()), {}));
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(*version, "Apache Spark: 3.5.0\nDatabricks Runtime: 15.4\nDatabricks SQL: null");
  auto log = fake->take_until("CloseSession");
  // The direct results held everything and the close: no further call.
  ASSERT_EQ(methods(log), (Strings{"OpenSession", "ExecuteStatement", "CloseSession"}));
  const auto& open = log[0];
  // The sequence ids count the calls of one session: 1 for the open, 2 for the statement and 3 for
  // the close.
  EXPECT_EQ(num(open, "seq"), 1);
  EXPECT_EQ(num(open, "clientProtocol"), 42248);
  EXPECT_EQ(num(open, "clientProtocolI64"), 42248);
  EXPECT_EQ(flag(open, "canUseMultipleCatalogs"), 1);
  // The config names no catalog, so the key must be missing from the record altogether; an empty
  // text would mean that the field was sent.
  EXPECT_EQ(open.find("catalog"), nullptr) << json::to_compact(open);
  EXPECT_EQ(text_of(log[1], "statement"), version_sql);
  EXPECT_EQ(flag(log[1], "runAsync"), 1);
  // This is the row limit inside the direct results request, the same 100000 that later fetches
  // ask for.
  EXPECT_EQ(num(log[1], "maxRows"), 100000);
  EXPECT_EQ(num(log[1], "seq"), 2);
  EXPECT_EQ(num(log[2], "seq"), 3);
  // The close must name the very session the statement ran in.
  EXPECT_EQ(text_of(log[2], "session"), text_of(log[1], "session"));
}

TEST_F(Warehouse, TheInitialNamespaceAndARefusedSession) {
  auto options = fake_options(fake->port());
  options.schema = "web";
  auto with_schema = run(registry().test(connection_config::ConnectionConfig::of<ConnectionKind::Databricks>(options), {}));
  ASSERT_TRUE(with_schema) << with_schema.error().message();
  auto log = fake->take_until("CloseSession");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(text_of(log[0], "schema"), "web");
  EXPECT_EQ(flag(log[0], "catalog"), -1);

  // The schema is still set from above; the catalog is what makes the server refuse. The refusal
  // arrives inside a normal reply, as status code 3 with the server's text, so it is reported as a
  // status error.
  options.catalog = "missing";
  auto refused = run(registry().connect(connection_config::ConnectionConfig::of<ConnectionKind::Databricks>(options), {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Status error: 3 [NO_SUCH_CATALOG_EXCEPTION] Catalog 'missing' was not found.");

  options = fake_options(fake->port());
  // A bad token fails one layer further out: the answer is an HTTP 401 and not a Thrift reply, so
  // the message is an HTTP error that carries the response's text.
  options.auth = connection_config::DatabricksTokenAuth{"wrong"};
  auto unauthorized = run(registry().connect(connection_config::ConnectionConfig::of<ConnectionKind::Databricks>(options), {}));
  ASSERT_FALSE(unauthorized);
  EXPECT_EQ(unauthorized.error().message(), "HTTP error: HTTP 401 Unauthorized: invalid access token");

  // A line break cannot stand in an HTTP header value, so the request fails while it is being
  // built and nothing is sent.
  options.auth = connection_config::DatabricksTokenAuth{"dapi\ntest"};
  auto injected = run(registry().connect(connection_config::ConnectionConfig::of<ConnectionKind::Databricks>(options), {}));
  ASSERT_FALSE(injected);
  // rfind with position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(injected.error().message().rfind("HTTP error: kind=builder", 0), 0u) << injected.error().message();
  EXPECT_TRUE(methods(fake->take_log()).size() <= 1u);  // the refused catalog's session only
}

TEST_F(Warehouse, CompleteDirectResultsNeedNoFurtherCall) {
  auto conn = connect();
  ASSERT_TRUE(conn.sql);
  // Drops the OpenSession made by connect, so the log below starts with the statement.
  fake->take_log();
  auto out = run(query(conn, "SELECT direct"));
  ASSERT_TRUE(out) << out.error().message();
  Strings types;
  for (const auto& c : out->columns) types.push_back(c.name + ":" + c.datatype);
  EXPECT_EQ(types, (Strings{"b:BOOLEAN", "t:TINYINT", "s:SMALLINT", "i:INT", "l:BIGINT", "f:FLOAT", "d:DOUBLE",
                            "str:STRING", "bin:BINARY", "arr:ARRAY"}));
  ASSERT_EQ(out->rows.size(), 2u);
  // The values sit at the edges of their types. 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, so a detour through a double would show. The FLOAT column must yield a float: 0.1
  // as a double would be another cell.
  const cell::Row want0{CellValue(true), CellValue(std::int8_t(-1)), CellValue(std::int16_t(-32768)),
                        CellValue(std::int32_t(70000)), CellValue(std::int64_t(9007199254740993)),
                        CellValue(static_cast<float>(0.1)), CellValue(2.5), CellValue("héllo"),
                        CellValue(cell::Bytes{0, 255}), CellValue("[1,2]")};
  EXPECT_EQ(out->rows[0], want0);
  // A NULL and an empty array are kept apart: the array column yields the text "[]", not a NULL
  // cell.
  const cell::Row want1{CellValue(), CellValue(), CellValue(), CellValue(), CellValue(), CellValue(), CellValue(),
                        CellValue("x"), CellValue(), CellValue("[]")};
  EXPECT_EQ(out->rows[1], want1);
  EXPECT_EQ(out->duration, 500u);
  // A SELECT reports no count at all, which differs from a count of 0.
  EXPECT_EQ(out->rows_affected, std::nullopt);
  // Releasing the connection closes just the session. The operation was already closed with the
  // direct results, so a CloseOperation here would be one call too many.
  run(release(std::move(conn)));
  EXPECT_EQ(methods(fake->take_until("CloseSession")), (Strings{"ExecuteStatement", "CloseSession"}));
}

// Here the statement is not finished when it is first answered, so the client asks for its status
// twice and then fetches. Nothing has described the columns by then, and the first fetch must ask
// for the metadata along with the rows.
TEST_F(Warehouse, PollingThenAFirstFetchWithMetadataThenTheNextPage) {
  auto conn = connect();
  ASSERT_TRUE(conn.sql);
  fake->take_log();
  auto out = run(query(conn, "SELECT poll"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"id", "INT"}, {"name", "STRING"}}));
  EXPECT_EQ(out->rows, (cell::Rows{{CellValue(std::int32_t(1)), CellValue("a")},
                                   {CellValue(), CellValue("b")},
                                   {CellValue(std::int32_t(3)), CellValue("c")}}));
  EXPECT_EQ(out->duration, 500u);
  auto log = fake->take_until("CloseOperation");
  EXPECT_EQ(methods(log), (Strings{"ExecuteStatement", "GetOperationStatus", "GetOperationStatus", "FetchResults",
                                   "FetchResults", "CloseOperation"}));
  // The check above does not stop the test when it fails, so the size is tested before the log is
  // indexed.
  if (log.size() >= 5) {
    // The first fetch uses orientation 4 and the following one 0.
    EXPECT_EQ(num(log[3], "orientation"), 4);
    EXPECT_EQ(flag(log[3], "includeResultSetMetadata"), 1);
    EXPECT_EQ(num(log[3], "maxRows"), 100000);
    EXPECT_EQ(num(log[4], "orientation"), 0);
    // -1 means absent: the second fetch leaves the field out instead of sending false, as the
    // columns are known by then.
    EXPECT_EQ(flag(log[4], "includeResultSetMetadata"), -1);
  }
}

// The scenario the service's own driver runs too (tests/fake/real_driver.test.js):
// column pages with NULLs after polling, the first fetch asking for the metadata.
TEST_F(Warehouse, ColumnPagesWithNullsAfterPolling) {
  auto conn = connect();
  ASSERT_TRUE(conn.sql);
  fake->take_log();
  auto out = run(query(conn, "SELECT people"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"id", "INT"}, {"name", "STRING"}}));
  // Each column has its NULL in a different row, so a bitmap applied to the wrong column or page
  // would show.
  EXPECT_EQ(out->rows, (cell::Rows{{CellValue(std::int32_t(1)), CellValue("a")},
                                   {CellValue(), CellValue("b")},
                                   {CellValue(std::int32_t(3)), CellValue()}}));
  EXPECT_EQ(methods(fake->take_until("CloseOperation")),
            (Strings{"ExecuteStatement", "GetOperationStatus", "GetOperationStatus", "FetchResults", "FetchResults",
                     "CloseOperation"}));
}

TEST_F(Warehouse, SeveralPagesComeInOrder) {
  auto conn = connect();
  ASSERT_TRUE(conn.sql);
  fake->take_log();
  auto rows = run(select(conn, "SELECT pages"));
  ASSERT_TRUE(rows) << rows.error().message();
  std::vector<std::int32_t> got;
  for (const auto& row : *rows) got.push_back(*row[0].get_if<std::int32_t>());
  EXPECT_EQ(got, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
  auto log = fake->take_until("CloseOperation");
  // There is no status call here and two fetches follow the statement directly, unlike in the
  // polling tests.
  EXPECT_EQ(methods(log), (Strings{"ExecuteStatement", "FetchResults", "FetchResults", "CloseOperation"}));
  if (log.size() >= 3) {
    // The very first fetch already has orientation 0, where a statement that was polled starts
    // with 4.
    EXPECT_EQ(num(log[1], "orientation"), 0);
  }
}

// Once the server has given out an operation handle, a failure must not leave the operation
// behind: each case ends with a cancel and then a close. The cases fail at different points,
// namely on the direct results, on the status after two polls, and on the fetch.
TEST_F(Warehouse, FailuresAfterTheHandleCancelAndCloseTheOperation) {
  auto conn = connect();
  ASSERT_TRUE(conn.sql);
  struct Case {
    std::string sql;
    std::string error;
    Strings calls;
  } cases[] = {
      {"SELECT arrow",
       "Unsupported result format: Arrow IPC result format is not supported; disable Arrow results on the cluster",
       {"ExecuteStatement", "CancelOperation", "CloseOperation"}},
      {"FAIL 1/0", "Operation failed: [DIVIDE_BY_ZERO] Division by zero",
       {"ExecuteStatement", "GetOperationStatus", "GetOperationStatus", "CancelOperation", "CloseOperation"}},
      {"SELECT fetchfail", "Status error: 3 fetch broke",
       {"ExecuteStatement", "GetOperationStatus", "GetOperationStatus", "FetchResults", "GetResultSetMetadata",
        "CancelOperation", "CloseOperation"}},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty log, so its calls can be compared as a whole list.
    fake->take_log();
    auto out = run(query(conn, c.sql));
    ASSERT_FALSE(out) << c.sql;
    EXPECT_EQ(out.error().message(), c.error);
    EXPECT_EQ(methods(fake->take_until("CloseOperation")), c.calls) << c.sql;
  }
  fake->take_log();
  // This time ExecuteStatement itself is answered with a Thrift exception instead of a result, and
  // the message names the call that was refused.
  auto refused = run(query(conn, "SELECT exception"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Thrift protocol error: server exception for ExecuteStatement: statement refused: SELECT exception");
  // The session stays usable.
  auto again = run(query(conn, "SELECT direct"));
  // A refused statement must not poison the connection; the next one runs in the same session.
  EXPECT_TRUE(again) << again.error().message();
}

TEST_F(Warehouse, ExecuteAndTransactions) {
  auto conn = connect();
  ASSERT_TRUE(conn.sql);
  fake->take_log();
  auto out = run(query(conn, "INSERT INTO t VALUES (1)"));
  ASSERT_TRUE(out) << out.error().message();
  // The count comes without any columns or rows, and no status call or fetch is needed for it.
  EXPECT_EQ(out->rows_affected, 3u);
  EXPECT_TRUE(out->columns.empty());
  auto log = fake->take_until("CloseOperation");
  ASSERT_EQ(methods(log), (Strings{"ExecuteStatement", "CloseOperation"}));
  // The handle is sent back with the flag the server gave it, here false, since an INSERT has no
  // result set.
  EXPECT_EQ(flag(log[1], "hasResultSet"), 0);

  auto executed = run(conn.sql->execute("DELETE FROM t"));
  EXPECT_TRUE(executed);
  // A single statement is sent bare. The statements listed below show no BEGIN TRANSACTION before
  // it.
  auto one = run(conn.sql->transaction({"INSERT INTO t VALUES (2)"}));
  EXPECT_TRUE(one);
  auto rolled_back = run(conn.sql->transaction({"INSERT INTO t VALUES (3)", "FAIL here"}));
  ASSERT_FALSE(rolled_back);
  // The caller sees the error of the statement that failed, not the outcome of the rollback.
  EXPECT_EQ(rolled_back.error().message(), "Operation failed: [DIVIDE_BY_ZERO] Division by zero");
  Strings statements;
  // Six statements are awaited: one from execute, one from the single transaction and four from
  // the failed one. Polls, cancels and closes lie between them in the log, so the loop keeps just
  // the statements.
  for (const auto& call : fake->take_until("ExecuteStatement", 6))
    if (text_of(call, "method") == "ExecuteStatement") statements.push_back(text_of(call, "statement"));
  EXPECT_EQ(statements, (Strings{"DELETE FROM t", "INSERT INTO t VALUES (2)", "BEGIN TRANSACTION",
                                 "INSERT INTO t VALUES (3)", "FAIL here", "ROLLBACK TRANSACTION"}));

  std::vector<std::string> inserts{"INSERT INTO t VALUES (4)", "INSERT INTO t VALUES (5)"};
  std::size_t next = 0;
  // The generator is called until it returns nothing. It captures by reference, so the vector and
  // the index must live until run returns.
  auto batch = run(conn.sql->batch_insert([&]() -> std::optional<std::string> {
    if (next == inserts.size()) return std::nullopt;
    return inserts[next++];
  }));
  EXPECT_TRUE(batch);
}

// The session's mutex guards its use by one statement at a time. A batch must not hold it while it
// waits for the next statement, or a slow generator would block other users of the session.
TEST_F(Warehouse, ABatchInsertLeavesTheSessionFreeBetweenStatements) {
  auto session = open();
  ASSERT_TRUE(session);
  auto sql = sql_session(session);
  fake->take_log();
  std::vector<std::string> inserts{"INSERT INTO t VALUES (6)", "INSERT INTO t VALUES (7)"};
  std::size_t next = 0;
  std::vector<bool> free_when_generated;
  auto batch = run(sql->batch_insert([&]() -> std::optional<std::string> {
    // A lock taken by this probe must be given back at once, because the batch needs the session
    // for its next statement.
    const bool free = session->mutex.try_lock();
    if (free) session->mutex.unlock();
    free_when_generated.push_back(free);
    if (next == inserts.size()) return std::nullopt;
    return inserts[next++];
  }));
  EXPECT_TRUE(batch) << batch.error().message();
  // Two inserts mean three calls: one for each statement and a last one that returns nothing. The
  // session has to be free in all three.
  EXPECT_EQ(free_when_generated, (std::vector<bool>{true, true, true}));
  Strings statements;
  for (const auto& call : fake->take_until("ExecuteStatement", 2))
    if (text_of(call, "method") == "ExecuteStatement") statements.push_back(text_of(call, "statement"));
  EXPECT_EQ(statements, inserts);
  // This object was made from the session, so it goes first; the handle is then released on the
  // runtime.
  sql.reset();
  run(release_session(std::move(session)));
}

TEST_F(Warehouse, AStartingWarehouseIsWaitedForWithTheSameBytes) {
  auto session = open();
  ASSERT_TRUE(session);
  // Shortens the wait between attempts so that the test does not sit through the normal pause.
  session->session.transport()->retry_pause = std::chrono::milliseconds(10);
  fake->take_log();
  auto out = run(databricks_query(session, "SELECT unavailable"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->rows.size(), 2u);
  auto log = fake->take_log();
  // The first attempt is turned away with a 503 and the second runs, so the caller sees a plain
  // success.
  ASSERT_EQ(methods(log), (Strings{"HTTP 503", "ExecuteStatement"}));
  // Equal sequence ids show that the retry repeats the same call. A newly encoded call would have
  // taken the next number.
  EXPECT_EQ(num(log[0], "seq"), num(log[1], "seq"));
  run(release_session(std::move(session)));
}

TEST_F(Warehouse, BoundsAndAbandonedStatementsCancelTheOperation) {
  auto session = open();
  ASSERT_TRUE(session);
  // The limits are lowered on this one session to make both bounds reachable in a short test.
  session->session.limits.max_rows = 5;
  session->session.limits.poll_budget = std::chrono::milliseconds(250);
  fake->take_log();

  auto many = run(databricks_query(session, "SELECT many"));
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message(), "Result too large: more than 5 rows");
  // The bound is passed while pages are still coming in. The operation is open on the server at
  // that point, so it is cancelled and closed like a failed one.
  EXPECT_EQ(methods(fake->take_until("CloseOperation")),
            (Strings{"ExecuteStatement", "FetchResults", "FetchResults", "CancelOperation", "CloseOperation"}));

  auto slow = run(databricks_query(session, "SELECT slow"));
  ASSERT_FALSE(slow);
  // The wording is fixed: it speaks of 10 minutes although the budget here is 250 milliseconds.
  EXPECT_EQ(slow.error().message(), "Operation failed: Operation polling timed out after 10 minutes");
  auto polled = methods(fake->take_until("CloseOperation"));
  // How many polls fit into the budget depends on timing, so just a minimum is checked: the
  // statement, one poll, the cancel and the close.
  ASSERT_GE(polled.size(), 4u);
  EXPECT_EQ(polled[polled.size() - 2], "CancelOperation");
  EXPECT_EQ(polled.back(), "CloseOperation");

  // A statement whose command goes away while it polls.
  session->session.limits.poll_budget = std::chrono::minutes(10);
  // Spawned rather than run, so that this thread stays free to cancel it.
  auto task = runtime::spawn(testing::rt().executor(), databricks_query(session, "SELECT slow"));
  // Waits for a poll before cancelling. By then the operation handle is known, and there is
  // something on the server to clean up.
  fake->take_until("GetOperationStatus");
  task.cancel();
  (void)task.join();
  auto after = methods(fake->take_until("CloseOperation"));
  // The statement and its first poll were taken from the log above, so the cancel and the close
  // are all that must still be there; further polls may precede them.
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[after.size() - 2], "CancelOperation");
  EXPECT_EQ(after.back(), "CloseOperation");
  run(release_session(std::move(session)));
}

}  // namespace
}  // namespace velmorine::engines::databricks
