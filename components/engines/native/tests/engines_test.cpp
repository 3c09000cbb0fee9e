// The driver engines end to end on the drivers this build made, each fetched
// from the loopback endpoint and checked: connect, test and every command.
#include <database/engine_registry.hpp>
#include <database/run.hpp>
#include <engines/native/native.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/driver_endpoint.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <test_support/query_output.hpp>

using namespace velmorine;
using namespace velmorine::database;
using cell::CellValue;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
namespace cc = velmorine::connection_config;

namespace {

// The endpoint is shared by the whole suite, while the runtime, the data directory and the
// registry are new for each test. The helpers block on the runtime's executor, so a test body
// reads as a plain sequence of calls. Members are destroyed in reverse order, so the registry goes
// before the directory and the runtime.
struct Engines : ::testing::Test {
  static inline test_support::DriverEndpoint* endpoint = nullptr;
  static void SetUpTestSuite() { endpoint = new test_support::DriverEndpoint(VELMORINE_DRIVERS_SERVED); }
  static void TearDownTestSuite() { delete endpoint; }

  runtime::Runtime rt{3, 1};
  test_support::TempDir data;
  EngineRegistry registry;

  void SetUp() override {
    // The driver directory lies inside this test's own temporary data, so no test finds a driver
    // that another one fetched.
    dylib::set_driver_settings({data.path() / "drivers", endpoint->base(), endpoint->ca_file()});
    engines::native::register_adapters(registry);
    // The Turso kind is the turso engine's, which hands its local types to
    // the in-process opener registered here; the opener stands in for it.
    registry.add(ConnectionKind::Turso, registry.in_process(ConnectionKind::Turso));
  }
  std::string file(std::string_view name) const { return (data.path() / name).string(); }

