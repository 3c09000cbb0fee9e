// sql_select, sql_query, sql_execute and sql_transaction on SQLite files,
// through the command table and the invoke handler the shell uses.
#include "support/command_harness.hpp"

#include <app_database/database_commands.hpp>
#include <ipc/invoke_handler.hpp>
#include <ipc/packed_value.hpp>
#include <json/write.hpp>
#include <runtime/runtime.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <variant>

using namespace velmorine;
using namespace velmorine::app_database_test;
using cell::CellValue;
namespace fs = std::filesystem;

namespace {

// Adds SQLite to the command harness: connect opens the file through the command table, as the
// later statements do. Calling it again on another path or mode gives the window a new connection,
// which the read-only test relies on.
struct SqlCommands : app_database_test::CommandHarness {
  void connect(const fs::path& path, bool readonly = false) {
    // The payload is built as JSON text. append_string writes the path with its quotes and
    // escapes, so a special character in a directory name cannot break the object.
    std::string payload = R"({"config":{"type":"SQLite","options":{"path":)";
    json::append_string(payload, path.string());
    payload += std::string(R"(,"readonly":)") + (readonly ? "true" : "false") + "}}}";
    // ASSERT_EQ returns from the enclosing function without a value, so this helper has to stay
    // void.
    ASSERT_EQ(call("connect", payload), "ok null");
  }
};

// Takes a 64-bit parameter so that a bare literal such as I(0) becomes the int64 cell that SQLite
// integers arrive as, not the separate int32 cell.
const CellValue I(std::int64_t v) { return CellValue(v); }

}  // namespace

TEST_F(SqlCommands, NotConnectedRunsNothing) {
  // All four payloads are well formed and connect is never called, so the missing connection is
  // the one thing left to report.
  for (const auto& [cmd, payload] : std::vector<std::pair<std::string, std::string>>{
           {"sql_select", sql_arg("SELECT 1")},
           {"sql_query", sql_arg("SELECT 1")},
           {"sql_execute", sql_arg("CREATE TABLE t(a)")},
           {"sql_transaction", sqls_arg({"CREATE TABLE t(a);"})}})
    EXPECT_EQ(call(cmd, payload), R"(err "Database not connected")") << cmd;
  // Still without a connection, yet the reply names the argument: arguments are checked before the
  // connection is looked up. rfind with position 0 matches only at the start, so this is a prefix
  // test.
  EXPECT_EQ(call("sql_select", "{}").rfind("err \"invalid args `sql` for command `sql_select`", 0), 0u);
  EXPECT_EQ(call("sql_transaction", R"({"sqls":"x"})").rfind("err \"invalid args `sqls`", 0), 0u);
}

// Every storage class, at its edges, as the page's decoder receives it.
TEST_F(SqlCommands, SelectAndQueryCarryEveryStorageClass) {
  connect(dir.path() / "v.db");
  // The explicit length keeps the embedded NUL; built from the literal alone, the string would end
  // after "a".
  const std::string nul_text("a\0b", 3);
  ASSERT_EQ(execute("CREATE TABLE v(i INTEGER, r REAL, t TEXT, b BLOB, n)"), "ok null");
  // The rows hold both ends of the 64-bit range, empty text and an empty blob (each distinct from
  // NULL), text with a NUL inside, and a blob of 300 bytes, more than a one-byte length can
  // express.
  ASSERT_EQ(execute("INSERT INTO v VALUES (9223372036854775807, 1.5, 'h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80', "
                    "x'00ff10', NULL), (-9223372036854775808, -2.5e-300, '', x'', NULL), "
                    "(0, 1e308, char(97, 0, 98), zeroblob(300), NULL)"),
            "ok null");
  const cell::Rows expected = {
      {I(std::numeric_limits<std::int64_t>::max()), CellValue(1.5), CellValue("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"),
       CellValue(cell::Bytes{0x00, 0xFF, 0x10}), CellValue(cell::Null{})},
      {I(std::numeric_limits<std::int64_t>::min()), CellValue(-2.5e-300), CellValue(""), CellValue(cell::Bytes{}),
       CellValue(cell::Null{})},
      {I(0), CellValue(1e308), CellValue(nul_text), CellValue(cell::Bytes(300, 0)), CellValue(cell::Null{})},
  };
  // Column i is not a primary key and so is no alias of rowid; this order is the order of
  // insertion, which expected follows, not the order of i.
  auto rows = select("SELECT * FROM v ORDER BY rowid");
  ASSERT_EQ(rows.kind, Answer::Bytes) << rows.text;
  EXPECT_EQ(rows.data, packed_rows(expected));

  auto q = invoke("sql_query", sql_arg("SELECT * FROM v ORDER BY rowid"));
  ASSERT_EQ(q.kind, Answer::Bytes) << q.text;
  auto duration = reply_duration(q.data);
  ASSERT_TRUE(duration) << "the reply ends with a duration";
  cell::QueryOutput out;
  // The type names are those declared in CREATE TABLE. Column n was declared without one, so its
  // name is empty.
  out.columns = {{"i", "INTEGER"}, {"r", "REAL"}, {"t", "TEXT"}, {"b", "BLOB"}, {"n", ""}};
  out.rows = expected;
  out.rows_affected = 3;  // the connection's change count: the insert's
  // The duration differs from run to run, so it is taken from the reply itself; the remaining
  // bytes can then be compared exactly.
  out.duration = *duration;
  EXPECT_EQ(q.data, ipc::encode_query_reply(out).value());
}

