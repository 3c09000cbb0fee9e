// Presto and Trino through the engine interface against the stand-in
// coordinator of tests/peers (the statement protocol by each query's state,
// proven by npm's trino-client and presto-client): the version test, pages,
// NULLs and varbinary cells, the session the coordinator announces, prepared
// statements, transactions, an engine error, and a statement that never
// leaves QUEUED, paced and stopped at its time limit.
#include "support/run.hpp"

#include <engines/presto/presto.hpp>
#include <engines/presto/query.hpp>
#include <database/run.hpp>
#include <http/client.hpp>
#include <json/text_reader.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>
#include <test_support/query_output.hpp>

namespace velmorine::engines::presto {
namespace {

using cell::CellValue;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using testing::run;

// Built by the lambda on the first call and kept for the whole test program, so the adapters are
// registered once.
const database::EngineRegistry& registry() {
  static database::EngineRegistry r = [] {
    database::EngineRegistry reg;
    register_adapters(reg);
    return reg;
  }();
  return r;
}

// Needs the environment variable to be set and numeric, since the optional is dereferenced
// directly and stoi throws on other text.
std::uint16_t coordinator_port() { return static_cast<std::uint16_t>(std::stoi(*test_support::env("VELMORINE_TRINO_PORT"))); }

// The coordinator's record of every query so far.
std::vector<json::Value> queries() {
  // A failed fetch turns into an empty list, so a test sees a missing query in its expectations
  // instead of breaking off here.
  auto body = run([]() -> awaitable<std::string> {
    http::Client client;
    http::Request request{.method = "GET", .url = *test_support::env("VELMORINE_TRINO_URL") + "/__queries"};
    auto reply = co_await client.send(std::move(request));
    co_return reply ? reply->body : std::string("[]");
  }());
  auto parsed = json::parse(body, json::ObjectOrder::Text);
  return parsed && parsed->is_array() ? std::move(parsed->as_array()) : std::vector<json::Value>{};
}

// A non-object, a missing key and a value that is no string all give "". Lookups can thus be
// chained on the null value that last_query returns when nothing matched.
std::string text_at(const json::Value& v, std::string_view key) {
  const json::Value* m = v.is_object() ? v.find(key) : nullptr;
  return m && m->is_string() ? m->as_string() : std::string();
}
// The queries of these tests' user (other tests may use the coordinator at
// the same time).
std::vector<json::Value> own_queries() {
  std::vector<json::Value> own;
  for (auto& q : queries()) {
    // The header names in the record are lower case. A query carries the user header of one
    // dialect, so the other lookup adds "" and the joined text is just the user's name.
    const json::Value* headers = q.is_object() ? q.find("headers") : nullptr;
    if (headers && text_at(*headers, "x-trino-user") + text_at(*headers, "x-presto-user") == "alice")
      own.push_back(std::move(q));
  }
  return own;
}
// The last of them with this text.
json::Value last_query(const std::string& sql) {
  // Searched from the end because both engine kinds run the same SQL as the same user, and the
  // coordinator keeps the older records. Without a match the result is a null value, which the
  // transaction test uses to show that a statement was never sent.
  auto own = own_queries();
  for (auto it = own.rbegin(); it != own.rend(); ++it)
    if (text_at(*it, "sql") == sql) return std::move(*it);
  return json::Value();
}
// Gives 0 for a missing or differently typed member, so an expectation of at least one request
// fails cleanly.
std::uint64_t count_at(const json::Value& v, std::string_view key) {
  const json::Value* m = v.is_object() ? v.find(key) : nullptr;
  return m && m->is_unsigned() ? m->as_unsigned() : 0;
}
// The name must be given in lower case, as prefix() does.
std::string header_of(const json::Value& query, const std::string& name) {
  const json::Value* h = query.is_object() ? query.find("headers") : nullptr;
  return h ? text_at(*h, name) : std::string();
}

// Runs each test body once for Presto and once for Trino. The parameter selects the header prefix,
// the dialect and the configuration type, which keeps the tests free of most differences between
// the two.
class Coordinator : public ::testing::TestWithParam<ConnectionKind> {
 protected:
  void SetUp() override { VELMORINE_PEER("VELMORINE_TRINO_PORT"); }
  bool trino() const { return GetParam() == ConnectionKind::Trino; }
  std::string prefix() const { return trino() ? "x-trino-" : "x-presto-"; }
  const Dialect& dialect() const { return trino() ? trino_dialect : presto_dialect; }