  // For connections that must succeed. A failure is recorded and an empty connection returned,
  // since EXPECT_TRUE does not end the test.
  DatabaseConnection connect(ConnectionConfig config) {
    auto c = runtime::block_on(rt.executor(), registry.connect(std::move(config), {})).value();
    EXPECT_TRUE(c) << c.error().message();
    return c ? *c : DatabaseConnection{};
  }
  // Hands the error text back as a value, for tests that expect a refusal.
  Result<DatabaseConnection, std::string> try_connect(ConnectionConfig config) {
    auto c = runtime::block_on(rt.executor(), registry.connect(std::move(config), {})).value();
    if (!c) return fail(c.error().message());
    return *c;
  }
  // The inner optional is the version text: a test can succeed and still have none, as the libSQL
  // file does below.
  Result<std::optional<std::string>, std::string> test(ConnectionConfig config) {
    auto v = runtime::block_on(rt.executor(), registry.test(std::move(config), {})).value();
    if (!v) return fail(v.error().message());
    return *v;
  }
  cell::QueryOutput query(const DatabaseConnection& c, std::string sql) {
    auto out = runtime::block_on(rt.executor(), test_support::query_output(c, std::move(sql))).value();
    EXPECT_TRUE(out) << out.error().message();
    return out ? *out : cell::QueryOutput{};
  }
  cell::Rows select(const DatabaseConnection& c, std::string sql) {
    auto out = runtime::block_on(rt.executor(), run_select(c, std::move(sql))).value();
    EXPECT_TRUE(out) << out.error().message();
    return out ? *out : cell::Rows{};
  }
  // Success is the empty string and a failure is its message, so one comparison checks both the
  // outcome and the text. The transaction and batch helpers follow the same rule.
  std::string execute(const DatabaseConnection& c, std::string sql) {
    auto out = runtime::block_on(rt.executor(), run_execute(c, std::move(sql))).value();
    return out ? "" : out.error().message();
  }
  std::string transaction(const DatabaseConnection& c, std::vector<std::string> sqls) {
    auto out = runtime::block_on(rt.executor(), run_transaction(c, std::move(sqls))).value();
    return out ? "" : out.error().message();
  }
  std::string batch(const DatabaseConnection& c, std::vector<std::string> sqls) {
    // The position sits behind a shared pointer, so the lambda can advance it without being
    // mutable, and copies of the source go on from the same place.
    auto next = std::make_shared<std::size_t>(0);
    StatementSource source = [sqls, next]() -> std::optional<std::string> {
      // The empty optional ends the batch: two statements mean two texts and then nullopt on the
      // third call.
      if (*next >= sqls.size()) return std::nullopt;
      return sqls[(*next)++];
    };
    auto out = runtime::block_on(rt.executor(), run_batch_insert(c, std::move(source))).value();
    return out ? "" : out.error().message();
  }
};

TEST_F(Engines, SqlCipherEncryptsAndAWrongKeyIsTheDriversText) {
  const auto path = file("secret.db");
  auto config = [&](std::string key) {
    // The same config opens the file several times, so the initial text has to be harmless when
    // the table is already there.
    return ConnectionConfig::of<ConnectionKind::SQLCipher>(
        cc::SqlCipherConfig{path, false, std::move(key), std::string("CREATE TABLE IF NOT EXISTS t(a, b TEXT);")});
  };
  {
    // The inner scope lets go of this connection before the raw bytes of the file are read below.
    auto c = connect(config("correct horse"));
    EXPECT_EQ(execute(c, "INSERT INTO t VALUES (1, 'one'), (2.5, x'00ff')"), "");
    auto out = query(c, "SELECT a, b FROM t ORDER BY rowid");
    EXPECT_EQ(out.columns[1], (cell::QueryColumn{"b", "TEXT"}));
    // Column a has no declared type and keeps 1 as an integer and 2.5 as a float. The blob stays a
    // blob in the TEXT column, because SQLite's text affinity does not convert blobs.
    EXPECT_EQ(out.rows, (cell::Rows{{CellValue(std::int64_t{1}), CellValue("one")},
                                    {CellValue(2.5), CellValue(cell::Bytes{0x00, 0xff})}}));
    EXPECT_EQ(transaction(c, {"INSERT INTO t VALUES (3, 'x')", "INSERT INTO nowhere VALUES (1)"}),
              "no such table: nowhere");
    // The first insert of the failed transaction was valid, so a count of 2 and not 3 shows that
    // it was rolled back.
    EXPECT_EQ(select(c, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{2})}}));
  }
  std::ifstream raw(path, std::ios::binary);
  std::string head(16, '\0');
  raw.read(head.data(), 16);
  // An unencrypted SQLite file starts with these 16 bytes. The length is given because the last of
  // them is the NUL after the 15 visible characters.
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));

  // The file already holds data written under the other key, so this key meets pages it cannot
  // decrypt.
  auto wrong = try_connect(config("wrong"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "file is not a database");

  auto version = test(config("correct horse"));
  ASSERT_TRUE(version) << version.error();
  // Pins exact releases, so this text has to change together with the SQLite and cipher library
  // the driver is built on.
  EXPECT_EQ(version->value_or(""), "SQLite: 3.53.4\nSQLCipher: SQLite3 Multiple Ciphers 2.4.0");
}

