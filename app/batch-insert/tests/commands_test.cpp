// The test-data commands through the IPC command table, as the page calls them.
#include <app_batch_insert/commands.hpp>
#include <engines/sqlite/sqlite.hpp>
#include <ipc/invoke_handler.hpp>
#include <platform_fake/line_reply.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

using namespace velmorine;

namespace {

// Binary mode keeps line endings as written, so scripts can be compared byte for byte. A file that
// can't be opened reads as an empty string.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the first column of the first row, or -1 when the statement doesn't prepare or gives no
// row, so a failed query can't pass for a count of 0. It opens its own handle and so sees what
// other connections have committed.
long long count_rows(const std::string& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  // Starts as null because finalizing a null statement is harmless, which covers a failed prepare.
  sqlite3_stmt* st = nullptr;
  long long n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// A coroutine only because a connector must return an awaitable; it never suspends. The path is
// taken by value so that the coroutine frame owns it.
awaitable<Result<database::DatabaseConnection, database::DatabaseError>> open_sqlite(std::string path) {
  auto c = engines::sqlite::sqlite_open(std::move(path), false, std::nullopt);
  if (!c) co_return fail(std::move(c.error()));
  co_return database::DatabaseConnection{engines::sqlite::sqlite_session(std::move(*c)), nullptr};
}

// Registers a SQLite connection under the window label. The connector ignores the configuration
// and the abort signal and opens the captured path, so an empty configuration is enough. The store
// arrives as a copy, yet the command, which points at the fixture's store, finds the connection
// afterwards: copies share their connections.
awaitable<Result<void, database::CommandError>> connect(database::ConnectionStore store, std::string label,
                                                        std::string path) {
  database::Connector connector = [path](connection_config::ConnectionConfig, std::shared_ptr<runtime::AbortSignal>) {
    return open_sqlite(path);
  };
  connection_config::ConnectionConfig config;
  auto done = co_await store.connect(std::move(label), std::move(config), std::move(connector));
  co_return done;
}

struct BatchInsertCommands : ::testing::Test {
  BatchInsertCommands() {
    std::vector<ipc::CommandEntry> table;
    app_batch_insert::add_batch_insert_commands(table, rt);
    app_batch_insert::add_sql_batch_insert_command(table, store);
    handler = std::make_shared<ipc::InvokeHandler>(std::make_shared<const ipc::CommandTable>(std::move(table)),
                                                   rt.executor());
  }
  // The runtime stops before any member is destroyed. The handler is declared after the runtime
  // and the store, so it goes before them, and its table never holds dangling pointers to either.
  ~BatchInsertCommands() override { rt.shutdown(); }

  // Sends one request as the page would and blocks until the reply, given as "ok <json>" or "err
  // <json>". A command the handler doesn't take returns "not found" at once instead of waiting for
  // a reply. The default window is the label the insert test connects under.
  std::string invoke(const std::string& cmd, const std::string& payload, const std::string& window = "db-1") {
    std::promise<std::string> p;
    auto f = p.get_future();
    platform::InvokeRequest r;
    r.command = cmd;
    r.payload = payload;
    r.window_label = window;
    r.reply = platform_fake::promise_reply(std::move(p));
    if (!handler->handle(r)) return "not found";
    return f.get();
  }

  runtime::Runtime rt{2, 2};
  database::ConnectionStore store;
  std::shared_ptr<ipc::InvokeHandler> handler;
  test_support::TempDir dir;
};

TEST_F(BatchInsertCommands, PreviewAnswers) {
  struct Case {
    const char* payload;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"options":{"entry":"t","columns":[{"name":"a","values":[{"type":"Custom","options":{"value":"x'y","raw":false}}]}],"count":2}})",
       R"(ok "-- Example\nINSERT INTO t (a)\nVALUES\n('x''y'),\n('x''y');")"},
      {R"({"options":{"entry":"t","columns":[{"name":"a","values":[{"type":"Null"}]}],"count":0}})",
       R"(ok "-- Example\n")"},
      {R"({"options":{"entry":"t","columns":[{"name":"a","values":[]}],"count":3}})",
       R"(ok "-- Example\nINSERT INTO t ()\nVALUES\n(),\n(),\n();")"},
      {R"({"options":{"entry":"t","columns":[{"name":"a","values":[]}],"count":2},"db":"PostgreSQL"})",
       R"(ok "-- Example\nINSERT INTO t DEFAULT VALUES;\nINSERT INTO t DEFAULT VALUES;")"},
      {R"({"options":{"entry":"t","columns":[{"name":"a","values":[{"type":"Custom","options":{"value":"a\\","raw":false}}]}],"count":1},"db":"MySQL"})",
       R"(ok "-- Example\nINSERT INTO t (a)\nVALUES\n('a\\\\');")"},
      {R"({"options":{"entry":"t","columns":[],"count":1},"db":"Oracle"})",
       R"(err "invalid args `db` for command `sql_batch_insert_preview`: unknown database kind `Oracle`")"},
      {R"({"options":{"entry":"t","columns":[],"count":-1}})",
       R"(err "invalid args `options` for command `sql_batch_insert_preview`: invalid value: integer `-1`, expected usize")"},
      {R"({})",
       R"(err "invalid args `options` for command `sql_batch_insert_preview`: command sql_batch_insert_preview missing required key options")"},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke("sql_batch_insert_preview", c.payload), c.expected) << c.payload;
}