TEST_F(SqlCommands, EmptyResultsAndRowsAffected) {
  connect(dir.path() / "e.db");
  ASSERT_EQ(execute("CREATE TABLE t(a)"), "ok null");
  // A result without rows is still a successful reply, two bytes long, and not an error.
  EXPECT_EQ(select("SELECT a FROM t").data, (std::vector<std::uint8_t>{0x13, 0x00}));

  struct Case {
    std::string sql;
    std::uint64_t rows_affected;
    std::size_t columns;
  };
  // The cases share one table and must run in this order: the update turns 1 and 2 into 11 and 12,
  // so the delete of 11 finds exactly one row.
  const Case cases[] = {
      {"INSERT INTO t VALUES (1), (2)", 2, 0},
      {"UPDATE t SET a = a + 10", 2, 0},
      {"SELECT a FROM t", 2, 1},  // a select leaves the count of the last change
      {"DELETE FROM t WHERE a = 11", 1, 0},
      {"INSERT INTO t VALUES (3) RETURNING a", 1, 1},
  };
  for (const auto& c : cases) {
    auto q = invoke("sql_query", sql_arg(c.sql));
    ASSERT_EQ(q.kind, Answer::Bytes) << c.sql << ": " << q.text;
    auto duration = reply_duration(q.data);
    ASSERT_TRUE(duration) << c.sql;
    // rows_affected sits just before the "duration" key: tag 11 and 8 bytes.
    const std::size_t at = q.data.size() - 5 - 10 - 9;
    // The offset steps back 24 bytes from the end: 5 for the duration's value, 10 for its key and
    // 9 for the count. Checking the tag first shows that it landed on the count, and not on other
    // bytes that would be read as a number.
    ASSERT_EQ(q.data[at], static_cast<std::uint8_t>(ipc::PackedTag::U64)) << c.sql;
    std::uint64_t affected = 0;
    // The count can lie at any alignment inside the reply, so it is copied out and not read
    // through a cast pointer.
    std::memcpy(&affected, q.data.data() + at + 1, 8);
    EXPECT_EQ(affected, c.rows_affected) << c.sql;
    // The map opens with "columns"; byte 12 is its column count.
    EXPECT_EQ(q.data[12], c.columns) << c.sql;
  }
}

TEST_F(SqlCommands, OneStatementPerText) {
  connect(dir.path() / "m.db");
  ASSERT_EQ(execute("CREATE TABLE t(a)"), "ok null");
  const std::string multiple = R"(err "Multiple statements provided")";
  // The text is refused as a whole: its first statement is valid, but must not have run by the
  // time the second is noticed. The select further down, which finds only 5, proves it.
  EXPECT_EQ(execute("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"), multiple);
  // The text field is the error as JSON, quotes included and without the "err " that call puts in
  // front.
  EXPECT_EQ(select("SELECT 1; SELECT 2").text, "\"Multiple statements provided\"");
  EXPECT_EQ(call("sql_query", sql_arg("INSERT INTO t VALUES (1); SELECT 2")), multiple);
  // Trailing white space, semicolons and comments are no second statement.
  EXPECT_EQ(execute("INSERT INTO t VALUES (5) ;  ; -- done\n"), "ok null");
  EXPECT_EQ(select("SELECT a FROM t").data, packed_rows({{I(5)}})) << "nothing of the refused texts ran";
  // The commands bind no parameters, so a placeholder is reported and not silently treated as
  // NULL.
  EXPECT_EQ(execute("SELECT ?"), R"(err "Wrong number of parameters passed to query. Got 0, needed 1")");
  EXPECT_EQ(execute("SELEC 1"), R"(err "near \"SELEC\": syntax error")");
}