TEST_F(Engines, DuckDbTypesRoundTrip) {
  auto c = connect(ConnectionConfig::of<ConnectionKind::DuckDB>(cc::DuckDbConfig{file("duck.db"), false, {}}));
  // Types with a tag of their own arrive as that value; every other type as
  // DuckDB's own text of it.
  auto out = query(c,
                   "SELECT NULL::INTEGER AS n, true AS b, (-8)::TINYINT AS i8, (-16)::SMALLINT AS i16, "
                   "(-32)::INTEGER AS i32, (-64)::BIGINT AS i64, 8::UTINYINT AS u8, 16::USMALLINT AS u16, "
                   "32::UINTEGER AS u32, 18446744073709551615::UBIGINT AS u64, 1.5::FLOAT AS f32, "
                   "2.25::DOUBLE AS f64, 'héllo' AS s, '\\x00\\xFF'::BLOB AS bl, 12.345::DECIMAL(10,3) AS d, "
                   "DATE '2024-02-29' AS dt, 170141183460469231731687303715884105727::HUGEINT AS h, "
                   "[1, 2] AS l, {'a': 1, 'b': 'x'} AS st, MAP {1: 2} AS m, 'b'::ENUM('a', 'b') AS e, "
                   "'6f1b3b4e-0c2a-4d5e-9f00-112233445566'::UUID AS u, INTERVAL 36 HOUR AS iv, "
                   "TIMESTAMP '2024-01-02 03:04:05.5' AS ts, '0101'::BIT AS bits, [NULL, 3]::INTEGER[2] AS arr");
  // Integer widths are spelled out because convert passes on each tag's own type: TINYINT is
  // expected as int8_t, not as a wider number. The UBIGINT is 2^64 - 1, which no signed 64-bit
  // value can hold. The HUGEINT is 2^127 - 1, which fits none of the integer tags and so arrives
  // as text.
  const cell::Row expected{CellValue(),
                           CellValue(true),
                           CellValue(std::int8_t{-8}),
                           CellValue(std::int16_t{-16}),
                           CellValue(std::int32_t{-32}),
                           CellValue(std::int64_t{-64}),
                           CellValue(std::uint8_t{8}),
                           CellValue(std::uint16_t{16}),
                           CellValue(std::uint32_t{32}),
                           CellValue(std::uint64_t{18446744073709551615ull}),
                           CellValue(1.5f),
                           CellValue(2.25),
                           CellValue("héllo"),
                           CellValue(cell::Bytes{0x00, 0xff}),
                           CellValue("12.345"),
                           CellValue("2024-02-29"),
                           CellValue("170141183460469231731687303715884105727"),
                           CellValue("[1, 2]"),
                           CellValue("{'a': 1, 'b': x}"),
                           CellValue("{1=2}"),
                           CellValue("b"),
                           CellValue("6f1b3b4e-0c2a-4d5e-9f00-112233445566"),
                           CellValue("36:00:00"),
                           CellValue("2024-01-02 03:04:05.5"),
                           CellValue("0101"),
                           CellValue("[NULL, 3]")};
  // An assertion that ends the test, because the next line reads the first row.
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0], expected);
  std::vector<std::string> types;
  for (const auto& col : out.columns) types.push_back(col.datatype);
  // The names come from the column and not from the cell, so the NULL in the first column is still
  // an INTEGER.
  EXPECT_EQ(types, (std::vector<std::string>{"INTEGER", "BOOLEAN", "TINYINT", "SMALLINT", "INTEGER", "BIGINT",
                                             "UTINYINT", "USMALLINT", "UINTEGER", "UBIGINT", "FLOAT", "DOUBLE",
                                             "VARCHAR", "BLOB", "DECIMAL(10,3)", "DATE", "HUGEINT", "INTEGER[]",
                                             "STRUCT(a INTEGER, b VARCHAR)", "MAP(INTEGER, INTEGER)",
                                             "ENUM('a', 'b')", "UUID", "INTERVAL", "TIMESTAMP", "BIT",
                                             "INTEGER[2]"}));

  // A result of many chunks keeps every row in order, nulls included.
  auto many = query(c, "SELECT i, CASE WHEN i % 1000 = 7 THEN NULL ELSE [i] END AS l FROM range(5000) t(i)");
  // DuckDB's standard vector holds 2048 rows, so 5000 rows cannot arrive in a single chunk.
  ASSERT_EQ(many.rows.size(), 5000u);
  EXPECT_EQ(many.rows[4999], (cell::Row{CellValue(std::int64_t{4999}), CellValue("[4999]")}));
  // 3007 % 1000 is 7, so this row's list is NULL. It lies beyond the first 2048 rows, which checks
  // a null at an offset inside a later chunk.
  EXPECT_EQ(many.rows[3007], (cell::Row{CellValue(std::int64_t{3007}), CellValue()}));

  auto version = test(ConnectionConfig::of<ConnectionKind::DuckDB>(cc::DuckDbConfig{file("v.db"), false, {}}));
  ASSERT_TRUE(version) << version.error();
  // Searching backwards from position 0 can match only at the start, so this is a prefix check
  // that leaves the release number open.
  EXPECT_EQ(version->value_or("").rfind("DuckDB version: v", 0), 0u) << version->value_or("");
}