TEST_F(BatchInsertCommands, ExportWritesTheScript) {
  // Equal bounds of 4 make the random generator predictable, so the whole script can be compared.
  // Unlike the preview, the file has no "-- Example" heading.
  auto path = (dir.path() / "insert-main.t.sql").string();
  std::string payload = R"({"path":")" + path +
                        R"(","options":{"entry":"t","columns":[{"name":"a","values":[{"type":"RandomInteger","options":{"min":4,"max":4}}]}],"count":3}})";
  EXPECT_EQ(invoke("sql_export_batch_insert", payload), "ok null");
  EXPECT_EQ(read_file(path), "INSERT INTO t (a)\nVALUES\n(4),\n(4),\n(4);");

  // The parent directory doesn't exist, so the write fails on the pool and its error text becomes
  // the reply.
  auto missing = (dir.path() / "nowhere" / "x.sql").string();
  EXPECT_EQ(invoke("sql_export_batch_insert",
                   R"({"path":")" + missing + R"(","options":{"entry":"t","columns":[{"name":"a","values":[{"type":"Null"}]}],"count":1}})"),
            R"(err "No such file or directory")");
  EXPECT_EQ(invoke("sql_export_batch_insert", R"({"path":")" + path +
                                                 R"(","options":{"entry":"t","columns":[{"name":"a","values":[]}],"count":2},"db":"SQLite"})"),
            "ok null");
  // The same path was written before; an exact match shows that an export replaces the old script
  // and doesn't append to it.
  EXPECT_EQ(read_file(path), "INSERT INTO t DEFAULT VALUES;\nINSERT INTO t DEFAULT VALUES;");
  EXPECT_EQ(invoke("sql_export_batch_insert", R"({"options":{"entry":"t","columns":[],"count":1}})"),
            R"(err "invalid args `path` for command `sql_export_batch_insert`: command sql_export_batch_insert missing required key path")");
}

// The steps share one table and build on each other, so their order matters: 250 generated rows, a
// failed insert that adds none, 3 default rows, then an empty batch.
TEST_F(BatchInsertCommands, InsertRunsOnTheWindowsSqliteConnection) {
  auto db = (dir.path() / "data.db").string();
  ASSERT_EQ(count_rows(db, "SELECT 0"), 0);
  {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    // The entry goes into the statement as given, so a table name with a space needs its quotes in
    // the payload too.
    sqlite3_exec(h, "CREATE TABLE \"my t\" (id INTEGER, name TEXT, at TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  const std::string options =
      R"({"options":{"entry":"\"my t\"","columns":[{"name":"id","values":[{"type":"RandomInteger","options":{"min":1,"max":1000}}]},)"
      R"({"name":"name","values":[{"type":"RandomText","options":{"min":1,"max":10}},{"type":"Custom","options":{"value":"O'Brien","raw":false}}]},)"
      R"({"name":"at","values":[{"type":"RandomDatetime"}]}],"count":250}})";
  // No connection is stored for the window yet, so the command answers before it generates
  // anything.
  EXPECT_EQ(invoke("sql_batch_insert", options), R"(err "Database not connected")");
  // Blocks until the connection is stored, so the next call is sure to find it.
  auto connected = runtime::block_on(rt.executor(), connect(store, "db-1", db));
  ASSERT_TRUE(connected);
  EXPECT_EQ(invoke("sql_batch_insert", options), "ok null");
  EXPECT_EQ(count_rows(db, "SELECT count(*) FROM \"my t\""), 250);
  EXPECT_EQ(count_rows(db, "SELECT count(*) FROM \"my t\" WHERE id BETWEEN 1 AND 1000"), 250);
  // A failing statement stops the run and is answered with the engine's text.
  auto bad = invoke("sql_batch_insert",
                    R"({"options":{"entry":"absent","columns":[{"name":"a","values":[{"type":"Null"}]}],"count":5}})");
  // Only part of the reply is matched, because the engine's text sits inside a longer one. The
  // next insert succeeds on the same connection, so a failed statement doesn't end it.
  EXPECT_NE(bad.find("no such table: absent"), std::string::npos) << bad;
  // No column with a generator: rows of the table's defaults.
  EXPECT_EQ(invoke("sql_batch_insert", R"({"options":{"entry":"\"my t\"","columns":[{"name":"id","values":[]}],"count":3}})"),
            "ok null");
  // The earlier 250 rows have ids from 1 to 1000, so a null id singles out the default rows.
  EXPECT_EQ(count_rows(db, "SELECT count(*) FROM \"my t\" WHERE id IS NULL AND name IS NULL"), 3);
  // No rows: nothing is sent, and the batch succeeds.
  const auto before = count_rows(db, "SELECT count(*) FROM \"my t\"");
  EXPECT_EQ(invoke("sql_batch_insert",
                   R"({"options":{"entry":"\"my t\"","columns":[{"name":"id","values":[{"type":"Null"}]}],"count":0}})"),
            "ok null");
  // The total stays at 250 + 3 = 253.
  EXPECT_EQ(count_rows(db, "SELECT count(*) FROM \"my t\""), before);
}

}  // namespace