// A statement that returns rows is no execute; a writing one is refused before
// it runs, so nothing it would have changed is applied.
TEST_F(SqlCommands, ExecuteRefusesRowsWithoutApplyingThem) {
  connect(dir.path() / "r.db");
  ASSERT_EQ(execute("CREATE TABLE t(a)"), "ok null");
  const std::string refused = R"(err "Execute returned results - did you mean to call query?")";
  EXPECT_EQ(execute("INSERT INTO t VALUES (1) RETURNING a"), refused);
  // The table is empty here, so this delete would return no row, and it is refused all the same.
  // For a writing statement the refusal depends on its having result columns, while a read-only
  // one is refused only once it yields a row.
  EXPECT_EQ(execute("DELETE FROM t RETURNING *"), refused);
  EXPECT_EQ(execute("SELECT 1"), refused);
  EXPECT_EQ(execute("SELECT 1 WHERE 0"), "ok null") << "a read-only statement that yields no row succeeds";
  EXPECT_EQ(select("SELECT count(*) FROM t").data, packed_rows({{I(0)}}));
  EXPECT_EQ(execute("INSERT INTO t VALUES (2)"), "ok null") << "no transaction was left open";
  EXPECT_EQ(select("SELECT a FROM t").data, packed_rows({{I(2)}}));
}

TEST_F(SqlCommands, TransactionAppliesAllOrNothing) {
  connect(dir.path() / "tx.db");
  ASSERT_EQ(execute("CREATE TABLE t(a INTEGER PRIMARY KEY, b)"), "ok null");
  struct Case {
    std::vector<std::string> sqls;
    std::string reply;
  };
  // Each list starts with a statement that succeeds, so there is something to undo. Four of them
  // reuse key 1: a row left behind by one case would make the next fail with the UNIQUE error in
  // place of its own.
  const Case failing[] = {
      {{"INSERT INTO t VALUES (1, 'x');", "INSERT INTO t VALUES (1, 'dup');"},
       R"(err "UNIQUE constraint failed: t.a")"},
      {{"INSERT INTO t VALUES (1, 'x');", "SELECT 1;"}, R"(err "Execute returned results - did you mean to call query?")"},
      {{"INSERT INTO t VALUES (1, 'x');", "UPDATE t SET b = 'y' RETURNING b;"},
       R"(err "Execute returned results - did you mean to call query?")"},
      {{"INSERT INTO t VALUES (1, 'x');", "INSERT INTO t VALUES (2, 'y'); INSERT INTO t VALUES (3, 'z');"},
       R"(err "Multiple statements provided")"},
      {{"CREATE TABLE u(c);", "INSERT INTO nowhere VALUES (1);"}, R"(err "no such table: nowhere")"},
  };
  for (const auto& c : failing) {
    EXPECT_EQ(call("sql_transaction", sqls_arg(c.sqls)), c.reply) << c.sqls.back();
    EXPECT_EQ(select("SELECT count(*) FROM t").data, packed_rows({{I(0)}})) << "nothing of it stays applied";
    // Matters for the last case, where CREATE TABLE u succeeded before the failure: schema changes
    // are rolled back along with the rows.
    EXPECT_EQ(select("SELECT count(*) FROM sqlite_master WHERE name = 'u'").data, packed_rows({{I(0)}}));
  }
  // An empty list is a success, not an error.
  EXPECT_EQ(call("sql_transaction", sqls_arg({})), "ok null");
  // Later statements see the work of earlier ones, so the row ends as (1, 'y'). The closing select
  // passes because it yields no row, unlike the SELECT 1 refused above.
  EXPECT_EQ(call("sql_transaction", sqls_arg({"INSERT INTO t VALUES (1, 'x');", "UPDATE t SET b = 'y';", "SELECT 1 WHERE 0;"})),
            "ok null");
  EXPECT_EQ(select("SELECT a, b FROM t").data, packed_rows({{I(1), CellValue("y")}}));
  // The connection is usable and outside any transaction afterwards.
  EXPECT_EQ(execute("BEGIN"), "ok null");
  // The command issues a begin of its own, which SQLite does not nest inside the one opened by
  // hand.
  EXPECT_EQ(call("sql_transaction", sqls_arg({"INSERT INTO t VALUES (2, 'z');"})),
            R"(err "cannot start a transaction within a transaction")");
  // ROLLBACK fails when no transaction is active, so its success shows that the one opened by hand
  // survived the refused command.
  EXPECT_EQ(execute("ROLLBACK"), "ok null") << "a failing begin leaves the open transaction to its owner";
}

TEST_F(SqlCommands, ReadOnlyConnectionRefusesWritesInTheEngine) {
  const fs::path db = dir.path() / "ro.db";
  connect(db);
  ASSERT_EQ(execute("CREATE TABLE t(a)"), "ok null");
  // The file and its table must exist before this point, so they are made over a writable
  // connection, which this call then replaces with a read-only one to the same file.
  connect(db, true);
  EXPECT_EQ(execute("INSERT INTO t VALUES (1)"), R"(err "attempt to write a readonly database")");
  EXPECT_EQ(call("sql_transaction", sqls_arg({"INSERT INTO t VALUES (1);"})),
            R"(err "attempt to write a readonly database")");
  // Reading still works on the read-only connection, and the count of 0 confirms that neither
  // insert reached the file.
  EXPECT_EQ(select("SELECT count(*) FROM t").data, packed_rows({{I(0)}}));
}