// Each column's type is named as DuckDB itself names it, nested types,
// aliases and quoted field names included.
TEST_F(Engines, DuckDbTypeNamesAreDuckDbsOwn) {
  auto c = connect(ConnectionConfig::of<ConnectionKind::DuckDB>(cc::DuckDbConfig{file("names.db"), false, {}}));
  // The expression is pasted into a SELECT, and the name is the exact type text expected for its
  // one column.
  struct Case { const char* expression; const char* name; };
  // Quoting depends on the field name: the one with a space comes back in double quotes, while a
  // and b stay bare. JSON is an alias in DuckDB and has to keep its own name instead of that of
  // the text type beneath it.
  const Case cases[] = {
      {"[1, 2]", "INTEGER[]"},
      {"[['x']]", "VARCHAR[][]"},
      {"{'a': 1, 'b': 'x'}", "STRUCT(a INTEGER, b VARCHAR)"},
      {"{'my field': 1}", "STRUCT(\"my field\" INTEGER)"},
      {"MAP {'k': 1}", "MAP(VARCHAR, INTEGER)"},
      {"union_value(num := 2)::UNION(num INTEGER, str VARCHAR)", "UNION(num INTEGER, str VARCHAR)"},
      {"'b'::ENUM('a', 'b')", "ENUM('a', 'b')"},
      {"[1, 2, 3]::INTEGER[3]", "INTEGER[3]"},
      {"TIME_NS '12:00:00'", "TIME_NS"},
      {"'POINT(1 2)'::GEOMETRY", "GEOMETRY"},
      {"1::VARIANT", "VARIANT"},
      {"'{}'::JSON", "JSON"},
      {"12.5::DECIMAL(10,3)", "DECIMAL(10,3)"},
      {"TIMESTAMPTZ '2024-01-01 00:00:00+00'", "TIMESTAMP WITH TIME ZONE"},
  };
  for (const auto& k : cases) {
    auto out = query(c, std::string("SELECT ") + k.expression + " AS v");
    ASSERT_EQ(out.columns.size(), 1u) << k.expression;
    EXPECT_EQ(out.columns[0].datatype, k.name) << k.expression;
  }
}

TEST_F(Engines, DuckDbTransactionsBatchesAndAQueryNeverSeesHalfATransaction) {
  // The primary key is what makes the repeated values further down fail.
  auto c = connect(ConnectionConfig::of<ConnectionKind::DuckDB>(
      cc::DuckDbConfig{file("t.db"), false, std::string("CREATE TABLE t(a INTEGER PRIMARY KEY);")}));
  EXPECT_EQ(batch(c, {"INSERT INTO t VALUES (1);", "INSERT INTO t VALUES (2);"}), "");
  EXPECT_EQ(select(c, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{2})}}));
  // A batch is not a transaction: duckdb_batch_insert sends no BEGIN, so the first 3 commits by
  // itself. The second 3 breaks the key, and the source is not asked for another statement.
  EXPECT_NE(batch(c, {"INSERT INTO t VALUES (3);", "INSERT INTO t VALUES (3);", "INSERT INTO t VALUES (4);"}), "");
  EXPECT_EQ(select(c, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{3})}}));  // 3 stays, 4 never ran

  // The 10 goes in and the 1 collides with the batch's row; the rollback removes the 10 again, so
  // the count stays at 3.
  auto failed = transaction(c, {"INSERT INTO t VALUES (10);", "INSERT INTO t VALUES (1);"});
  // Looks for a part of the message, as DuckDB's text goes on with details of the violated
  // constraint.
  EXPECT_NE(failed.find("Constraint Error"), std::string::npos) << failed;
  EXPECT_EQ(select(c, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{3})}}));

  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> sqls;
    // Steps of ten keep the keys of all rounds apart: round 0 uses 100 to 104 and round 19 uses
    // 290 to 294.
    for (int i = 0; i < 5; ++i) sqls.push_back("INSERT INTO t VALUES (" + std::to_string(100 + round * 10 + i) + ");");
    // Both tasks are started before either is joined, so the count may be served before or after
    // the transaction, in either order.
    auto tx = runtime::spawn(rt.executor(), run_transaction(c, sqls));
    auto count = runtime::spawn(rt.executor(), run_select(c, "SELECT count(*) FROM t"));
    ASSERT_TRUE(tx.join().value());
    auto rows = count.join().value();
    ASSERT_TRUE(rows);
    const auto n = std::get<std::int64_t>((*rows)[0][0].value);
    // Three rows existed before the loop and each transaction adds five. In round 0 the count may
    // be 3 or 8; a 5 would leave a remainder of 2 and show that the query saw a transaction half
    // done.
    EXPECT_EQ((n - 3) % 5, 0) << "a query ran inside a transaction: " << n;
  }
}