  ConnectionConfig config(std::string catalog = "memory", std::string schema = "default") const {
    // A generic lambda, because the two configuration records are separate types that share these
    // field names.
    auto fill = [&](auto record) {
      record.host = "127.0.0.1";
      record.port = coordinator_port();
      record.user = "alice";
      record.catalog = catalog;
      record.schema = schema;
      return record;
    };
    if (trino()) return ConnectionConfig::of<ConnectionKind::Trino>(fill(connection_config::TrinoConfig{}));
    return ConnectionConfig::of<ConnectionKind::Presto>(fill(connection_config::PrestoConfig{}));
  }
  database::DatabaseConnection connect(ConnectionConfig c) const {
    auto conn = run(registry().connect(std::move(c), {}));
    // A fatal assertion needs a function returning void, so the failure is recorded here and the
    // test goes on with an empty connection.
    if (!conn) ADD_FAILURE() << conn.error().message();
    return conn ? std::move(*conn) : database::DatabaseConnection{};
  }
  // One column of a query's rows, as text.
  static std::vector<std::string> texts(const cell::Rows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
      // An empty row or a first cell that is not text shows as "?", which keeps one entry per row
      // and makes a wrong type visible in the comparison.
      const std::string* text = row.empty() ? nullptr : row[0].get_if<std::string>();
      out.push_back(text ? *text : "?");
    }
    return out;
  }
};

TEST_P(Coordinator, TheVersionStatementAndEveryPageWithNulls) {
  auto version = run(registry().test(config(), {}));
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(*version, trino() ? "Trino version: 468" : "Presto version: 0.289");

  // Taken after the version test, so that only queries sent by connect itself could change the
  // count.
  const std::size_t before = own_queries().size();
  auto conn = connect(config());
  EXPECT_EQ(own_queries().size(), before);  // connecting sends nothing
  EXPECT_EQ(conn.sql->kind(), GetParam());
  // The semicolon is there on purpose: the record is looked up below without it, which shows that
  // it was removed before sending.
  auto people = run(test_support::query_output(conn, "SELECT * FROM people;"));
  ASSERT_TRUE(people) << people.error().message();
  EXPECT_EQ(people->columns, (std::vector<cell::QueryColumn>{{"id", "integer"}, {"name", "varchar"}}));
  EXPECT_EQ(people->rows, (cell::Rows{{CellValue(std::int64_t(1)), CellValue("ada")},
                                      {CellValue(std::int64_t(2)), CellValue()},
                                      {CellValue(), CellValue("cy")}}));
  auto q = last_query("SELECT * FROM people");
  EXPECT_EQ(text_at(q, "state"), "FINISHED");
  EXPECT_EQ(header_of(q, prefix() + "user"), "alice");
  EXPECT_EQ(header_of(q, prefix() + "catalog"), "memory");
  // The submission, two QUEUED pages, the RUNNING one, the rows.
  EXPECT_EQ(count_at(q, "requests"), 5u);

  auto numbers = run(database::run_select(conn, "SELECT * FROM memory.default.numbers"));
  ASSERT_TRUE(numbers) << numbers.error().message();
  ASSERT_EQ(numbers->size(), 250u);
  // The ids count up from 1, so index 249 must hold 250. Together with the size this shows that
  // the last page was followed and kept in its place.
  EXPECT_EQ((*numbers)[249][0], CellValue(std::int64_t(250)));

  auto blobs = run(test_support::query_output(conn, "SELECT * FROM blobs"));
  ASSERT_TRUE(blobs) << blobs.error().message();
  // Bytes, NULL and an empty value must stay three different cells; an empty varbinary is not
  // NULL.
  EXPECT_EQ(blobs->rows, (cell::Rows{{CellValue(cell::Bytes{0, 1})}, {CellValue()}, {CellValue(cell::Bytes{})}}));

  auto shapes = run(test_support::query_output(conn, "SELECT * FROM shapes"));
  ASSERT_TRUE(shapes) << shapes.error().message();
  ASSERT_EQ(shapes->rows.size(), 1u);
  EXPECT_EQ(shapes->columns[0].datatype, "map(varchar, integer)");
  EXPECT_EQ(shapes->rows[0][2], CellValue(1.5));
  // Expected as text with all twenty digits, since a double would round them.
  EXPECT_EQ(shapes->rows[0][3], CellValue("12345678901234567890"));
}

TEST_P(Coordinator, TheSessionTheCoordinatorAnnounces) {
  // An empty catalog and schema leave both session headers out, so an unqualified table name
  // cannot be resolved until USE has run.
  auto conn = connect(config("", ""));
  auto missing = run(test_support::query_output(conn, "SELECT * FROM people"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "MISSING_CATALOG_NAME: line 1:15: Catalog must be specified when session catalog is not set (USER_ERROR)");

  // The later statements prove that USE took effect on this side: its reply announces catalog and
  // schema, and the connection sends them from then on.
  ASSERT_TRUE(run(database::run_execute(conn, "USE memory.default")));
  auto schema = run(database::run_select(conn, "SELECT current_schema"));
  ASSERT_TRUE(schema) << schema.error().message();
  EXPECT_EQ(texts(*schema), (std::vector<std::string>{"default"}));

  ASSERT_TRUE(run(database::run_execute(conn, "SET SESSION query_max_run_time = '1h'")));
  // The value holds a comma and an equals sign, the two separators of the session header's list.
  // It comes back whole only if it is encoded on the way out and decoded once by the coordinator.
  ASSERT_TRUE(run(database::run_execute(conn, "SET SESSION join_distribution_type = 'a,b=c'")));
  // Presto's connection starts with offset_clause_enabled=true.
  using Names = std::vector<std::string>;
  auto session = run(database::run_select(conn, "SHOW SESSION"));
  ASSERT_TRUE(session) << session.error().message();
  const Names all = trino() ? Names{"join_distribution_type", "query_max_run_time"}
                            : Names{"join_distribution_type", "offset_clause_enabled", "query_max_run_time"};
  EXPECT_EQ(texts(*session), all);
  // Stops the test before the first row is indexed.
  ASSERT_FALSE(session->empty());
  EXPECT_EQ((*session)[0][1], CellValue("a,b=c"));
  ASSERT_TRUE(run(database::run_execute(conn, "RESET SESSION join_distribution_type")));
  session = run(database::run_select(conn, "SHOW SESSION"));
  ASSERT_TRUE(session) << session.error().message();
  const Names left = trino() ? Names{"query_max_run_time"} : Names{"offset_clause_enabled", "query_max_run_time"};
  EXPECT_EQ(texts(*session), left);

  // Each statement of a batch runs on its own copy of the session.
  const std::string batch_insert = trino() ? "INSERT INTO log VALUES (5)" : "INSERT INTO log VALUES (6)";
  std::vector<std::string> statements{"USE memory.web", batch_insert};
  std::size_t next = 0;
  // Hands out one statement per call and then nullopt to end the batch. It captures next and
  // statements by reference, so both must outlive the run.
  auto source = [&]() -> std::optional<std::string> {
    if (next == statements.size()) return std::nullopt;
    return statements[next++];
  };
  ASSERT_TRUE(run(database::run_batch_insert(conn, source)));
  // The USE before it moved only its own copy to the schema web, so the insert still goes out with
  // default. The query after it checks that the connection's session was left alone too.
  EXPECT_EQ(header_of(last_query(batch_insert), prefix() + "schema"), "default");
  schema = run(database::run_select(conn, "SELECT current_schema"));
  ASSERT_TRUE(schema) << schema.error().message();
  EXPECT_EQ(texts(*schema), (std::vector<std::string>{"default"}));

  // The prepared text lives in the session, not in a server connection: EXECUTE works because the
  // header carries q1 along, and fails once DEALLOCATE has removed it.
  ASSERT_TRUE(run(database::run_execute(conn, "PREPARE q1 FROM SELECT * FROM people")));
  auto prepared = run(database::run_select(conn, "EXECUTE q1"));
  ASSERT_TRUE(prepared) << prepared.error().message();
  EXPECT_EQ(prepared->size(), 3u);
  ASSERT_TRUE(run(database::run_execute(conn, "DEALLOCATE PREPARE q1")));
  auto gone = run(database::run_select(conn, "EXECUTE q1"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "NOT_FOUND: Prepared statement not found: q1 (USER_ERROR)");
}

TEST_P(Coordinator, TransactionsCarryTheirIdAndAnErrorRollsBack) {
  auto conn = connect(config());
  // Separate texts for the two engine kinds, so each run finds its own insert in the shared
  // record.
  const std::string insert = trino() ? "INSERT INTO log VALUES (1), (2)" : "INSERT INTO log VALUES (3)";
  ASSERT_TRUE(run(database::run_transaction(conn, {insert})));
  auto in_transaction = last_query(insert);
  const std::string id = header_of(in_transaction, prefix() + "transaction-id");
  // The length rules out a missing header, which reads as "", and the value NONE that stands for
  // no transaction.
  EXPECT_EQ(id.size(), 36u) << id;
  // Equal ids prove that COMMIT closed the transaction the insert ran in and not a new one.
  EXPECT_EQ(header_of(last_query("COMMIT"), prefix() + "transaction-id"), id);

  // The first statement fails, so the second must not be sent. An empty sql text below means that
  // the coordinator has no record of it.
  auto failed = run(database::run_transaction(conn, {"SELECT * FROM nowhere", "INSERT INTO log VALUES (9)"}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "TABLE_NOT_FOUND: line 1:15: Table 'memory.default.nowhere' does not exist (USER_ERROR)");
  EXPECT_EQ(text_at(last_query("ROLLBACK"), "state"), "FINISHED");
  EXPECT_EQ(text_at(last_query("INSERT INTO log VALUES (9)"), "sql"), "");
  auto after = run(database::run_select(conn, "SELECT 1"));
  ASSERT_TRUE(after) << after.error().message();
  // The connection stays usable after the rollback, and its transaction header has returned to
  // NONE.
  EXPECT_EQ(header_of(last_query("SELECT 1"), prefix() + "transaction-id"), "NONE");
}

// A statement the coordinator keeps QUEUED is followed with growing pauses
// and, at its time limit, cancelled on the server: the coordinator counts the
// requests it got. Without the pauses a coordinator that answers at once is
// asked thousands of times a second.
TEST_P(Coordinator, AQueuedStatementIsPacedAndStoppedAtItsTimeLimit) {
  // Works on the client record directly, as the test has to shorten the time limit and set the
  // session headers itself.
  auto c = testing::local_client(dialect(), coordinator_port());
  ASSERT_TRUE(insert_session_header(c.headers, trino() ? "X-Trino-Catalog" : "X-Presto-Catalog", "memory"));
  ASSERT_TRUE(insert_session_header(c.headers, trino() ? "X-Trino-Schema" : "X-Presto-Schema", "default"));
  c.limits.max_duration = std::chrono::milliseconds(1500);
  // One text relies on the session's catalog and schema and the other names them. They also differ
  // so that each run finds its own statement.
  const std::string sql = trino() ? "SELECT * FROM stuck" : "SELECT * FROM memory.default.stuck";
  auto out = run(statement_query(c, sql));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "The statement did not finish within 1500 ms; it was cancelled");
  auto q = last_query(sql);
  EXPECT_EQ(text_at(q, "state"), "CANCELED");
  // Read after statement_query has returned, so the single DELETE must already have reached the
  // coordinator by then.
  EXPECT_EQ(count_at(q, "deletes"), 1u);
  // Pauses of 10, 20, 40 ... 640 ms fill 1.5 s: the submission, seven pages
  // and the cancel (fewer when the machine is slow).
  EXPECT_GE(count_at(q, "requests"), 4u);
  // The seven pauses from 10 to 640 ms add up to 1270 ms. The next would be 1280 ms and pass the
  // limit of 1500, so no eighth page is fetched and 1 + 7 + 1 = 9 is the most that can arrive.
  EXPECT_LE(count_at(q, "requests"), 9u);
}

// TEST_P bodies run only through an instantiation; a further engine kind would have to be added
// here and in the fixture's two-way choices.
INSTANTIATE_TEST_SUITE_P(PrestoAndTrino, Coordinator, ::testing::Values(ConnectionKind::Presto, ConnectionKind::Trino));

}  // namespace
}  // namespace velmorine::engines::presto