// Two windows on one file are two connections to one database, whatever
// name each gives the file: each sees what the other writes.
TEST_F(Engines, ConnectionsToOneFileSeeEachOthersWritesByAnyName) {
  // The directory link gives each file a second path, so the two connections below open one file
  // under different names.
  std::filesystem::create_directory(data.path() / "real");
  std::filesystem::create_directory_symlink(data.path() / "real", data.path() / "link");
  // The config is built by a function because each connection needs its own, with its own spelling
  // of the path.
  struct Case {
    const char* name;
    std::function<ConnectionConfig(std::string path)> config;
  };
  const std::vector<Case> cases{
      {"duck.db", [](std::string path) {
         return ConnectionConfig::of<ConnectionKind::DuckDB>(cc::DuckDbConfig{std::move(path), false, {}});
       }},
      // A new encrypted file: the second connection must not pick a key salt of its own.
      {"cipher.db", [](std::string path) {
         return ConnectionConfig::of<ConnectionKind::SQLCipher>(cc::SqlCipherConfig{std::move(path), false, "k", {}});
       }},
  };
  for (const auto& k : cases) {
    // Both connections stay open to the end of the round, so neither sees the other's rows merely
    // by reopening the file.
    auto first = connect(k.config((data.path() / "real" / k.name).string()));
    auto second = connect(k.config((data.path() / "link" / k.name).string()));
    EXPECT_EQ(execute(first, "CREATE TABLE t(a INTEGER)"), "") << k.name;
    EXPECT_EQ(execute(second, "INSERT INTO t VALUES (1)"), "") << k.name;
    EXPECT_EQ(execute(first, "INSERT INTO t VALUES (2)"), "") << k.name;
    // Each side has written one row and the second side counts both. Its own insert had already
    // shown that it sees the table the first one made.
    EXPECT_EQ(select(second, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{2})}})) << k.name;
  }
  // DuckDB opens a file once for the process: a read-only window on a file
  // that another window writes is refused, and opens once that one is gone.
  const auto duck = (data.path() / "real" / "duck.db").string();
  // Held open while the read-only attempt is made; the refusal depends on it.
  auto writer = connect(ConnectionConfig::of<ConnectionKind::DuckDB>(cc::DuckDbConfig{duck, false, {}}));
  auto reader = try_connect(ConnectionConfig::of<ConnectionKind::DuckDB>(cc::DuckDbConfig{duck, true, {}}));
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error(), "The DuckDB database " + duck +
                                " is already open for writing in another window: close it there to open it read-only");
  writer = {};
  auto alone = connect(ConnectionConfig::of<ConnectionKind::DuckDB>(cc::DuckDbConfig{duck, true, {}}));
  // The two rows were written through the two different names in the loop above, and the read-only
  // connection finds both.
  EXPECT_EQ(select(alone, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{2})}}));
}

TEST_F(Engines, DuckDbBatchesRunOnTheBlockingPool) {
  // The connect helper passes an empty context, so this test calls the registry itself to hand
  // over the pool. Without a pool, the session runs a DuckDB batch on the calling task.
  EngineContext context{&rt.blocking_pool()};
  auto connected = runtime::block_on(rt.executor(), registry.connect(ConnectionConfig::of<ConnectionKind::DuckDB>(cc::DuckDbConfig{
                                                                         file("b.db"), false,
                                                                         std::string("CREATE TABLE t(a INTEGER);")}),
                                                                     context))
                       .value();
  ASSERT_TRUE(connected) << connected.error().message();
  auto c = *connected;
  auto pool = rt.blocking_pool().get_executor();
  // One entry for each call of the source, telling whether it ran on a thread of the pool.
  std::vector<bool> on_pool;
  int next = 0;
  // Capturing by reference works because block_on waits for the batch, so the locals outlive each
  // call.
  StatementSource source = [&]() -> std::optional<std::string> {
    // Recorded before the end check, so the closing call counts as well.
    on_pool.push_back(pool.running_in_this_thread());
    if (next == 2) return std::nullopt;
    return "INSERT INTO t VALUES (" + std::to_string(next++) + ");";
  };
  auto done = runtime::block_on(rt.executor(), run_batch_insert(c, std::move(source))).value();
  ASSERT_TRUE(done) << done.error().message();
  // Two statements and the final nullopt make three calls, all of them on the pool.
  EXPECT_EQ(on_pool, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(select(c, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{2})}}));

  // A step that cannot run to its end is the blocking task's failure; the
  // statement before it stays applied.
  int calls = 0;
  // The first call yields an insert and the second throws. The exception ends the step on the
  // pool, and the session reports it as a blocking task error instead of an engine error.
  StatementSource broken = [&]() -> std::optional<std::string> {
    if (calls++ == 1) throw std::runtime_error("generator gave out");
    return std::string("INSERT INTO t VALUES (9);");
  };
  auto failed = runtime::block_on(rt.executor(), run_batch_insert(c, std::move(broken))).value();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Run blocking task error: generator gave out");
  // The rows 0 and 1 from the first batch and the 9 sent before the exception make three.
  EXPECT_EQ(select(c, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{3})}}));
}

TEST_F(Engines, LocalLibSqlAndTursoFiles) {
  // The initial text creates the table without IF NOT EXISTS, so this config can connect only once
  // to the file.
  auto libsql = ConnectionConfig::of<ConnectionKind::Turso>(
      cc::TursoConfig{cc::TursoLibSqlDatabase{file("lib.db")}, false, std::string("CREATE TABLE t(a);")});
  auto c = connect(libsql);
  EXPECT_EQ(execute(c, "INSERT INTO t VALUES ('x')"), "");
  EXPECT_EQ(select(c, "SELECT a FROM t"), (cell::Rows{{CellValue("x")}}));
  auto none = test(ConnectionConfig::of<ConnectionKind::Turso>(
      cc::TursoConfig{cc::TursoLibSqlDatabase{file("lib.db")}, true, std::nullopt}));
  ASSERT_TRUE(none) << none.error();
  // The test succeeded, but a libSQL file reports no version text.
  EXPECT_FALSE(none->has_value());

  auto readonly = connect(ConnectionConfig::of<ConnectionKind::Turso>(
      cc::TursoConfig{cc::TursoLibSqlDatabase{file("lib.db")}, true, std::nullopt}));
  // The third-from-last word matters less than the refusal: only the part SQLite uses for a write
  // on a read-only database is looked for.
  EXPECT_NE(execute(readonly, "INSERT INTO t VALUES ('y')").find("readonly"), std::string::npos);

  // Used for both the connection and the version test, which is why the initial text tolerates an
  // existing table.
  auto turso = ConnectionConfig::of<ConnectionKind::Turso>(cc::TursoConfig{
      cc::TursoLocalDatabase{file("turso.db"), cc::TursoEncryptionConfig{"aegis256", "00112233445566778899"}}, false,
      std::string("CREATE TABLE IF NOT EXISTS t(a);")});
  auto t = connect(turso);
  EXPECT_EQ(transaction(t, {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"}), "");
  // Both inserts of the transaction count: 1 + 2 is 3, and SQLite's sum over integers is an
  // integer.
  EXPECT_EQ(select(t, "SELECT sum(a) FROM t"), (cell::Rows{{CellValue(std::int64_t{3})}}));
  auto version = test(turso);
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version->value_or(""), "Turso version: SQLite3 Multiple Ciphers 2.4.0");

  // The file was written under another key by now, so opening it with this one has to fail.
  auto wrong = try_connect(ConnectionConfig::of<ConnectionKind::Turso>(cc::TursoConfig{
      cc::TursoLocalDatabase{file("turso.db"), cc::TursoEncryptionConfig{"aegis256", "wrong"}}, false, {}}));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "file is not a database");
}

TEST_F(Engines, PGlitePathsThatNameNoDirectoryAreRefusedWithoutADownload) {
  // The driver directory is new for each test, so a fetch would show up as a further request to
  // the endpoint.
  const auto before = endpoint->requests().size();
  // Blanks around the path do not hide :memory:, and that includes the no-break space U+00A0 and
  // the ideographic space U+3000, not only ASCII blanks.
  for (std::string path : {"   ", " :memory:\t", "", "\u00a0:memory:\u3000"}) {
    auto refused = try_connect(ConnectionConfig::of<ConnectionKind::PGlite>(cc::PGliteConfig{path, false, {}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "PGlite path cannot be empty or :memory:");
  }
  // An unchanged count shows that the path is refused before a driver is fetched.
  EXPECT_EQ(endpoint->requests().size(), before);
}

TEST_F(Engines, PGliteServesItsDataDirectoryWithAPrivateServer) {
  const auto dir = data.path() / "pgdata";  // missing: made on first use
  // Only the first connection passes an initial text. Later ones leave it out, because the plain
  // CREATE TABLE would fail on the existing table.
  auto config = [&](std::optional<std::string> initial) {
    return ConnectionConfig::of<ConnectionKind::PGlite>(cc::PGliteConfig{dir.string(), false, std::move(initial)});
  };
  auto c = connect(config("CREATE TABLE t(a int8 PRIMARY KEY, b text, c bool, d float8, e bytea, f numeric, "
                          "g oid, h int4[], i int2)"));
  EXPECT_EQ(execute(c, "INSERT INTO t VALUES (1, 'één', true, 2.5, '\\x00ff', 12.345, 7, '{1,2}', -3)"), "");
  auto out = query(c, "SELECT * FROM t");
  std::vector<std::string> types;
  for (const auto& col : out.columns) types.push_back(col.datatype);
  // These are PostgreSQL's internal type names, in which an array carries a leading underscore:
  // int4[] is _int4.
  EXPECT_EQ(types, (std::vector<std::string>{"int8", "text", "bool", "float8", "bytea", "numeric", "oid", "_int4",
                                             "int2"}));
  // The PGlite tag set has a single signed integer tag, so the int2 arrives as int64_t just like
  // the int8. The oid has an unsigned 32-bit tag of its own, while numeric and the array come as
  // text.
  EXPECT_EQ(out.rows, (cell::Rows{{CellValue(std::int64_t{1}), CellValue("één"), CellValue(true), CellValue(2.5),
                                   CellValue(cell::Bytes{0x00, 0xff}), CellValue("12.345"),
                                   CellValue(std::uint32_t{7}), CellValue("{1,2}"), CellValue(std::int64_t{-3})}}));
  EXPECT_EQ(query(c, "INSERT INTO t(a) VALUES (2), (3)").rows_affected, 2u);
  EXPECT_EQ(execute(c, "SELECT * FROM nowhere"), "relation \"nowhere\" does not exist");

  // A failing statement rolls the whole transaction back.
  EXPECT_EQ(transaction(c, {"INSERT INTO t(a) VALUES (4)", "INSERT INTO t(a) VALUES (1)"}),
            "duplicate key value violates unique constraint \"t_pkey\"");
  // Rows 1, 2 and 3 remain; the 4 was valid but went away with the duplicate 1.
  EXPECT_EQ(select(c, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{3})}}));
  // The update sees the row inserted just before it in the same transaction. This row is the one
  // found again after the restart below.
  EXPECT_EQ(transaction(c, {"INSERT INTO t(a) VALUES (4)", "UPDATE t SET b = 'x' WHERE a = 4"}), "");
  EXPECT_EQ(batch(c, {"INSERT INTO t(a) VALUES (5)", "INSERT INTO t(a) VALUES (6)"}), "");

  // A second connection shares the running server; the last one to close
  // stops it, and the data stays in the directory.
  auto second = connect(config(std::nullopt));
  // Three rows, the 4 from the transaction, and 5 and 6 from the batch make six.
  EXPECT_EQ(select(second, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{6})}}));
  c = {};
  // PostgreSQL keeps this file while a server runs on the directory, so it serves as the sign that
  // the second connection still holds the server.
  EXPECT_TRUE(std::filesystem::exists(dir / "postmaster.pid"));
  second = {};
  // The last hold on the connection may be let go on a runtime thread a
  // moment after the call that used it returned: the server stops then.
  for (int i = 0; i < 3000 && std::filesystem::exists(dir / "postmaster.pid"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above waits at most 3000 times 10 ms, about 30 seconds; a server still running after
  // that fails the test here.
  EXPECT_FALSE(std::filesystem::exists(dir / "postmaster.pid"));

  auto version = test(config(std::nullopt));
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version->value_or("").rfind("PGlite (PostgreSQL ", 0), 0u) << version->value_or("");
  // Pins the PGlite release, while the PostgreSQL version before it is left open.
  EXPECT_NE(version->value_or("").find("(PGlite 0.6.3)"), std::string::npos) << version->value_or("");
  auto again = connect(config(std::nullopt));
  // A newly started server finds the row that the transaction set to 'x', so the data outlived the
  // earlier stop.
  EXPECT_EQ(select(again, "SELECT count(*) FROM t WHERE b = 'x'"), (cell::Rows{{CellValue(std::int64_t{1})}}));

  std::filesystem::create_directory(data.path() / "other");
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // connection is tried.
  std::ofstream(data.path() / "other" / "notes.txt") << "mine";
  auto refused = try_connect(ConnectionConfig::of<ConnectionKind::PGlite>(
      cc::PGliteConfig{(data.path() / "other").string(), false, std::nullopt}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (data.path() / "other").string() + " is neither empty nor a PostgreSQL data directory");

  // Another major release's data is refused with the release it holds.
  again = {};
  // PostgreSQL records the major release of a data directory in this file. Only the marker is
  // changed here, after the last connection was let go, and the data itself stays as it was.
  std::ofstream(dir / "PG_VERSION", std::ios::trunc) << "15\n";
  auto older = try_connect(config(std::nullopt));
  ASSERT_FALSE(older);
  EXPECT_EQ(older.error(), "PGlite could not open the data directory: PGlite failed to initialize properly "
                           "(the directory holds PostgreSQL 15 data)");
}

// The Node.js process serving `dir`: its command line names the bridge and the directory.
pid_t pglite_process_of(const std::filesystem::path& dir) {
  // Walks the Linux process list; entries without a readable cmdline give an empty line and match
  // nothing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The arguments in cmdline are separated by NUL bytes. With a NUL on both sides the directory
    // has to be a whole argument, so a longer path that merely starts with it does not match.
    if (line.find("/bridge.mjs") != std::string::npos && line.find(std::string(1, '\0') + dir.string() + '\0') != std::string::npos)
      return static_cast<pid_t>(std::stol(entry.path().filename().string()));
  }
  // Not a usable process id: callers must check for it before they send a signal.
  return -1;
}

TEST_F(Engines, APGliteProcessThatDiedIsReplacedForNewConnections) {
  const auto dir = data.path() / "crashed";
  auto config = [&](std::optional<std::string> initial) {
    return ConnectionConfig::of<ConnectionKind::PGlite>(cc::PGliteConfig{dir.string(), false, std::move(initial)});
  };
  auto first = connect(config("CREATE TABLE t(a int8)"));
  EXPECT_EQ(execute(first, "INSERT INTO t VALUES (1)"), "");
  const pid_t pid = pglite_process_of(dir);
  // Has to end the test on failure, because kill with -1 would signal every process this user may
  // signal.
  ASSERT_GT(pid, 0);
  // SIGKILL cannot be caught, so the process gets no chance to shut down in order.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Reaped by the driver once gone; the wait is bounded by the kill.
  for (int i = 0; i < 6000 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The old connection stays tied to the dead process, so even a statement that needs no table
  // fails. The wording of the error is left open.
  EXPECT_NE(execute(first, "SELECT 1"), "");
  // Opens the same directory without an initial text, since the table is already there.
  auto second = connect(config(std::nullopt));
  // The row committed before the kill is still there for the new process.
  EXPECT_EQ(select(second, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{1})}}));
  first = {};  // lets go of the dead process only
  // Letting go of the first connection must not stop the new server, although both belong to the
  // same directory.
  EXPECT_EQ(select(second, "SELECT count(*) FROM t"), (cell::Rows{{CellValue(std::int64_t{1})}}));
}

TEST_F(Engines, AFailingInitialTextClosesTheNewConnection) {
  // The first statement of the initial text succeeds and the second fails, so the connection is
  // already open and in use when it has to be given up.
  auto failed = try_connect(ConnectionConfig::of<ConnectionKind::SQLCipher>(
      cc::SqlCipherConfig{file("i.db"), false, "k", std::string("CREATE TABLE t(a); SELECT * FROM nowhere;")}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no such table: nowhere");
  // Closed: the file can be opened and written again at once.
  auto again = connect(ConnectionConfig::of<ConnectionKind::SQLCipher>(
      cc::SqlCipherConfig{file("i.db"), false, "k", std::nullopt}));
  // The insert needs the table from the failed attempt: its CREATE TABLE stayed applied, although
  // the connection was refused.
  EXPECT_EQ(execute(again, "INSERT INTO t VALUES (1)"), "");
}

}  // namespace
